// A surface as a PNG file's bytes, on libpng. No Qt.
#pragma once

#include <string>

#include "picture/surface.h"

namespace picture {

/// The PNG file of `surface`: a drawing of at most 256 colours (every picture of the
/// electrodes and a run's pixels) as an 8-bit indexed picture, its palette in the order the
/// colours first appear row by row, any other as 8-bit RGB; libpng's row filters (none for
/// an indexed picture), zlib level 1, and a
/// resolution of 3937 pixels per metre (100 per inch): the bytes Qt's writer made. Raises
/// core::SystemError naming `name` when it cannot be encoded; memory that cannot be had raises
/// std::bad_alloc.
std::string PngBytes(const Surface& surface, const std::string& name);

}  // namespace picture
