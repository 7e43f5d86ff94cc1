// The drawing surface: pixels, end-excluded lines and inscribed ellipse outlines, rasterised
// here so that every pixel is where the drawing rules put it.
#include "platform/canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {
__extension__ typedef __int128 Int128;
}

void Canvas::Resize(QSize size, QColor fill) {
    if (size == image_.size()) return;
    QImage next(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    next.fill(fill);
    if (!image_.isNull() && !next.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
    dirty_ = image_.rect();
}

void Canvas::Erase(QColor colour) {
    image_.fill(colour);
    dirty_ = image_.rect();
}

void Canvas::FillRect(const QRect& rect, QColor colour) {
    const QRect r = rect & image_.rect();
    if (r.isEmpty()) return;
    const QRgb rgb = colour.rgb();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image_.scanLine(y)) + r.left(), r.width(), rgb);
    dirty_ = dirty_.isEmpty() ? r : dirty_.united(r);
}

void Canvas::Plot(std::int64_t x, std::int64_t y, QRgb colour) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)))[x] = colour;
    const QRect r(static_cast<int>(x), static_cast<int>(y), 1, 1);
    dirty_ = dirty_.isEmpty() ? r : dirty_.united(r);
}

void Canvas::SetPixel(std::int32_t x, std::int32_t y, QColor colour) {
    Plot(x, y, colour.rgb());
}

void Canvas::MoveTo(std::int32_t x, std::int32_t y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::LineTo(std::int32_t x, std::int32_t y) {
    Line(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

// Pixel i of a line (i = 0 at the start, |major| pixels in all, the end excluded) lies at the
// major coordinate start + i and the minor coordinate start + i * minor / major rounded to
// nearest, halves away from the start. Computing each pixel from i lets the line be walked
// only where it crosses the image, however far away its ends are.
void Canvas::Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const std::int64_t n = std::llabs(major);
    if (n == 0) return;
    const std::int64_t sMajor = major > 0 ? 1 : -1, sMinor = minor >= 0 ? 1 : -1;
    const std::int64_t aMinor = std::llabs(minor);
    const std::int64_t start = xMajor ? x0 : y0;
    const std::int64_t limit = xMajor ? image_.width() : image_.height();
    // The steps i in [0, n) whose major coordinate start + sMajor * i lies in [0, limit).
    std::int64_t lo, hi;
    if (sMajor > 0) {
        lo = -start;
        hi = limit - 1 - start;
    } else {
        lo = start - (limit - 1);
        hi = start;
    }
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, n - 1);
    for (std::int64_t i = lo; i <= hi; ++i) {
        // Exact in 128 bits: i and aMinor are below 2^33, their product is not below 2^63.
        const Int128 num = static_cast<Int128>(2) * i * aMinor + n;
        const auto off = static_cast<std::int64_t>(num / (2 * static_cast<Int128>(n)));
        const std::int64_t a = start + sMajor * i;
        const std::int64_t b = (xMajor ? y0 : x0) + sMinor * off;
        if (xMajor)
            Plot(a, b, pen_);
        else
            Plot(b, a, pen_);
    }
}

// The outline of the ellipse over the pixel columns left ... right - 1 and rows top ...
// bottom - 1: for every column in the image the two rows nearest the curve, and for every row
// the two columns, so that steep and flat parts alike are closed.
void Canvas::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    std::int64_t l = left, t = top, r = right, b = bottom;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (r - l <= 0 || b - t <= 0) return;
    const double ax = (static_cast<double>(r - l) - 1) / 2,
                 ay = (static_cast<double>(b - t) - 1) / 2;
    const double xc = static_cast<double>(l) + ax, yc = static_cast<double>(t) + ay;
    const std::int64_t w = image_.width(), h = image_.height();
    // Columns: y = yc +- ay * sqrt(1 - ((x - xc) / ax)^2).
    for (std::int64_t x = std::max<std::int64_t>(l, 0); x <= std::min<std::int64_t>(r - 1, w - 1);
         ++x) {
        const double u = ax > 0 ? (static_cast<double>(x) - xc) / ax : 0;
        const double s = ay * std::sqrt(std::max(0.0, 1 - u * u));
        Plot(x, std::llround(yc - s), pen_);
        Plot(x, std::llround(yc + s), pen_);
    }
    for (std::int64_t y = std::max<std::int64_t>(t, 0); y <= std::min<std::int64_t>(b - 1, h - 1);
         ++y) {
        const double v = ay > 0 ? (static_cast<double>(y) - yc) / ay : 0;
        const double s = ax * std::sqrt(std::max(0.0, 1 - v * v));
        Plot(std::llround(xc - s), y, pen_);
        Plot(std::llround(xc + s), y, pen_);
    }
}

QRect Canvas::TakeDirty() {
    const QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

}  // namespace platform
