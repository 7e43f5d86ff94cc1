// The program's icon as pixels: data/valtrune.svg drawn at build time (icon_pixels_tool.cpp)
// at the sizes the window icon is made of.
#pragma once

#include <cstdint>

namespace iconpixels {

/// One square drawing of the icon: `size` rows of `size` pixels, each 0xAARRGGBB with the
/// colour premultiplied by its alpha (QImage::Format_ARGB32_Premultiplied).
struct Image {
    int size;
    const std::uint32_t* pixels;
};

/// The drawings, smallest first: 16, 32, 64 and 128 pixels.
extern const Image kImages[];
extern const int kImageCount;

}  // namespace iconpixels
