// What the charts draw, as plain data: the charts module takes only this from the program, and
// includes none of the program's headers that hold its state (the engine's, the parameters').
// from_run.h makes it of a run's tally and of a sweep's cases.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace charts {

/// A run's landings: N, and the electrons on each plate line that has any (line, electrons),
/// lines 0 ... 2N - 1 (any other is not drawn).
struct Landings {
    std::int32_t plates = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> lines;
};

/// A swept parameter: its label, its values as a parameter file writes them and as numbers
/// (an integrator at its place in the list of integrators), whether it counts (a whole number)
/// and whether its values are names (the integrators), each drawn at its place.
struct SweptParameter {
    std::string label;
    std::vector<std::string> values;
    std::vector<double> numbers;
    bool integer = false;
    bool names = false;
};

/// A finished case's point: its swept values (one per parameter), the first as a number, and
/// where its emitted electrons ended (none emitted: no point).
struct SweepPoint {
    std::vector<std::string> values;
    double x = 0;
    std::int64_t emitted = 0, collectors = 0, deflectors = 0, inRing = 0;
};

/// A whole sweep's chart.
struct SweepData {
    std::vector<SweptParameter> parameters;
    std::vector<SweepPoint> points;
};

}  // namespace charts
