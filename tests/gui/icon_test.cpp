// The program's icon: the pixels drawn at build time are the installed svg as Qt's svg icon
// engine draws it, at every size the window icon is made of and in the order the windows
// hand them to the window system.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

#include "forms/icon.h"

namespace {

QImage Pixels(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TEST(ProgramIcon, IsTheSvgAsQtsSvgEngineDrawsIt) {
    const QIcon svg(QStringLiteral(VALTRUNE_ICON_SVG));
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = {{16, 16}, {32, 32}, {64, 64}, {128, 128}};
    ASSERT_EQ(icon.availableSizes(), sizes);
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        const QImage expected = Pixels(svg, size);
        ASSERT_EQ(expected.size(), size) << "Qt's svg icon engine is missing";
        EXPECT_EQ(Pixels(icon, size), expected);
    }
}
