// The picture of a run without a window: the electrodes drawn on a bare surface of the
// trajectory window's stored size, and the pixels the run plotted. Needs no window, no
// application object, no display and no Qt.
#pragma once

#include "files/part.h"
#include "picture/surface.h"

/// The frame of the trajectory window as its layout stores it: its outer size, and the zoom
/// at the zoom bar's stored position. A batch run plots on it.
parts::Frame StoredFrame();

/// The window colour of Qt's default palette, which the trajectory window is erased to when
/// no desktop style sets another.
inline constexpr picture::Pixel kWindowColour = picture::Rgb(239, 239, 239);

/// The surface of `frame` erased to the window colour, with the electrodes of the setup that
/// the engine holds now (Accepted) drawn on it. Raises the drawing's arithmetic errors.
picture::Surface ElectrodePicture(parts::Frame frame);

/// The picture with every pixel of `pixels` in black.
picture::Surface WithPixels(picture::Surface picture, const parts::PixelMask& pixels);

/// The run's picture: the electrodes of its setup (which this accepts into the engine), and
/// every pixel its electrons plotted, in black. Raises Accept's and the drawing's errors.
picture::Surface RunPicture(const parts::Part& run);
