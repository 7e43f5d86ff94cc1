// Every electron's record as a CSV row: numbers with a point and 15 significant digits. The
// same row for an electron whatever process flew it, so the rows of a split run put together
// are the whole run's bytes. No Qt.
#pragma once

#include <cstdint>
#include <string>

#include "engine/records.h"

namespace report {

/// The header line of the electrons CSV, without its line break.
std::string ElectronsHeader();
/// Electron `number`'s row (no line break), flown at `timeStep` seconds a step.
std::string ElectronRow(const engine::ElectronRecord& r, std::int64_t number,
                        core::extended timeStep);
/// The fate's word in the CSV: landed, stopped, given_up or error.
const char* FateText(engine::Fate fate);

/// What a row tells of a flight's end, read back from the row's text.
struct RowEnd {
    std::int64_t electron = -1;
    std::int64_t line = -1;  ///< -1: none
    bool landed = false;
    std::string energy;  ///< the final energy's text, "" when not finite
};
/// Reads a row's electron, line, fate and energy; false for a text that is not a row.
bool ReadRowEnd(const std::string& row, RowEnd& out);

}  // namespace report
