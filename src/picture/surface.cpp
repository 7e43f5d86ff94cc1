// The drawing surface's rasterisation: the rules for lines and ellipses.
#include "picture/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace picture {

namespace {
__extension__ typedef __int128 Int128;

/// Sets n pixels to `colour`: one, then copies of what is set, doubling.
void Fill(Pixel* p, std::size_t n, Pixel colour) {
    if (n == 0) return;
    p[0] = colour;
    for (std::size_t done = 1; done < n;) {
        const std::size_t k = std::min(done, n - done);
        std::memcpy(p + done, p, k * sizeof(Pixel));
        done += k;
    }
}
}  // namespace

void Surface::Resize(int width, int height, Pixel fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    std::vector<Pixel, UninitialisedAllocator<Pixel>> next(std::size_t(width) *
                                                           std::size_t(height));
    const int keepWidth = std::min(width, width_), keepHeight = std::min(height, height_);
    // A surface of no width has no rows to keep (and its memory is no pointer memcpy takes).
    for (int y = 0; keepWidth > 0 && y < keepHeight; ++y)
        std::memcpy(next.data() + std::size_t(y) * std::size_t(width), Row(y),
                    std::size_t(keepWidth) * sizeof(Pixel));
    // The new area: the rest of every kept row, then the rows below them.
    const std::size_t kept = keepWidth > 0 ? std::size_t(keepHeight) : 0;
    for (std::size_t y = 0; y < kept; ++y)
        Fill(next.data() + y * std::size_t(width) + std::size_t(keepWidth),
             std::size_t(width - keepWidth), fill);
    Fill(next.data() + kept * std::size_t(width), (std::size_t(height) - kept) * std::size_t(width),
         fill);
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
    dirty_ = {0, 0, width_, height_};
}

void Surface::Erase(Pixel colour) {
    Fill(pixels_.data(), pixels_.size(), colour);
    dirty_ = {0, 0, width_, height_};
}

void Surface::FillRect(Area area, Pixel colour) {
    const std::int64_t left = std::max<std::int64_t>(area.x, 0),
                       top = std::max<std::int64_t>(area.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{area.x} + area.width, width_),
                       bottom = std::min<std::int64_t>(std::int64_t{area.y} + area.height, height_);
    if (left >= right || top >= bottom) return;
    for (std::int64_t y = top; y < bottom; ++y)
        std::fill_n(Row(static_cast<int>(y)) + left, right - left, colour);
    Touch({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
           static_cast<int>(bottom - top)});
}

void Surface::Touch(Area area) {
    if (dirty_.Empty()) {
        dirty_ = area;
        return;
    }
    const int left = std::min(dirty_.x, area.x), top = std::min(dirty_.y, area.y);
    const int right = std::max(dirty_.x + dirty_.width, area.x + area.width);
    const int bottom = std::max(dirty_.y + dirty_.height, area.y + area.height);
    dirty_ = {left, top, right - left, bottom - top};
}

void Surface::MoveTo(std::int32_t x, std::int32_t y) {
    penX_ = x;
    penY_ = y;
}

void Surface::LineTo(std::int32_t x, std::int32_t y) {
    Line(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

// Pixel i of a line (i = 0 at the start, |major| pixels in all, the end excluded) lies at the
// major coordinate start + i and the minor coordinate start + i * minor / major rounded to
// nearest, halves away from the start. Computing each pixel from i lets the line be walked
// only where it crosses the surface, however far away its ends are.
void Surface::Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const std::int64_t n = std::llabs(major);
    if (n == 0) return;
    const std::int64_t sMajor = major > 0 ? 1 : -1, sMinor = minor >= 0 ? 1 : -1;
    const std::int64_t aMinor = std::llabs(minor);
    const std::int64_t start = xMajor ? x0 : y0;
    const std::int64_t limit = xMajor ? width_ : height_;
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
// bottom - 1: for every column on the surface the two rows nearest the curve, and for every
// row the two columns, so that steep and flat parts alike are closed.
void Surface::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom) {
    std::int64_t l = left, t = top, r = right, b = bottom;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (r - l <= 0 || b - t <= 0) return;
    const double ax = (static_cast<double>(r - l) - 1) / 2,
                 ay = (static_cast<double>(b - t) - 1) / 2;
    const double xc = static_cast<double>(l) + ax, yc = static_cast<double>(t) + ay;
    const std::int64_t w = width_, h = height_;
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

Area Surface::TakeDirty() {
    const Area r = dirty_;
    dirty_ = {};
    return r;
}

}  // namespace picture
