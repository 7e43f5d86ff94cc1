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
    DrawElectrodes(canvas, frame.width / 2, frame.height / 2);
    return canvas.Image();
}

QImage RunPicture(const parts::Part& run) {
    params::Accept(run.setup.texts, '.');
    QImage image = ElectrodePicture(run.frame);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < run.pixels.Height() && y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < run.pixels.Width() && x < image.width(); ++x)
            if (run.pixels.Get(x, y)) line[x] = black;
    }
    return image;
}
