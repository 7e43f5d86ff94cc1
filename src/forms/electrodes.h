// The electrodes drawn to scale: the emitter circle in red, the accelerator circle in black,
// the collector plates in black and the deflector plates in blue, at the current zoom. The
// same drawing for the trajectory window and for the batch run's picture: it needs a surface,
// not a window.
#pragma once

#include <cstdint>

#include "platform/canvas.h"

/// Draws the electrodes on `canvas` around the plot origin (cx, cy). Raises the arithmetic
/// errors of the scale products and roundings, after drawing what comes before them.
void DrawElectrodes(platform::Canvas& canvas, std::int32_t cx, std::int32_t cy);

/// The zoom, in pixels per metre, at a position of the zoom bar.
inline constexpr std::int32_t ZoomAt(int position) {
    return (position + 10) * 100;
}
