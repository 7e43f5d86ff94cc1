// The PNG writer: libpng into memory, errors raised as exceptions after libpng let go.
#include "picture/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/core.h"

namespace picture {

namespace {

/// The end of the run of pixel row[x]'s colour along the row, four pixels at a time where
/// it can.
int RunEnd(const Pixel* row, int x, int width) {
    const Pixel p = row[x];
    int end = x + 1;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(p));
    for (; end + 4 <= width; end += 4) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end));
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(next, four));
        if (same != 0xffff) return end + __builtin_ctz(~same) / 4;
    }
#endif
    while (end < width && row[end] == p)
        ++end;
    return end;
}

/// The palette of a drawing in the order its colours first appear, row by row, with each
/// colour's index; false when it has more than 256 colours. A run of one colour along a row is
/// looked up once.
bool Palette(const Surface& surface, std::vector<Pixel>& colours,
             std::unordered_map<Pixel, png_byte>& index) {
    Pixel last = 0;
    bool any = false;
    const int width = surface.Width();
    for (int y = 0; y < surface.Height(); ++y) {
        const Pixel* row = surface.Row(y);
        for (int x = 0; x < width; x = RunEnd(row, x, width)) {
            const Pixel p = row[x];
            if (any && p == last) continue;
            if (index.find(p) == index.end()) {
                if (colours.size() == 256) return false;
                index.emplace(p, static_cast<png_byte>(colours.size()));
                colours.push_back(p);
            }
            last = p;
            any = true;
        }
    }
    return true;
}

/// Row y of the drawing as palette indices, a byte a pixel.
void IndexRow(const Surface& surface, int y, const std::unordered_map<Pixel, png_byte>& index,
              png_byte* out) {
    const Pixel* row = surface.Row(y);
    const int width = surface.Width();
    for (int x = 0; x < width;) {
        const int end = RunEnd(row, x, width);
        std::memset(out + x, index.find(row[x])->second, static_cast<std::size_t>(end - x));
        x = end;
    }
}

/// Row y of the drawing as RGB, three bytes a pixel.
void RgbRow(const Surface& surface, int y, png_byte* out) {
    const Pixel* row = surface.Row(y);
    for (int x = 0; x < surface.Width(); ++x) {
        *out++ = static_cast<png_byte>(row[x] >> 16);
        *out++ = static_cast<png_byte>(row[x] >> 8);
        *out++ = static_cast<png_byte>(row[x]);
    }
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

/// Encodes the drawing into `bytes`, a row at a time: palette indices with a palette (`index`
/// gives each colour's), else RGB.
void Encode(const Surface& surface, const std::vector<png_color>* palette,
            const std::unordered_map<Pixel, png_byte>& index, std::string& bytes,
            const std::string& name) {
    const auto w = static_cast<png_uint_32>(surface.Width()),
               h = static_cast<png_uint_32>(surface.Height());
    std::vector<png_byte> row(std::size_t(w) * (palette ? 1 : 3));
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
    // Every index is one of the palette's own: no row needs checking against it.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, w, h, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (palette) png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
    png_set_pHYs(png, info, 3937, 3937, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < h; ++y) {
        if (palette)
            IndexRow(surface, static_cast<int>(y), index, row.data());
        else
            RgbRow(surface, static_cast<int>(y), row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

std::string PngBytes(const Surface& surface, const std::string& name) {
    std::vector<Pixel> colours;
    std::unordered_map<Pixel, png_byte> index;
    const bool indexed = Palette(surface, colours, index);
    std::vector<png_color> palette;
    for (const Pixel p : colours)
        palette.push_back({static_cast<png_byte>(p >> 16), static_cast<png_byte>(p >> 8),
                           static_cast<png_byte>(p)});

    std::string bytes;
    Encode(surface, indexed ? &palette : nullptr, index, bytes, name);
    return bytes;
}

}  // namespace picture
