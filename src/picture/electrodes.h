// The electrodes drawn to scale: the emitter circle in red, the accelerator circle in black,
// the collector plates in black and the deflector plates in blue, at the current zoom. The
// same drawing for the trajectory window and for the batch run's picture: it needs a surface,
// not a window, and no Qt.
#pragma once

#include <cstdint>

#include "picture/surface.h"

/// Which plate lines are drawn: every one (the windows), or only those whose rounded ends
/// differ from the line drawn just before in the same colour (a picture: the same pixels, for
/// a large N in a fraction of the time).
enum class PlateLines { Every, Distinct };

/// Draws the electrodes on `canvas` around the plot origin (cx, cy). Raises the arithmetic
/// errors of the scale products and roundings, after drawing what comes before them.
void DrawElectrodes(picture::Surface& canvas, std::int32_t cx, std::int32_t cy,
                    PlateLines lines = PlateLines::Every);

/// The zoom, in pixels per metre, at a position of the zoom bar.
inline constexpr std::int32_t ZoomAt(int position) {
    return (position + 10) * 100;
}
