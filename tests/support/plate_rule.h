// The plate test's rule as it is stated, for tests to check the engine's shortcuts against:
// every line b = 0 ... 2N - 1 in turn, the first within the tolerance (strictly).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/engine.h"

/// The line whose test ends a flight at `angle` by the plain rule; -1 when none is.
inline std::int64_t PlainPlateLine(core::extended angle) {
    using namespace engine;
    const std::int32_t n = collectorCount;
    for (std::int64_t b = 0; b < 2 * static_cast<std::int64_t>(n); ++b)
        if (sensitivity > std::fabs(angle - (pi / n) * static_cast<core::extended>(b))) return b;
    return -1;
}
