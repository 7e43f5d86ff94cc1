// The electrons CSV's rows.
#include "report/electrons.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/tally.h"
#include "numtext/numtext.h"
#include "report/report.h"

namespace report {

namespace {

using core::extended;

// Splits at every comma and knows no quotes: "a,,b" gives "a", "" and "b", and an empty row gives
// one empty cell. The cells are views into `row`, which must outlive them. At the last cell the
// length passed to substr is larger than what is left, and substr cuts it to the end.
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

// The columns of ElectronsHeader without and with the hit's four: 17 or 21 cells in a row.
constexpr std::size_t kColumns = 17;
constexpr std::size_t kHitColumns = 4;

}  // namespace

// The order of these names is also the order in which AppendRow writes and the column numbers that
// Parse uses, so the three change together. The line's newline is left to the caller.
std::string ElectronsHeader(bool hits) {
    return std::string(
               "electron,angle_index,direction_index,start_x_mm,start_y_mm,steps,flight_time_ns,"
               "end_x_mm,end_y_mm,end_radius_mm,end_angle_rad,line,kind,number,in_ring,"
               "final_energy_ev,fate") +
           (hits ? ",hit_time_ns,hit_x_mm,hit_y_mm,hit_energy_ev" : "");
}

// These words are read back by Parse, which compares against the same four spellings. The empty
// text is for a value outside the enumeration.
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

// Copies just the bytes that the cell stores into a zeroed value. It does not look at the presence
// bit: a cell that SetReal cleared reads as 0, so a caller that must tell the two apart asks Has
// first.
extended RowCells::Real(RealCell k) const {
    extended v = 0;
    std::memcpy(&v, reals_[k], sizeof reals_[k]);
    return v;
}

// A NaN or an infinity is kept as "no value": its bit in `present_` is cleared and its bytes are
// zeroed, and AppendReal then writes an empty cell. For a `k` of 3 the bit is 8. The casts bring
// the result back to 16 bits after integer promotion.
void RowCells::SetReal(RealCell k, extended v) {
    if (!std::isfinite(v)) {
        present_ = static_cast<std::uint16_t>(present_ & ~(1u << k));
        std::memset(reals_[k], 0, sizeof reals_[k]);
        return;
    }
    present_ = static_cast<std::uint16_t>(present_ | (1u << k));
    std::memcpy(reals_[k], &v, sizeof reals_[k]);
}

// A field that makes the row larger stops the build here, as a table holds one of these for each
// electron read from text.
static_assert(sizeof(RowCells) == 152, "the cells of a row stay compact");
// A 64-bit significand means the 80-bit format, whose value fills 10 bytes with padding after
// them. PackEnd and UnpackEnd copy exactly those 10 bytes, which would be wrong for another format
// of `extended`.
static_assert(std::numeric_limits<extended>::digits == 64, "a real's cell keeps 80 bits");

// Lengths go from metres to millimetres and times from seconds to nanoseconds. Each value is
// widened to `extended` before it is multiplied, so the product is not rounded to the record's own
// type. With a time step of 1e-12 s, 2000 steps give a flight time of 2 ns.
RowCells CellsOf(const engine::ElectronRecord& r, std::int64_t number, extended timeStep,
                 bool hits) {
    using C = RowCells;
    RowCells c;
    c.electron = number;
    c.angleIndex = static_cast<std::uint16_t>(r.angleIndex);
    c.directionIndex = static_cast<std::uint16_t>(r.directionIndex);
    c.steps = r.steps;
    c.line = r.line;
    c.inRing = r.inRing != 0;
    c.fate = r.fate();
    c.hitColumns = hits;
    const extended x = r.end.x, y = r.end.y;
    c.SetReal(C::StartX, static_cast<extended>(r.start.x) * 1000);
    c.SetReal(C::StartY, static_cast<extended>(r.start.y) * 1000);
    c.SetReal(C::FlightTime, static_cast<extended>(r.steps) * timeStep * 1e9L);
    c.SetReal(C::EndX, x * 1000);
    c.SetReal(C::EndY, y * 1000);
    c.SetReal(C::EndRadius, std::sqrt(x * x + y * y) * 1000);
    // The other reals leave it to SetReal to drop what is not finite. An angle can come out finite
    // although a coordinate is infinite, so here the position itself is tested.
    if (std::isfinite(r.end.x) && std::isfinite(r.end.y))
        c.SetReal(C::EndAngle, engine::VecAngle(r.end));
    c.SetReal(C::FinalEnergy, engine::KineticEnergy(r.endVel));
    // Without a hit the four cells stay absent, yet `hitColumns` is set, so the row still gets its
    // four empty columns.
    if (hits && r.hasHit) {
        c.SetReal(C::HitTime, static_cast<extended>(r.hitTime) * 1e9L);
        c.SetReal(C::HitX, static_cast<extended>(r.hitPos.x) * 1000);
        c.SetReal(C::HitY, static_cast<extended>(r.hitPos.y) * 1000);
        c.SetReal(C::HitEnergy, static_cast<extended>(r.hitEnergy));
    }
    return c;
}

namespace {

// The longest 64-bit number, the most negative one, takes 20 characters, so 24 always suffice.
// to_chars writes no terminating zero; the length comes from the pointer it returns.
void AppendWhole(std::string& out, std::int64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v);
    out.append(text, end.ptr);
}

// The comma is written even when the value is absent, which leaves an empty cell and keeps the
// later columns in place.
void AppendReal(std::string& out, const RowCells& c, RowCells::RealCell k) {
    out += ',';
    if (c.Has(k)) out += numtext::RealToText(c.Real(k), '.');
}

}  // namespace

// Appends one row without its newline, so the callers that join rows add it. AppendReal brings its
// own comma before the value, while the whole numbers need theirs written out here.
void AppendRow(std::string& out, const RowCells& c) {
    using C = RowCells;
    AppendWhole(out, c.electron);
    out += ',';
    AppendWhole(out, c.angleIndex);
    out += ',';
    AppendWhole(out, c.directionIndex);
    AppendReal(out, c, C::StartX);
    AppendReal(out, c, C::StartY);
    out += ',';
    AppendWhole(out, c.steps);
    for (const C::RealCell k : {C::FlightTime, C::EndX, C::EndY, C::EndRadius, C::EndAngle})
        AppendReal(out, c, k);
    out += ',';
    if (c.line == C::kNoLine) {
        // With the comma above, these two make three empty cells: line, kind and number.
        out += ",,";
    } else {
        AppendWhole(out, c.line);
        out += ',';
        out += LineKind(c.line);
        out += ',';
        // Two neighbouring lines share a number: 6 and 7 are both number 3, and the kind tells
        // them apart. Parse checks this same relation.
        AppendWhole(out, c.line / 2);
    }
    out += c.inRing ? ",1" : ",0";
    AppendReal(out, c, C::FinalEnergy);
    out += ',';
    out += FateText(c.fate);
    if (c.hitColumns)
        for (const C::RealCell k : {C::HitTime, C::HitX, C::HitY, C::HitEnergy})
            AppendReal(out, c, k);
}

std::string ElectronRow(const RowCells& cells) {
    std::string row;
    AppendRow(row, cells);
    return row;
}

// Goes through the same cells as a stored row, so a record and the cells made from it give the
// same text.
std::string ElectronRow(const engine::ElectronRecord& r, std::int64_t number, extended timeStep,
                        bool hits) {
    return ElectronRow(CellsOf(r, number, timeStep, hits));
}

ElectronEnd EndOf(const RowCells& c) {
    ElectronEnd e;
    e.electron = c.electron;
    e.line = c.Line();
    e.landed = c.fate == engine::Fate::Landed;
    e.energy = c.Value(RowCells::FinalEnergy);
    if (c.hitColumns) e.hitEnergy = c.Value(RowCells::HitEnergy);
    return e;
}

// Takes the end straight from the record, without the unit conversions and the square root that
// CellsOf would spend on cells not needed here. The tests for finite values are those of SetReal,
// so an energy absent from a row is absent here too.
ElectronEnd EndOf(const engine::ElectronRecord& r, std::int64_t number, bool hits) {
    ElectronEnd e;
    e.electron = number;
    // The record's mark for no line becomes -1, which PackEnd and UnpackEnd also use for none.
    e.line = r.line == engine::ElectronRecord::kNoLine ? -1 : std::int64_t{r.line};
    e.landed = r.fate() == engine::Fate::Landed;
    const extended energy = engine::KineticEnergy(r.endVel);
    if (std::isfinite(energy)) e.energy = energy;
    const extended hit = r.hitEnergy;
    if (hits && r.hasHit && std::isfinite(hit)) e.hitEnergy = hit;
    return e;
}

// An end's bytes: the final energy's and the hit's energy's 80 bits, the line (all ones for
// none), which of them there are and whether it landed, and zeros.
void PackEnd(const ElectronEnd& end, unsigned char* out) {
    // Clears the bytes past the flags as well, so equal ends give equal bytes.
    std::memset(out, 0, kEndBytes);
    const extended energy = end.energy.value_or(0), hit = end.hitEnergy.value_or(0);
    // Ten bytes hold the whole value; the padding after them has no defined content and is left
    // out.
    std::memcpy(out, &energy, 10);
    std::memcpy(out + 10, &hit, 10);
    const std::uint32_t line = end.line < 0 ? UINT32_MAX : static_cast<std::uint32_t>(end.line);
    std::memcpy(out + 20, &line, 4);
    // An absent energy is stored as 0, so a flag is needed to tell it from an energy of 0. A
    // landed electron with a final energy but no hit's energy gives 1 + 2 = 3, and one with both
    // gives 7.
    out[24] = static_cast<unsigned char>((end.landed ? 1 : 0) | (end.energy ? 2 : 0) |
                                         (end.hitEnergy ? 4 : 0));
}

// The reverse of PackEnd. The electron's number is not among the bytes: the caller works it out
// from the end's place in its block.
ElectronEnd UnpackEnd(const unsigned char* in, std::int64_t electron) {
    ElectronEnd end;
    end.electron = electron;
    // Zeroed first because the copies below fill just 10 bytes of each.
    extended energy = 0, hit = 0;
    std::memcpy(&energy, in, 10);
    std::memcpy(&hit, in + 10, 10);
    std::uint32_t line = 0;
    std::memcpy(&line, in + 20, 4);
    end.line = line == UINT32_MAX ? -1 : std::int64_t{line};
    end.landed = (in[24] & 1) != 0;
    if (in[24] & 2) end.energy = energy;
    if (in[24] & 4) end.hitEnergy = hit;
    return end;
}

namespace {

/// A whole number in lo ... hi, the text exactly its digits.
bool WholeIn(std::string_view text, std::int64_t lo, std::int64_t hi, std::int64_t& v) {
    // Refuses whatever AppendWhole would not write for a number from 0 up: "007", "-0" and an
    // empty text fail here, and from_chars refuses a leading '+'. A number too large for 64 bits
    // passes the length test at 20 digits and is caught by `ec` below.
    if (text.empty() || text.size() > 20 || text[0] == '-' || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end is compared because from_chars stops quietly at the first foreign character: "12x"
    // would otherwise pass as 12. When only the range fails, `v` already holds the refused number,
    // so callers use it on success alone.
    return ec == std::errc() && end == text.data() + text.size() && v >= lo && v <= hi;
}

/// The rule a row breaks, or "" with its cells in `out`: with `limits`, those of a part's
/// run; without, only that every cell is of its kind.
std::string Parse(std::string_view row, const RowLimits* limits, RowCells& out) {
    using C = RowCells;
    const std::vector<std::string_view> c = Cells(row);
    // Without limits the number of cells decides: 21 means a row with a hit's columns, and any
    // other count is held to 17.
    const bool hits = limits != nullptr ? limits->hits : c.size() == kColumns + kHitColumns;
    const std::size_t columns = kColumns + (hits ? kHitColumns : 0);
    if (c.size() != columns) return "a record has " + std::to_string(columns) + " cells";
    RowCells cells;
    cells.hitColumns = hits;
    std::int64_t v = 0;
    // With limits the lowest and the highest number are the same, so just the expected electron
    // passes.
    if (!WholeIn(c[0], limits ? limits->electron : 0, limits ? limits->electron : INT64_MAX, v))
        return "its electron number expected first";
    cells.electron = v;
    if (!WholeIn(c[1], 0, engine::kEmissionAngles - 1, v))
        return "an angle index in 0 ... " + std::to_string(engine::kEmissionAngles - 1) +
               " expected";
    cells.angleIndex = static_cast<std::uint16_t>(v);
    if (!WholeIn(c[2], 0, engine::kEmissionDirections - 1, v))
        return "a direction index in 0 ... " + std::to_string(engine::kEmissionDirections - 1) +
               " expected";
    cells.directionIndex = static_cast<std::uint16_t>(v);
    // A limit of 0 or less means that the steps have no upper bound.
    const std::int64_t maxSteps = limits && limits->maxSteps > 0 ? limits->maxSteps : INT64_MAX;
    if (!WholeIn(c[5], 0, maxSteps, v))
        return "steps in 0 ... " + std::to_string(maxSteps) + " expected";
    cells.steps = v;
    // Column and cell pairs in rising order of column. Both loops below break at the first column
    // past the row's end, so a pair out of order could hide those after it.
    static constexpr std::pair<std::size_t, C::RealCell> kReal[] = {
        {3, C::StartX},   {4, C::StartY},    {6, C::FlightTime}, {7, C::EndX},
        {8, C::EndY},     {9, C::EndRadius}, {10, C::EndAngle},  {15, C::FinalEnergy},
        {17, C::HitTime}, {18, C::HitX},     {19, C::HitY},      {20, C::HitEnergy},
    };
    for (const auto& [column, cell] : kReal) {
        if (column >= columns) break;
        if (column >= kColumns) continue;  // the hit's, checked below
        if (!RealOrEmpty(c[column]))
            return "a finite real written as valtrune writes it, or nothing, expected in "
                   "column " +
                   std::to_string(column + 1);
        // An empty text leaves the cell absent, as AppendReal writes it, so reading and writing
        // keep the difference between no value and 0.
        if (!c[column].empty()) cells.SetReal(cell, numtext::TextToReal(c[column], '.'));
    }
    // Stays -1 when the line's cell is empty; the checks of the fate and of the hit below rely on
    // that.
    std::int64_t line = -1;
    if (c[11].empty()) {
        if (!c[12].empty() || !c[13].empty()) return "a kind and number without a line";
    } else {
        // Each plate has two lines, so 3 plates allow 0 ... 5. Without limits the bound is the
        // mark for no line, which keeps a number read here from being taken for it.
        const std::int64_t lines = limits ? 2 * std::int64_t{limits->plates} : C::kNoLine;
        if (!WholeIn(c[11], 0, lines - 1, line))
            return "a line in 0 ... " + std::to_string(lines - 1) + " expected";
        if (c[12] != LineKind(line) || c[13] != std::to_string(line / 2))
            return "line " + std::to_string(line) + "'s kind and number expected";
        cells.line = static_cast<std::uint32_t>(line);
    }
    if (c[14] != "0" && c[14] != "1") return "in_ring 0 or 1 expected";
    cells.inRing = c[14] == "1";
    const std::string_view fate = c[16];
    if (fate == "landed")
        cells.fate = engine::Fate::Landed;
    else if (fate == "stopped")
        cells.fate = engine::Fate::Stopped;
    else if (fate == "given_up")
        cells.fate = engine::Fate::GivenUp;
    else if (fate == "error")
        cells.fate = engine::Fate::Error;
    else
        return "a fate (landed, stopped, given_up or error) expected";
    // Checked only for a part's run; a row read without limits may pair any fate with a line or
    // with none.
    if (limits && (fate == "landed") != (line >= 0))
        return "a line exactly when the electron landed";
    // The second pass takes the hit's columns, which the first one stepped over.
    for (const auto& [column, cell] : kReal) {
        if (column < kColumns) continue;
        if (column >= columns) break;
        if (!RealOrEmpty(c[column]))
            return "a finite real written as valtrune writes it, or nothing, expected in "
                   "column " +
                   std::to_string(column + 1);
        // The two sides are equal in both wrong cases: an empty cell although there is a line, and
        // a filled one although there is none.
        if (limits && c[column].empty() == (line >= 0))
            return "a hit exactly when the electron landed";
        if (!c[column].empty()) cells.SetReal(cell, numtext::TextToReal(c[column], '.'));
    }
    if (limits && fate == "error" && !limits->mayBeError)
        return "an error's record only as the last of a block that ended with one";
    // Assigned only after the last check, so a refused row leaves the caller's cells as they were.
    out = cells;
    return "";
}

}  // namespace

bool RealOrEmpty(std::string_view text) {
    return text.empty() || numtext::IsRealText(text);
}

// Runs the same checks as ReadRow and drops the cells, so the two cannot disagree about a row.
std::string RowRule(std::string_view row, const RowLimits& limits) {
    RowCells cells;
    return Parse(row, &limits, cells);
}

std::string ReadRow(std::string_view row, const RowLimits& limits, RowCells& cells) {
    return Parse(row, &limits, cells);
}

std::optional<RowCells> ReadRow(std::string_view row) {
    RowCells cells;
    if (!Parse(row, nullptr, cells).empty()) return std::nullopt;
    return cells;
}

// A run's first `onFile` records are in its file and the rest in memory, so it can give two
// blocks, the file's first. With first 100, 50 on file and 10 in the list, the blocks number their
// electrons 100 ... 149 and 150 ... 159.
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
        // The size is read before the list is moved away below. The moved list is then shared and
        // constant, so copies of the block refer to the same records.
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
    // The records are left empty, with no file and none counted on it, so taking them a second
    // time adds no block.
    records.list = {};
    records.file.reset();
    records.onFile = 0;
}

// The cells carry their electrons' numbers themselves, so the block needs no first number, time
// step or hit flag.
void Electrons::AddRows(std::vector<RowCells> rows) {
    if (rows.empty()) return;
    Block b;
    b.count = std::ssize(rows);
    b.cells = std::make_shared<const std::vector<RowCells>>(std::move(rows));
    count_ += b.count;
    blocks_.push_back(std::move(b));
}

// Nothing is added until every row has been read and their number agrees with `count`; either
// failure throws and leaves the blocks as they were. The number in the message is the row's place
// in this text, from 0. The last row may lack its newline, but a blank line in between is refused
// as a row.
void Electrons::AddRows(std::string_view text, std::int64_t count) {
    std::vector<RowCells> rows;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::optional<RowCells> cells = ReadRow(text.substr(0, end));
        if (!cells)
            throw core::SystemError("electron " + std::to_string(rows.size()) +
                                    "'s record is not a record's row");
        rows.push_back(*cells);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    if (std::ssize(rows) != count)
        throw core::SystemError(std::to_string(rows.size()) + " rows, and " +
                                std::to_string(count) + " records");
    AddRows(std::move(rows));
}

// Notes where the rows are and reads nothing yet. The text takes `bytes` bytes from `at`, and
// ForEachEnd expects `count` packed ends directly after it. The shared pointer keeps the file for
// as long as a block refers to it.
void Electrons::AddFileRows(std::shared_ptr<const engine::RecordFile> file, std::int64_t at,
                            std::int64_t bytes, std::int64_t count, std::int64_t first) {
    if (count <= 0) return;
    Block b;
    b.count = count;
    b.file = std::move(file);
    b.first = first;
    b.at = at;
    b.rowBytes = bytes;
    count_ += count;
    blocks_.push_back(std::move(b));
}

// Copies the blocks, not what they refer to: cells, records and files are shared between the two.
// The electrons keep the numbers they had.
void Electrons::Append(const Electrons& other) {
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    count_ += other.count_;
    hitColumns_ = hitColumns_ || other.hitColumns_;
}

// A block is one of four kinds, tested in this order: cells in memory, text in a file, the
// engine's records in memory, or those in a file. The view given to `put` is of a buffer that is
// used again, so it holds only during the call.
void Electrons::ForEachPiece(const Block& b, const std::function<void(std::string_view)>& put) {
    // A megabyte at a time, from memory or the file.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string piece;
    if (b.cells) {
        for (const RowCells& cells : *b.cells) {
            AppendRow(piece, cells);
            piece += '\n';
            // Tested after a whole row is added, so these pieces end at a row's end and may exceed
            // the megabyte by part of a row.
            if (piece.size() >= kPiece) put(piece), piece.clear();
        }
        if (!piece.empty()) put(piece);
        return;
    }
    // A row length above 0 marks a file of finished text, which is passed on as it is. Its pieces
    // are cut by size alone, so a row may be split between two of them.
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
    // Builds each row from the engine's record when it is asked for, so the text of such a block
    // is never held as a whole.
    auto row = [&](const engine::ElectronRecord& r, std::int64_t number) {
        AppendRow(piece, CellsOf(r, number, b.timeStep, b.hits));
        piece += '\n';
        if (piece.size() >= kPiece) put(piece), piece.clear();
    };
    if (b.memory) {
        for (std::int64_t i = 0; i < b.count; ++i)
            row((*b.memory)[static_cast<std::size_t>(i)], b.first + i);
    } else {
        // The engine's records from the file, 8192 (half a megabyte) at a time.
        std::vector<engine::ElectronRecord> batch(8192);
        // The engine's records start at the beginning of their file, so the offset counts from 0
        // whatever `b.first` is; that serves only to number the electrons.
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
    // What is left below a megabyte; without this the last rows would be lost.
    if (!piece.empty()) put(piece);
}

void Electrons::WriteRows(const std::function<void(std::string_view)>& put) const {
    for (const Block& b : blocks_)
        ForEachPiece(b, put);
}

// Gives each row without its newline, whatever way the pieces cut it: "1,2\n3," and then "4\n"
// give "1,2" and "3,4". A row is handed on when its newline comes.
void Electrons::ForEachRow(const std::function<void(std::string_view)>& row) const {
    std::string partial;  // a row cut between two pieces
    WriteRows([&](std::string_view piece) {
        while (!piece.empty()) {
            const auto end = piece.find('\n');
            if (end == std::string_view::npos) {
                // Copied, because the piece's buffer is filled anew before the rest of the row
                // arrives.
                partial += piece;
                return;
            }
            // A row that lies whole in the piece is passed as a view into it, without a copy.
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

// Visits the ends in the order of WriteRows, without making or reading any row's text. For text in
// a file it reads the packed ends that follow the rows.
void Electrons::ForEachEnd(const std::function<void(const ElectronEnd&)>& end) const {
    for (const Block& b : blocks_) {
        if (b.cells) {
            for (const RowCells& cells : *b.cells)
                end(EndOf(cells));
        } else if (b.memory) {
            for (std::int64_t i = 0; i < b.count; ++i)
                end(EndOf((*b.memory)[static_cast<std::size_t>(i)], b.first + i, b.hits));
        } else if (b.rowBytes > 0) {
            // The ends the worker wrote after its rows, 8192 (256 KiB) at a time.
            std::vector<unsigned char> batch(8192 * kEndBytes);
            for (std::int64_t done = 0; done < b.count;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::int64_t>(b.count - done, 8192));
                // End i of the block is at `at` + `rowBytes` + i * kEndBytes. Its electron's
                // number is the block's first plus i, as the bytes do not hold it.
                b.file->Read(b.at + b.rowBytes + done * std::int64_t{kEndBytes}, batch.data(),
                             n * kEndBytes);
                for (std::size_t i = 0; i < n; ++i)
                    end(UnpackEnd(batch.data() + i * kEndBytes,
                                  b.first + done + static_cast<std::int64_t>(i)));
                done += static_cast<std::int64_t>(n);
            }
        } else {
            std::vector<engine::ElectronRecord> batch(8192);
            for (std::int64_t done = 0; done < b.count;) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(b.count - done, std::ssize(batch)));
                b.file->Read(done * std::int64_t{sizeof(engine::ElectronRecord)}, batch.data(),
                             n * sizeof(engine::ElectronRecord));
                for (std::size_t i = 0; i < n; ++i)
                    end(EndOf(batch[i], b.first + done + static_cast<std::int64_t>(i), b.hits));
                done += static_cast<std::int64_t>(n);
            }
        }
    }
}

// Holds an end for every electron at once; ForEachEnd does the same work with one batch in memory.
std::vector<ElectronEnd> Electrons::Ends() const {
    std::vector<ElectronEnd> ends;
    ends.reserve(static_cast<std::size_t>(count_));
    ForEachEnd([&](const ElectronEnd& e) { ends.push_back(e); });
    return ends;
}

// The header gets its newline here, while the rows bring theirs. Its hit columns follow the whole
// collection's flag, but each row follows its own block or cells, so the two have to agree.
void WriteElectronsCsv(const Electrons& electrons,
                       const std::function<void(std::string_view)>& put) {
    put(ElectronsHeader(electrons.HitColumns()) + '\n');
    electrons.WriteRows(put);
}

// Joins the whole table in memory; for a large one WriteElectronsCsv passes on the same text in
// pieces.
std::string ElectronsCsv(const Electrons& electrons) {
    std::string text;
    WriteElectronsCsv(electrons, [&](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace report
