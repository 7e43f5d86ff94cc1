// The window's surface: the bare surface, and an image over its memory.
#include "platform/canvas.h"

#include <algorithm>

namespace platform {

namespace {

// Keeps a surface and a Qt image that shares its memory, so what is drawn on the surface shows in
// the image without a copy. A resize has to renew both together, while ImageOf gives an image with
// pixels of its own.
QImage Wrap(picture::Surface& surface) {
    if (surface.Data() == nullptr) return QImage();
    return QImage(reinterpret_cast<uchar*>(surface.Data()), surface.Width(), surface.Height(),
                  static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_RGB32);
}

}  // namespace

void Canvas::Resize(QSize size, QColor fill) {
    // A negative width or height becomes 0: (-5, 20) turns into (0, 20).
    const QSize next = size.expandedTo(QSize(0, 0));
    if (next.width() == surface_.Width() && next.height() == surface_.Height()) return;
    // The old view points into memory that the resize may replace, so it is dropped first and made
    // anew afterwards.
    view_ = QImage();
    surface_.Resize(next.width(), next.height(), fill.rgb());
    view_ = Wrap(surface_);
}

void Canvas::FillRect(const QRect& rect, QColor colour) {
    const QRect r = rect & QRect(0, 0, surface_.Width(), surface_.Height());
    if (r.isEmpty()) return;
    surface_.FillRect({r.x(), r.y(), r.width(), r.height()}, colour.rgb());
}

QRect Canvas::TakeDirty() {
    const picture::Area a = surface_.TakeDirty();
    return a.Empty() ? QRect() : QRect(a.x, a.y, a.width, a.height);
}

QImage ImageOf(const picture::Surface& surface) {
    QImage image(surface.Width(), surface.Height(), QImage::Format_RGB32);
    for (int y = 0; y < surface.Height(); ++y)
        std::copy_n(surface.Row(y), surface.Width(), reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

}  // namespace platform
