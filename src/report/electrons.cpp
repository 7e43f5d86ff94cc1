// The electrons CSV's rows.
#include "report/electrons.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "engine/tally.h"
#include "numtext/numtext.h"
#include "report/report.h"

namespace report {

namespace {

using core::extended;

/// A number as the CSV writes it; "" for one that is not finite (an arithmetic error's end).
std::string Number(extended v) {
    return std::isfinite(v) ? numtext::RealToText(v, '.') : std::string();
}

std::vector<std::string_view> Cells(std::string_view row) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        const auto comma = row.find(',', start);
        cells.push_back(row.substr(start, comma - start));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

constexpr std::size_t kColumns = 17;
constexpr std::size_t kHitColumns = 4;

}  // namespace

std::string ElectronsHeader(bool hits) {
    return std::string(
               "electron,angle_index,direction_index,start_x_mm,start_y_mm,steps,flight_time_ns,"
               "end_x_mm,end_y_mm,end_radius_mm,end_angle_rad,line,kind,number,in_ring,"
               "final_energy_ev,fate") +
           (hits ? ",hit_time_ns,hit_x_mm,hit_y_mm,hit_energy_ev" : "");
}

const char* FateText(engine::Fate fate) {
    switch (fate) {
        case engine::Fate::Landed:
            return "landed";
        case engine::Fate::Stopped:
            return "stopped";
        case engine::Fate::GivenUp:
            return "given_up";
        case engine::Fate::Error:
            return "error";
    }
    return "";
}

std::string ElectronRow(const engine::ElectronRecord& r, std::int64_t number, extended timeStep,
                        bool hits) {
    const extended x = r.end.x, y = r.end.y;
    std::string row =
        std::to_string(number) + ',' + std::to_string(r.angleIndex) + ',' +
        std::to_string(r.directionIndex) + ',' + Number(static_cast<extended>(r.start.x) * 1000) +
        ',' + Number(static_cast<extended>(r.start.y) * 1000) + ',' + std::to_string(r.steps) +
        ',' + Number(static_cast<extended>(r.steps) * timeStep * 1e9L) + ',' + Number(x * 1000) +
        ',' + Number(y * 1000) + ',' + Number(std::sqrt(x * x + y * y) * 1000) + ',';
    row += (std::isfinite(r.end.x) && std::isfinite(r.end.y) ? Number(engine::VecAngle(r.end))
                                                             : std::string()) +
           ',';
    if (r.line == engine::ElectronRecord::kNoLine)
        row += ",,";
    else
        row += std::to_string(r.line) + ',' + LineKind(r.line) + ',' + std::to_string(r.line / 2);
    row += std::string(",") + (r.inRing ? "1" : "0") + ',' +
           Number(engine::KineticEnergy(r.endVel)) + ',' + FateText(r.fate());
    if (hits) {
        if (r.hasHit)
            row += ',' + Number(static_cast<extended>(r.hitTime) * 1e9L) + ',' +
                   Number(static_cast<extended>(r.hitPos.x) * 1000) + ',' +
                   Number(static_cast<extended>(r.hitPos.y) * 1000) + ',' +
                   Number(static_cast<extended>(r.hitEnergy));
        else
            row += ",,,,";
    }
    return row;
}

std::optional<RowEnd> ReadRowEnd(std::string_view row) {
    const std::vector<std::string_view> cells = Cells(row);
    if (cells.size() != kColumns && cells.size() != kColumns + kHitColumns) return std::nullopt;
    auto whole = [](std::string_view text, std::int64_t& v) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        return ec == std::errc() && end == text.data() + text.size();
    };
    RowEnd out;
    if (!whole(cells[0], out.electron)) return std::nullopt;
    if (!cells[11].empty() && !whole(cells[11], out.line)) return std::nullopt;
    out.landed = cells[16] == "landed";
    if (!cells[15].empty()) {
        if (!numtext::IsRealText(cells[15])) return std::nullopt;
        out.energy = numtext::TextToReal(cells[15], '.');
    }
    if (cells.size() > kColumns && !cells[kColumns + 3].empty()) {
        if (!numtext::IsRealText(cells[kColumns + 3])) return std::nullopt;
        out.hitEnergy = numtext::TextToReal(cells[kColumns + 3], '.');
    }
    return out;
}

namespace {

/// A whole number in lo ... hi, the text exactly its digits.
bool WholeIn(std::string_view text, std::int64_t lo, std::int64_t hi, std::int64_t& v) {
    if (text.empty() || text.size() > 20 || text[0] == '-' || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && v >= lo && v <= hi;
}

}  // namespace

bool RealOrEmpty(std::string_view text) {
    return text.empty() || numtext::IsRealText(text);
}

std::string RowRule(std::string_view row, const RowLimits& limits) {
    const std::vector<std::string_view> c = Cells(row);
    const std::size_t columns = kColumns + (limits.hits ? kHitColumns : 0);
    if (c.size() != columns) return "a record has " + std::to_string(columns) + " cells";
    std::int64_t v = 0;
    if (!WholeIn(c[0], limits.electron, limits.electron, v))
        return "its electron number expected first";
    if (!WholeIn(c[1], 0, engine::kEmissionAngles - 1, v))
        return "an angle index in 0 ... " + std::to_string(engine::kEmissionAngles - 1) +
               " expected";
    if (!WholeIn(c[2], 0, engine::kEmissionDirections - 1, v))
        return "a direction index in 0 ... " + std::to_string(engine::kEmissionDirections - 1) +
               " expected";
    const std::int64_t maxSteps = limits.maxSteps > 0 ? limits.maxSteps : INT64_MAX;
    if (!WholeIn(c[5], 0, maxSteps, v))
        return "steps in 0 ... " + std::to_string(maxSteps) + " expected";
    for (const std::size_t real : {3u, 4u, 6u, 7u, 8u, 9u, 10u, 15u})
        if (!RealOrEmpty(c[real]))
            return "a finite real written as valtrune writes it, or nothing, expected in "
                   "column " +
                   std::to_string(real + 1);
    std::int64_t line = -1;
    if (c[11].empty()) {
        if (!c[12].empty() || !c[13].empty()) return "a kind and number without a line";
    } else {
        const std::int64_t lines = 2 * std::int64_t{limits.plates};
        if (!WholeIn(c[11], 0, lines - 1, line))
            return "a line in 0 ... " + std::to_string(lines - 1) + " expected";
        if (c[12] != LineKind(line) || c[13] != std::to_string(line / 2))
            return "line " + std::to_string(line) + "'s kind and number expected";
    }
    if (c[14] != "0" && c[14] != "1") return "in_ring 0 or 1 expected";
    const std::string_view fate = c[16];
    if (fate != "landed" && fate != "stopped" && fate != "given_up" && fate != "error")
        return "a fate (landed, stopped, given_up or error) expected";
    if ((fate == "landed") != (line >= 0)) return "a line exactly when the electron landed";
    for (std::size_t hit = kColumns; hit < columns; ++hit) {
        if (!RealOrEmpty(c[hit]))
            return "a finite real written as valtrune writes it, or nothing, expected in "
                   "column " +
                   std::to_string(hit + 1);
        if (c[hit].empty() == (line >= 0)) return "a hit exactly when the electron landed";
    }
    if (fate == "error" && !limits.mayBeError)
        return "an error's record only as the last of a block that ended with one";
    return "";
}

void Electrons::TakeRun(engine::Records& records) {
    const std::int64_t onFile = records.onFile;
    if (onFile > 0 && records.file) {
        Block b;
        b.count = onFile;
        b.file = records.file;
        b.first = records.first;
        b.timeStep = records.timeStep;
        b.hits = records.HitColumns();
        count_ += b.count;
        blocks_.push_back(std::move(b));
    }
    if (!records.list.empty()) {
        Block b;
        b.count = static_cast<std::int64_t>(records.list.size());
        b.memory =
            std::make_shared<const std::vector<engine::ElectronRecord>>(std::move(records.list));
        b.first = records.first + onFile;
        b.timeStep = records.timeStep;
        b.hits = records.HitColumns();
        count_ += b.count;
        blocks_.push_back(std::move(b));
    }
    hitColumns_ = records.HitColumns();
    records.list = {};
    records.file.reset();
    records.onFile = 0;
}

void Electrons::AddRows(std::string rows, std::int64_t count) {
    if (count <= 0) return;
    Block b;
    b.count = count;
    b.rows = std::make_shared<const std::string>(std::move(rows));
    count_ += count;
    blocks_.push_back(std::move(b));
}

void Electrons::AddFileRows(std::shared_ptr<const engine::RecordFile> file, std::int64_t at,
                            std::int64_t bytes, std::int64_t count) {
    if (count <= 0) return;
    Block b;
    b.count = count;
    b.file = std::move(file);
    b.at = at;
    b.rowBytes = bytes;
    count_ += count;
    blocks_.push_back(std::move(b));
}

void Electrons::Append(const Electrons& other) {
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    count_ += other.count_;
    hitColumns_ = hitColumns_ || other.hitColumns_;
}

void Electrons::ForEachPiece(const Block& b, const std::function<void(std::string_view)>& put) {
    // A megabyte at a time, from memory or the file.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    if (b.rows) {
        put(*b.rows);
        return;
    }
    std::string piece;
    if (b.rowBytes > 0) {
        for (std::int64_t done = 0; done < b.rowBytes;) {
            piece.resize(static_cast<std::size_t>(
                std::min<std::int64_t>(b.rowBytes - done, static_cast<std::int64_t>(kPiece))));
            b.file->Read(b.at + done, piece.data(), piece.size());
            put(piece);
            done += static_cast<std::int64_t>(piece.size());
        }
        return;
    }
    auto row = [&](const engine::ElectronRecord& r, std::int64_t number) {
        piece += ElectronRow(r, number, b.timeStep, b.hits);
        piece += '\n';
        if (piece.size() >= kPiece) put(piece), piece.clear();
    };
    if (b.memory) {
        for (std::int64_t i = 0; i < b.count; ++i)
            row((*b.memory)[static_cast<std::size_t>(i)], b.first + i);
    } else {
        // The engine's records from the file, 8192 (half a megabyte) at a time.
        std::vector<engine::ElectronRecord> batch(8192);
        for (std::int64_t done = 0; done < b.count;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::int64_t>(b.count - done, std::ssize(batch)));
            b.file->Read(done * std::int64_t{sizeof(engine::ElectronRecord)}, batch.data(),
                         n * sizeof(engine::ElectronRecord));
            for (std::size_t i = 0; i < n; ++i)
                row(batch[i], b.first + done + static_cast<std::int64_t>(i));
            done += static_cast<std::int64_t>(n);
        }
    }
    if (!piece.empty()) put(piece);
}

void Electrons::WriteRows(const std::function<void(std::string_view)>& put) const {
    for (const Block& b : blocks_)
        ForEachPiece(b, put);
}

void Electrons::ForEachRow(const std::function<void(std::string_view)>& row) const {
    std::string partial;  // a row cut between two pieces
    WriteRows([&](std::string_view piece) {
        while (!piece.empty()) {
            const auto end = piece.find('\n');
            if (end == std::string_view::npos) {
                partial += piece;
                return;
            }
            if (partial.empty()) {
                row(piece.substr(0, end));
            } else {
                partial += piece.substr(0, end);
                row(partial);
                partial.clear();
            }
            piece.remove_prefix(end + 1);
        }
    });
}

void WriteElectronsCsv(const Electrons& electrons,
                       const std::function<void(std::string_view)>& put) {
    put(ElectronsHeader(electrons.HitColumns()) + '\n');
    electrons.WriteRows(put);
}

std::string ElectronsCsv(const Electrons& electrons) {
    std::string text;
    WriteElectronsCsv(electrons, [&](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace report
