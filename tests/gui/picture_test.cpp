// The bare surface's PNG file against the one Qt's writer makes of the same pixels, and the
// window's image over the surface's memory.
#include <QTemporaryDir>

#include <string>
#include <utility>

#include "core/core.h"
#include "gui_fixture.h"
#include "params/params.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "platform/canvas.h"
#include "platform/files.h"

namespace {

/// The bytes Qt's writer gives a picture, as the batch run saved pictures before it had a PNG
/// writer of its own (without an application, at Qt's resolution of 100 pixels an inch); ""
/// when it cannot encode it.
std::string QtPngBytes(const picture::Surface& surface) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("qt.png").toStdString();
    try {
        QImage image = platform::ImageOf(surface);
        image.setDotsPerMeterX(3937);
        image.setDotsPerMeterY(3937);
        platform::SavePicture(path, image);
    } catch (const core::SystemError&) {
        return "";
    }
    return platform::ReadText(path, 1 << 26);
}

picture::Surface Electrodes(const char* pairs, const char* endRadius, std::int32_t zoom) {
    params::Texts texts = params::DefaultTexts('.');
    texts[params::RowOfKey("plate_pairs")] = pairs;
    texts[params::RowOfKey("collectors_end_radius_mm")] = endRadius;
    params::Accept(texts, '.');
    return ElectrodePicture({StoredFrame().width, StoredFrame().height, zoom});
}

/// A surface of `colours` different colours, one a pixel from the top left, the rest grey.
picture::Surface Colours(int colours) {
    picture::Surface s;
    s.Resize(40, 30, picture::Rgb(239, 239, 239));
    for (int i = 0; i + 1 < colours; ++i)
        s.SetPixel(i % 40, i / 40, picture::Rgb(i & 0xff, (i >> 8) * 40, 7));
    return s;
}

TEST(PngTest, BytesAreQtWritersBytes) {
    const std::int32_t stored = StoredFrame().zoom;
    const struct {
        const char* name;
        picture::Surface surface;
    } cases[] = {
        {"the default setup", Electrodes("10", "48", stored)},
        {"a thousand plate pairs", Electrodes("1000", "48", stored)},
        {"zoomed far in, lines clipped at the frame", Electrodes("10", "48", 1000000)},
        {"plates reaching far off the frame", Electrodes("7", "4800", stored)},
        {"256 colours, still indexed", Colours(256)},
        {"257 colours, RGB", Colours(257)},
        {"runs of every length from 1 to 6, at every offset, across the rows",
         [] {
             picture::Surface s;
             s.Resize(23, 7, picture::Rgb(239, 239, 239));
             int x = 0, colour = 0;
             for (int run = 1; x < 23 * 7; run = run % 6 + 1, ++colour)
                 for (int i = 0; i < run && x < 23 * 7; ++i, ++x)
                     s.SetPixel(x % 23, x / 23, picture::Rgb(colour % 3 * 100, 0, 0));
             return s;
         }()},
        {"a row of one pixel",
         [] {
             picture::Surface s;
             s.Resize(1, 1, picture::Rgb(1, 2, 3));
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string qt = QtPngBytes(c.surface);
        ASSERT_FALSE(qt.empty());
        EXPECT_TRUE(picture::PngBytes(c.surface, "x.png") == qt);
    }
}

TEST(PngTest, AnEmptySurfaceCannotBeEncoded) {
    picture::Surface empty;
    EXPECT_EQ(QtPngBytes(empty), "");
    try {
        picture::PngBytes(empty, "x.png");
        ADD_FAILURE() << "no error";
    } catch (const core::SystemError& e) {
        EXPECT_STREQ(e.what(), "Cannot write \"x.png\": the picture cannot be encoded");
    }
}

// A resize keeps the old pixels where they fit and gives every other pixel the new fill: the
// rest of each kept row as well as the rows below.
TEST(SurfaceTest, ResizeKeepsWhatFitsAndFillsTheRest) {
    const picture::Pixel oldFill = picture::Rgb(1, 2, 3), newFill = picture::Rgb(4, 5, 6);
    const struct {
        int width, height;
    } sizes[] = {{9, 7}, {3, 7}, {9, 2}, {2, 2}, {5, 4}, {13, 1}, {1, 13}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        picture::Surface s;
        s.Resize(5, 4, oldFill);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                s.SetPixel(x, y, picture::Rgb(x, y, 9));
        s.Resize(size.width, size.height, newFill);
        ASSERT_EQ(s.Width(), size.width);
        ASSERT_EQ(s.Height(), size.height);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(s.At(x, y), x < 5 && y < 4 ? picture::Rgb(x, y, 9) : newFill)
                    << x << ", " << y;
        s.Erase(oldFill);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(s.At(x, y), oldFill) << "erased " << x << ", " << y;
    }
}

// The run's pixels in black on the picture, wherever the mask and the picture overlap: a mask
// row of more than 64 pixels has words that span two rows.
TEST(SurfaceTest, PixelsOfTheMaskInBlack) {
    const picture::Pixel grey = picture::Rgb(239, 239, 239), black = picture::Rgb(0, 0, 0);
    parts::PixelMask mask(70, 5);
    const std::pair<int, int> set[] = {{0, 0},  {63, 0}, {64, 0}, {69, 0}, {0, 1},
                                       {57, 1}, {58, 1}, {49, 3}, {50, 3}, {10, 4}};
    for (const auto& [x, y] : set)
        mask.Set(x, y);
    picture::Surface picture;
    picture.Resize(60, 4, grey);
    const picture::Surface drawn = WithPixels(picture, mask);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool isSet = mask.Get(x, y);
            ASSERT_EQ(drawn.At(x, y), isSet ? black : grey) << x << ", " << y;
        }
}

// The window paints the surface's own memory: what is drawn shows without a copy, and a
// copy taken before stays what it was.
TEST(CanvasViewTest, TheViewIsTheSurfacesMemory) {
    platform::Canvas canvas;
    canvas.Resize(QSize(20, 10), Qt::white);
    const QImage before = canvas.Image();
    canvas.SetPixel(3, 4, Qt::black);
    EXPECT_EQ(canvas.View().constBits(), reinterpret_cast<const uchar*>(canvas.Pixels().Row(0)));
    EXPECT_EQ(canvas.View().pixel(3, 4), qRgb(0, 0, 0));
    EXPECT_EQ(before.pixel(3, 4), qRgb(255, 255, 255));
    canvas.Resize(QSize(30, 12), Qt::red);
    EXPECT_EQ(canvas.View().size(), QSize(30, 12));
    EXPECT_EQ(canvas.View().pixel(3, 4), qRgb(0, 0, 0)) << "kept through the resize";
    EXPECT_EQ(canvas.View().pixel(25, 11), qRgb(255, 0, 0));
}

// A window shrunk to no width or no height keeps nothing of what it showed, and grows back to
// its fill colour (the sanitizer build checks the copy of no row at all).
TEST(SurfaceTest, ResizesThroughNoWidthOrHeight) {
    for (const QSize empty : {QSize(0, 10), QSize(10, 0), QSize(0, 0)}) {
        platform::Canvas canvas;
        canvas.Resize(QSize(20, 10), Qt::white);
        canvas.SetPixel(1, 1, Qt::black);
        canvas.Resize(empty, Qt::white);
        EXPECT_EQ(QSize(canvas.Pixels().Width(), canvas.Pixels().Height()), empty);
        canvas.Resize(QSize(5, 5), Qt::red);
        EXPECT_EQ(canvas.View().pixel(1, 1), qRgb(255, 0, 0))
            << empty.width() << " x " << empty.height();
    }
}

}  // namespace
