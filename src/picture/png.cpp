// The PNG writer: libpng into memory, errors raised as exceptions after libpng let go.
#include "picture/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/core.h"

namespace picture {

namespace {

/// The palette of a drawing in the order its colours first appear, row by row, and every
/// pixel's index into it; false when it has more than 256 colours.
bool Palette(const Surface& surface, std::vector<Pixel>& colours, std::vector<png_byte>& indices) {
    std::unordered_map<Pixel, png_byte> index;
    indices.resize(std::size_t(surface.Width()) * std::size_t(surface.Height()));
    png_byte* out = indices.data();
    Pixel last = 0;
    png_byte lastIndex = 0;
    bool any = false;
    for (int y = 0; y < surface.Height(); ++y) {
        const Pixel* row = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            const Pixel p = row[x];
            if (!any || p != last) {
                const auto at = index.find(p);
                if (at != index.end()) {
                    lastIndex = at->second;
                } else {
                    if (colours.size() == 256) return false;
                    lastIndex = static_cast<png_byte>(colours.size());
                    index.emplace(p, lastIndex);
                    colours.push_back(p);
                }
                last = p;
                any = true;
            }
            *out++ = lastIndex;
        }
    }
    return true;
}

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bool appended = false;
    try {
        bytes->append(reinterpret_cast<const char*>(data), size);
        appended = true;
    } catch (...) {
    }
    if (!appended) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

void Warn(png_structp, png_const_charp) {}

/// Encodes the rows (palette indices, or RGB without a palette) into `bytes`.
void Encode(png_uint_32 w, png_uint_32 h, const std::vector<png_color>* palette,
            std::vector<png_bytep>& rows, std::string& bytes, const std::string& name) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Warn);
    if (!png) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // Nothing with a destructor is made between here and the end of the writing: libpng's
    // errors come back by longjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw core::SystemError("Cannot write \"" + name + "\": the picture cannot be encoded");
    }
    png_set_write_fn(png, &bytes, Append, NoFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (palette) png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
    png_set_pHYs(png, info, 3937, 3937, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

std::string PngBytes(const Surface& surface, const std::string& name) {
    const auto w = static_cast<png_uint_32>(surface.Width()),
               h = static_cast<png_uint_32>(surface.Height());
    std::vector<Pixel> colours;
    std::vector<png_byte> indices;
    const bool indexed = Palette(surface, colours, indices);
    std::vector<png_byte> rgb;
    if (!indexed) {
        indices.clear();
        rgb.resize(std::size_t(w) * std::size_t(h) * 3);
        png_byte* out = rgb.data();
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) {
                const Pixel p = surface.At(x, y);
                *out++ = static_cast<png_byte>(p >> 16);
                *out++ = static_cast<png_byte>(p >> 8);
                *out++ = static_cast<png_byte>(p);
            }
    }
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] =
            indexed ? indices.data() + std::size_t(y) * w : rgb.data() + std::size_t(y) * w * 3;
    std::vector<png_color> palette;
    for (const Pixel p : colours)
        palette.push_back({static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8),
                           static_cast<png_byte>(p)});

    std::string bytes;
    Encode(w, h, indexed ? &palette : nullptr, rows, bytes, name);
    return bytes;
}

}  // namespace picture
