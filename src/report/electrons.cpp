// The electrons CSV's rows.
#include "report/electrons.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/tally.h"
#include "numtext/numtext.h"

namespace report {

namespace {

using core::extended;

/// A number as the CSV writes it; "" for one that is not finite (an arithmetic error's end).
std::string Number(extended v) {
    return std::isfinite(v) ? numtext::RealToText(v, '.') : std::string();
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const auto comma = row.find(',', start);
        cells.push_back(row.substr(start, comma - start));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

constexpr std::size_t kColumns = 17;

}  // namespace

std::string ElectronsHeader() {
    return "electron,angle_index,direction_index,start_x_mm,start_y_mm,steps,flight_time_ns,"
           "end_x_mm,end_y_mm,end_radius_mm,end_angle_rad,line,kind,number,in_ring,"
           "final_energy_ev,fate";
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

std::string ElectronRow(const engine::ElectronRecord& r, std::int64_t number, extended timeStep) {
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
        row += std::to_string(r.line) + ',' + (r.line % 2 == 0 ? "collector" : "deflector") + ',' +
               std::to_string(r.line / 2);
    row += std::string(",") + (r.inRing ? "1" : "0") + ',' +
           Number(engine::KineticEnergy(r.endVel)) + ',' + FateText(r.fate());
    return row;
}

bool ReadRowEnd(const std::string& row, RowEnd& out) {
    const std::vector<std::string> cells = Cells(row);
    if (cells.size() != kColumns) return false;
    auto whole = [](const std::string& text, std::int64_t& v) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        return ec == std::errc() && end == text.data() + text.size();
    };
    if (!whole(cells[0], out.electron)) return false;
    out.line = -1;
    if (!cells[11].empty() && !whole(cells[11], out.line)) return false;
    out.landed = cells[16] == "landed";
    out.energy = cells[15];
    return true;
}

}  // namespace report
