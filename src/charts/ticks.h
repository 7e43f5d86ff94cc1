// Axis ticks at round numbers: steps of 1, 2 or 5 times a power of ten, so that a reader can
// tell the value of any tick from its neighbours.
#pragma once

#include <string>
#include <vector>

namespace charts {

/// The smallest step of 1, 2 or 5 times a power of ten that divides `span` into at most
/// `ticks` intervals (span > 0, ticks >= 1); at least `least`.
double NiceStep(double span, int ticks, double least = 0);

/// The smallest number of 1, 2 or 5 times a power of ten that is at least `value` (> 0).
double NiceCeiling(double value);

/// A tick: its value and its label.
struct Tick {
    double value;
    std::string label;
};

/// The multiples of `step` from `lo` to `hi`, labelled with as many decimals as the step
/// has, a point as decimal separator.
std::vector<Tick> TicksBetween(double lo, double hi, double step);

}  // namespace charts
