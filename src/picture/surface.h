// A drawing surface of our own: 32-bit pixels (0xffRRGGBB, as a window's RGB32 image holds
// them), end-excluded lines and inscribed ellipse outlines, rasterised here so that every pixel
// is where the drawing rules put it. The batch run draws on it bare; a window shows the same
// memory through an image that wraps it. What is drawn stays until it is erased or drawn over;
// everything outside the surface is clipped. No Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace picture {

/// A pixel: 0xffRRGGBB.
using Pixel = std::uint32_t;

constexpr Pixel Rgb(int r, int g, int b) {
    return 0xff000000u | (static_cast<Pixel>(r & 0xff) << 16) |
           (static_cast<Pixel>(g & 0xff) << 8) | static_cast<Pixel>(b & 0xff);
}

/// A rectangle of pixels: columns x ... x + width - 1, rows y ... y + height - 1.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Area&, const Area&) = default;
};

/// An allocator whose elements are left as they are made (default-initialised): a surface's
/// pixels are filled once, by the surface, and not zeroed first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class Surface {
  public:
    /// Resizes the surface (a negative size counts as 0), keeping what fits of the old
    /// content; new area takes `fill`.
    void Resize(int width, int height, Pixel fill);
    /// Fills the whole surface with `colour`.
    void Erase(Pixel colour);
    /// Fills what of `area` lies on the surface with `colour`.
    void FillRect(Area area, Pixel colour);

    void SetPenColour(Pixel colour) { pen_ = colour; }

    void SetPixel(std::int32_t x, std::int32_t y, Pixel colour) { Plot(x, y, colour); }
    void MoveTo(std::int32_t x, std::int32_t y);
    /// Draws from the pen position to (x, y), setting every pixel up to but not including the
    /// end point, and moves the pen there.
    void LineTo(std::int32_t x, std::int32_t y);
    /// The outline of the ellipse inscribed in the box (no filling: the inside is left
    /// untouched), right and bottom edges excluded: a circle of radius d around cx covers the
    /// columns cx - d ... cx + d - 1.
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    int Width() const { return width_; }
    int Height() const { return height_; }
    /// Row y's pixels, Width() of them; rows follow each other without gaps.
    const Pixel* Row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    Pixel* Row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    Pixel At(int x, int y) const { return Row(y)[x]; }
    /// The pixel memory (null for an empty surface); it moves only when the size changes.
    Pixel* Data() { return pixels_.empty() ? nullptr : pixels_.data(); }

    /// The area changed since the last TakeDirty, and clears it.
    Area TakeDirty();
    bool HasDirty() const { return !dirty_.Empty(); }

  private:
    void Plot(std::int64_t x, std::int64_t y, Pixel colour) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        Row(static_cast<int>(y))[x] = colour;
        Touch({static_cast<int>(x), static_cast<int>(y), 1, 1});
    }
    void Touch(Area area);
    void Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

    std::vector<Pixel, UninitialisedAllocator<Pixel>> pixels_;
    int width_ = 0, height_ = 0;
    Pixel pen_ = Rgb(0, 0, 0);
    std::int64_t penX_ = 0, penY_ = 0;
    Area dirty_;
};

}  // namespace picture
