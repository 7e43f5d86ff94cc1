// The trajectory window's layout, in pixels at the design resolution.
#pragma once

#include "platform/design.h"

namespace drawlayout {

inline constexpr platform::FormDesign kForm{
    83, 72, 540, 359, "electrically accelerated and deflected Valtrune", "MS Sans Serif", -12};

/// Aligned to the top edge, full width.
inline constexpr const char* kZoomBar = "zoomBar";
inline constexpr int kZoomBarHeight = 11;
inline constexpr int kZoomBarPosition = 10;

inline constexpr platform::ControlDesign kVelocityLabel{"velocityLabel", 8, 16, 0, 0,
                                                        "velocityLabel"};
inline constexpr platform::ControlDesign kCompButton{"compButton", 8, 32, 75, 25, "COMP"};
inline constexpr platform::ControlDesign kStopButton{"StopButton", 8, 64, 75, 25, "STOP"};

}  // namespace drawlayout
