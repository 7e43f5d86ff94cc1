// The picture of a run without a window: the electrodes drawn on a bare surface of the
// trajectory window's stored size, and the pixels the run plotted. Needs no window, no
// application object and no display.
#pragma once

#include <QImage>

#include "files/part.h"

/// The frame of the trajectory window as its layout stores it: its outer size, and the zoom
/// at the zoom bar's stored position. A batch run plots on it.
parts::Frame StoredFrame();

/// The surface of `frame` erased to the window colour, with the electrodes of the setup that
/// the engine holds now (Accepted) drawn on it. Raises the drawing's arithmetic errors.
QImage ElectrodePicture(parts::Frame frame);

/// The picture with every pixel of `pixels` in black.
QImage WithPixels(QImage picture, const parts::PixelMask& pixels);

/// The run's picture: the electrodes of its setup (which this accepts into the engine), and
/// every pixel its electrons plotted, in black. Raises Accept's and the drawing's errors.
QImage RunPicture(const parts::Part& run);
