// The parameter set: the rows of the parameter window, each with its label, its default text
// and the engine variable Accept stores it into, and Accept itself, which converts the texts
// and loads them into the simulation. Plain C++: the window, the tests and the benchmarks
// share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core.h"
#include "engine/engine.h"

namespace params {

using core::extended;

/// One row: a real row stores text / divisor into `real`, an integer row the text into
/// `integer`; a row with neither is a heading and is not read. `key` names a read row in
/// parameter files.
struct Row {
    const char* label;
    const char* value;  ///< default text; a '.' stands for the locale's decimal separator
    extended* real;
    std::int32_t* integer;
    extended divisor;
    const char* key;

    bool IsRead() const { return real != nullptr || integer != nullptr; }
};

constexpr Row Heading(const char* label, const char* value) {
    return {label, value, nullptr, nullptr, 1, nullptr};
}
constexpr Row Real(const char* label, const char* value, extended& target, extended divisor,
                   const char* key) {
    return {label, value, &target, nullptr, divisor, key};
}
constexpr Row Integer(const char* label, const char* value, std::int32_t& target, const char* key) {
    return {label, value, nullptr, &target, 1, key};
}

// clang-format off
inline constexpr Row kRows[] = {
    Heading("INPUTS:(please see HELP.TXT)", ""),
    Real("emitter radius [mm]", "25", engine::emitterRadius, 1000, "emitter_radius_mm"),
    Real("accelerator radius [mm]", "50", engine::acceleratorRadius, 1000, "accelerator_radius_mm"),
    Real("collectors start radius [mm]", "27", engine::collectorStart, 1000,
         "collectors_start_radius_mm"),
    Real("collectors end radius [mm]", "48", engine::collectorEnd, 1000, "collectors_end_radius_mm"),
    Integer("collectors/deflectors count [pcs]", "10", engine::collectorCount, "plate_pairs"),
    Real("acceleration voltage [V]", "5", engine::accelerationVoltage, 1, "acceleration_voltage_v"),
    Real("deflection voltage [V]", "5", engine::deflectionVoltage, 1, "deflection_voltage_v"),
    Heading("--------", "---------"),
    Real("time step (ds=v*dt) [ns]", "0.08", engine::timeStep, 1e9L, "time_step_ns"),
    Integer("# of emmited electrons", "100", engine::electronCount, "electrons"),
    Real("emission energy [eV]", "0.5", engine::emissionEnergy, 1, "emission_energy_ev"),
    Real("sensitivity [rad]", "0.01", engine::sensitivity, 1, "sensitivity_rad"),
};
// clang-format on
inline constexpr int kRowCount = static_cast<int>(std::size(kRows));

/// The text of every row, by row number (the heading rows' texts are not read).
using Texts = std::array<std::string, kRowCount>;

/// The default texts, written with the current decimal separator, or with `separator`.
Texts DefaultTexts();
Texts DefaultTexts(char separator);
/// Texts written with a point as decimal separator, as the same texts with `separator`.
Texts WithSeparator(Texts pointTexts, char separator);

/// Texts written with `separator`, as the same texts with a point (for texts that convert).
Texts WithPoint(Texts texts, char separator);
/// The texts of the last Accept that stored its values, with a point; the defaults' before any.
const Texts& AcceptedTexts();

/// A row whose text does not convert: the conversion's message, and the row.
class RowError : public core::ConvertError {
  public:
    RowError(int row, const std::string& message) : ConvertError(message), row_(row) {}
    int row() const noexcept { return row_; }

  private:
    int row_;
};

/// Converts the text of every row that is read, in row order, then stores every value and the
/// emission speed derived from them. All or nothing: a text that does not convert raises
/// RowError, and a negative emission energy raises "Invalid floating point operation",
/// before anything is stored.
void Accept(const Texts& texts);
/// The same for texts written with `separator` (files, whatever the locale).
void Accept(const Texts& texts, char separator);

/// Converts as Accept does and raises what it raises, but stores nothing: the simulation's
/// parameters stay as they are.
void Check(const Texts& texts, char separator);
/// The row a parameter file's key names; -1 for no row.
int RowOfKey(std::string_view key);

/// Accept of the default texts (tests and benchmarks).
void LoadDefaults();

}  // namespace params
