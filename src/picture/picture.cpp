// The batch run's picture: the same electrode drawing as the trajectory window's, on a
// surface of its own.
#include "picture/picture.h"

#include "engine/engine.h"
#include "forms/draw_layout.h"
#include "picture/electrodes.h"

parts::Frame StoredFrame() {
    return {drawlayout::kForm.outerWidth, drawlayout::kForm.outerHeight,
            ZoomAt(drawlayout::kZoomBarPosition)};
}

picture::Surface ElectrodePicture(parts::Frame frame) {
    // This sets the engine's shared zoom and leaves it set after the return.
    engine::zoom = frame.zoom;
    picture::Surface surface;
    // The surface starts at 0 by 0, so the whole of it is new area and takes the window colour.
    surface.Resize(frame.width, frame.height, kWindowColour);
    DrawElectrodes(surface, frame.width / 2, frame.height / 2, PlateLines::Distinct);
    return surface;
}

picture::Surface WithPixels(picture::Surface picture, const parts::PixelMask& pixels) {
    const picture::Pixel black = picture::Rgb(0, 0, 0);
    pixels.ForEachSet([&](int x, int y) {
        // Row checks no bounds, so pixels beyond the right or bottom edge are dropped here.
        if (x < picture.Width() && y < picture.Height()) picture.Row(y)[x] = black;
    });
    return picture;
}

picture::Surface RunPicture(const parts::Part& run) {
    // Accept has to come first: ElectrodePicture draws whatever setup the engine holds.
    params::Accept(run.setup.texts, '.');
    return WithPixels(ElectrodePicture(run.frame), run.pixels);
}
