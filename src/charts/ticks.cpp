// Round axis ticks.
#include "charts/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace charts {

namespace {

/// 1, 2 or 5 times a power of ten, the smallest at least `value`.
double RoundUp(double value) {
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        // A relative margin, so that 0.3 / 3 does not become 0.2.
        if (m * power >= value * (1 - 1e-9)) return m * power;
    return 10 * power;
}

}  // namespace

double NiceStep(double span, int ticks, double least) {
    return std::max(RoundUp(span / std::max(ticks, 1)), least);
}

double NiceCeiling(double value) {
    return RoundUp(value);
}

std::vector<Tick> TicksBetween(double lo, double hi, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::vector<Tick> ticks;
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k) {
        const double v = k * step == 0 ? 0.0 : k * step;  // no "-0"
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        ticks.push_back({v, text});
    }
    return ticks;
}

}  // namespace charts
