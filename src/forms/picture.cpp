// The batch run's picture: the same electrode drawing as the trajectory window's, on a
// surface of its own.
#include "forms/picture.h"

#include "engine/engine.h"
#include "forms/draw_layout.h"
#include "forms/electrodes.h"

namespace {

/// The window colour of Qt's default palette, which the trajectory window is erased to when
/// no desktop style sets another.
const QColor kWindowColour(239, 239, 239);

}  // namespace

parts::Frame StoredFrame() {
    return {drawlayout::kForm.outerWidth, drawlayout::kForm.outerHeight,
            ZoomAt(drawlayout::kZoomBarPosition)};
}

QImage ElectrodePicture(parts::Frame frame) {
    engine::zoom = frame.zoom;
    platform::Canvas canvas;
    canvas.Resize(QSize(frame.width, frame.height), kWindowColour);
    DrawElectrodes(canvas, frame.width / 2, frame.height / 2, PlateLines::Distinct);
    return canvas.Image();
}

QImage WithPixels(QImage picture, const parts::PixelMask& pixels) {
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < pixels.Height() && y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < pixels.Width() && x < picture.width(); ++x)
            if (pixels.Get(x, y)) line[x] = black;
    }
    return picture;
}

QImage RunPicture(const parts::Part& run) {
    params::Accept(run.setup.texts, '.');
    return WithPixels(ElectrodePicture(run.frame), run.pixels);
}
