// The stores of the integrators beside the model's step: an extended value rounded to the
// double it is kept as, an overflow raised before anything is stored.
#pragma once

#include <cmath>

#include "core/core.h"

namespace engine::stored {

inline double ToDouble(core::extended v) {
    const double d = static_cast<double>(v);
    if (std::isinf(d) || std::isnan(d)) core::RaiseOverflow();
    return d;
}

}  // namespace engine::stored
