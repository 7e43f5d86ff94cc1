// The floor of a program that writes a picture without Qt: it links libpng alone, fills a
// 540 x 359 picture of one colour and writes it as an indexed PNG file, as the batch run's
// picture is written.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    constexpr int kWidth = 540, kHeight = 359;
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_color grey{239, 239, 239};
    png_set_PLTE(png, info, &grey, 1);
    png_write_info(png, info);
    std::vector<png_byte> row(kWidth, 0);
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : 1;
}
