// A window's drawing surface: a persistent image the size of the client area. What is drawn
// stays until it is erased or drawn over. Coordinates are client pixels; everything outside
// the image is clipped.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>

namespace platform {

class Canvas {
  public:
    /// Resizes the image, keeping what fits of the old content; new area takes `fill`.
    void Resize(QSize size, QColor fill);
    /// Fills the whole image with `colour`.
    void Erase(QColor colour);
    /// Fills what of `rect` lies on the image with `colour`.
    void FillRect(const QRect& rect, QColor colour);

    void SetPenColour(QColor colour) { pen_ = colour.rgb(); }

    void SetPixel(std::int32_t x, std::int32_t y, QColor colour);
    void MoveTo(std::int32_t x, std::int32_t y);
    /// Draws from the pen position to (x, y), setting every pixel up to but not including the
    /// end point, and moves the pen there.
    void LineTo(std::int32_t x, std::int32_t y);
    /// The outline of the ellipse inscribed in the box (the surface has no filling brush: the
    /// inside is left untouched), right and bottom edges excluded: a
    /// circle of radius d around cx covers the columns cx - d ... cx + d - 1.
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    const QImage& Image() const { return image_; }
    QRgb PixelAt(int x, int y) const { return image_.pixel(x, y); }

    /// The area changed since the last TakeDirty, and clears it.
    QRect TakeDirty();
    bool HasDirty() const { return !dirty_.isEmpty(); }

  private:
    void Plot(std::int64_t x, std::int64_t y, QRgb colour);
    void Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

    QImage image_;
    QRgb pen_ = qRgb(0, 0, 0);
    std::int64_t penX_ = 0, penY_ = 0;
    QRect dirty_;
};

}  // namespace platform
