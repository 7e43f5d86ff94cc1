// The program's icon from the pixels drawn at build time.
#include "forms/icon.h"

#include <QImage>
#include <QPixmap>

#include "forms/icon_pixels.h"

QIcon ProgramIcon() {
    QIcon icon;
    for (int i = 0; i < iconpixels::kImageCount; ++i) {
        const iconpixels::Image& image = iconpixels::kImages[i];
        // The QImage only borrows the table's pixels, in rows of size * 4 bytes (64 for the
        // 16-pixel drawing); the icon gets the pixmap converted from it.
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(image.pixels),
                                                 image.size, image.size, image.size * 4,
                                                 QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}
