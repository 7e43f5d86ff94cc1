// The electrode drawing on a surface.
#include "picture/electrodes.h"

#include "engine/engine.h"

using namespace engine;

namespace {

struct Point {
    std::int32_t x, y;
};

// The screen mapping: the pixel at the model offset (dx, dy) pixels from the plot origin
// (cx, cy), the y axis pointing up the screen. The sums wrap at 32 bits, as the coordinates
// themselves do.
Point ScreenPoint(std::int32_t cx, std::int32_t cy, std::int32_t dx, std::int32_t dy) {
    return {static_cast<std::int32_t>(std::int64_t{cx} + dx),
            static_cast<std::int32_t>(std::int64_t{cy} - dy)};
}

}  // namespace

void DrawElectrodes(picture::Surface& canvas, std::int32_t cx, std::int32_t cy, PlateLines lines) {
    // A circle is drawn when the four corners of its box, added as 32-bit integers, stay
    // below 32768; the radius cancels out of that sum.
    auto circle = [&](extended radius) {
        const std::int32_t d = RoundLow32(CheckedMul(radius, zoom));
        const Point topLeft = ScreenPoint(cx, cy, -d, d), bottomRight = ScreenPoint(cx, cy, d, -d);
        const auto sum = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(topLeft.x) + static_cast<std::uint32_t>(topLeft.y) +
            static_cast<std::uint32_t>(bottomRight.x) + static_cast<std::uint32_t>(bottomRight.y));
        if (sum < 32768) canvas.Ellipse(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    };
    canvas.SetPenColour(picture::Rgb(255, 0, 0));
    circle(emitterRadius);
    canvas.SetPenColour(picture::Rgb(0, 0, 0));
    circle(acceleratorRadius);

    const std::int32_t n = collectorCount;
    // One coordinate of a plate line's end: trig * radius * zoom, rounded, off the centre.
    auto offset = [](extended trig, extended radius) {
        return RoundLow32(CheckedMul(CheckedMul(trig, radius), zoom));
    };
    // The last line drawn, in the pen colour of now; a line of the same rounded ends sets the
    // same pixels to the same colour, which changes nothing, so Distinct leaves it out (its
    // ends are still computed: their errors are the drawing's).
    bool drawn = false;
    Point lastFrom{}, lastTo{};
    auto plate = [&](double alpha) {
        extended s, c;
        SinCos(alpha, s, c);
        // In the order written: the first product that faults decides the error.
        const std::int32_t x0 = offset(c, collectorStart), y0 = offset(s, collectorStart);
        const std::int32_t x1 = offset(c, collectorEnd), y1 = offset(s, collectorEnd);
        const Point from = ScreenPoint(cx, cy, x0, y0), to = ScreenPoint(cx, cy, x1, y1);
        if (lines == PlateLines::Distinct && drawn && from.x == lastFrom.x &&
            from.y == lastFrom.y && to.x == lastTo.x && to.y == lastTo.y)
            return;
        canvas.MoveTo(from.x, from.y);
        canvas.LineTo(to.x, to.y);
        drawn = true;
        lastFrom = from;
        lastTo = to;
    };
    canvas.SetPenColour(picture::Rgb(0, 0, 0));
    for (std::int32_t i = 0; i < n; ++i)
        plate(CollectorAngle(i));
    canvas.SetPenColour(picture::Rgb(0, 0, 255));
    drawn = false;
    for (std::int32_t j = 0; j < n; ++j)
        plate(DeflectorAngle(j));
}
