// A window's drawing surface: a persistent picture the size of the client area, the same
// pixels and drawing rules as the batch run's bare surface, shown through an image that wraps
// its memory. What is drawn stays until it is erased or drawn over. Coordinates are client
// pixels; everything outside the surface is clipped.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

#include "picture/surface.h"

namespace platform {

class Canvas {
  public:
    /// Resizes the surface, keeping what fits of the old content; new area takes `fill`.
    void Resize(QSize size, QColor fill);
    /// Fills the whole surface with `colour`.
    void Erase(QColor colour) { surface_.Erase(colour.rgb()); }
    /// Fills what of `rect` lies on the surface with `colour`.
    void FillRect(const QRect& rect, QColor colour);

    void SetPenColour(QColor colour) { surface_.SetPenColour(colour.rgb()); }

    void SetPixel(std::int32_t x, std::int32_t y, QColor colour) {
        surface_.SetPixel(x, y, colour.rgb());
    }
    void MoveTo(std::int32_t x, std::int32_t y) { surface_.MoveTo(x, y); }
    /// Draws from the pen position to (x, y), setting every pixel up to but not including the
    /// end point, and moves the pen there.
    void LineTo(std::int32_t x, std::int32_t y) { surface_.LineTo(x, y); }
    /// The outline of the ellipse inscribed in the box (the surface has no filling brush: the
    /// inside is left untouched), right and bottom edges excluded: a
    /// circle of radius d around cx covers the columns cx - d ... cx + d - 1.
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        surface_.Ellipse(left, top, right, bottom);
    }

    /// The pixels themselves, for the drawing that needs no Qt.
    picture::Surface& Pixels() { return surface_; }
    const picture::Surface& Pixels() const { return surface_; }
    /// The image over the surface's memory, for painting: valid until the next Resize.
    const QImage& View() const { return view_; }
    /// A copy of the picture, which stays what it is whatever is drawn after.
    QImage Image() const { return view_.copy(); }
    QRgb PixelAt(int x, int y) const { return surface_.At(x, y); }

    /// The area changed since the last TakeDirty, and clears it.
    QRect TakeDirty();
    bool HasDirty() const { return surface_.HasDirty(); }

  private:
    picture::Surface surface_;
    QImage view_;
};

/// A copy of a bare surface as an image (RGB32).
QImage ImageOf(const picture::Surface& surface);

}  // namespace platform
