// The sweep window's layout, in pixels at the design resolution.
#pragma once

#include "platform/design.h"

namespace sweeplayout {

inline constexpr platform::FormDesign kForm{120, 110, 760, 560, "sweep", "MS Sans Serif", -12};

/// The fields, the buttons and the progress along the top; the chart fills the rest.
inline constexpr const char* kFields = "sweepFields";
inline constexpr int kFieldsHeight = 112;
inline constexpr const char* kChart = "sweepChart";

}  // namespace sweeplayout
