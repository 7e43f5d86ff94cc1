// Charts to files: pixels through Qt's PNG writer, vectors through Qt's SVG generator and PDF
// writer, each painting the view's scene as the view paints it.
#include "charts/chart_file.h"

#include <QBuffer>
#include <QGraphicsView>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

#include "core/core.h"
#include "platform/files.h"

namespace charts {

namespace {

/// A name's suffix in lower case, "" when its file name has none.
std::string SuffixOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string suffix = name.substr(dot + 1);
    for (char& ch : suffix)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return suffix;
}

/// The drawing's size on paper: kDrawingWidthMm wide, as high as the view's proportions make
/// it (to a tenth of a millimetre).
QSizeF PaperOf(const QGraphicsView& view) {
    const QSize pixels = view.viewport()->size();
    const double height =
        pixels.width() > 0
            ? std::round(kDrawingWidthMm * pixels.height() / pixels.width() * 10) / 10
            : kDrawingWidthMm;
    return {kDrawingWidthMm, height};
}

/// Paints the view's viewport into `target` (in the painter's units). The view lays its text
/// out at its screen's resolution: a device painted at that resolution writes the same
/// sizes, so that the text fits the boxes and the axes it was measured for.
void Paint(QPainter& painter, QGraphicsView& view, const QRectF& target) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    view.render(&painter, target, view.viewport()->rect(), Qt::KeepAspectRatio);
}

[[noreturn]] void CannotDraw(const char* what) {
    throw core::SystemError(std::string("Cannot draw the chart as ") + what);
}

}  // namespace

ChartFormat FormatOf(const std::string& path, const std::string& filter) {
    const std::string suffix = SuffixOf(path);
    if (suffix == "png") return ChartFormat::Png;
    if (suffix == "svg") return ChartFormat::Svg;
    if (suffix == "pdf") return ChartFormat::Pdf;
    if (filter.find("*.svg") != std::string::npos) return ChartFormat::Svg;
    if (filter.find("*.pdf") != std::string::npos) return ChartFormat::Pdf;
    return ChartFormat::Png;
}

std::string SvgOf(QGraphicsView& view) {
    const QSizeF paper = PaperOf(view);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(view.logicalDpiY());
    svg.setViewBox(QRectF(QPointF(0, 0), paper));
    svg.setTitle(QStringLiteral("valtrune chart"));
    svg.setDescription(QStringLiteral("drawn by valtrune"));
    {
        QPainter painter;
        if (!painter.begin(&svg)) CannotDraw("SVG");
        Paint(painter, view, QRectF(QPointF(0, 0), paper));
        painter.end();
    }
    // The generator gives the size in millimetres only of a size in whole pixels: the root
    // element gets the drawing's own.
    std::string text = bytes.toStdString();
    const auto root = text.find("<svg");
    if (root == std::string::npos) CannotDraw("SVG");
    text.insert(root + 4, " width=\"" + QString::number(paper.width()).toStdString() +
                              "mm\" height=\"" + QString::number(paper.height()).toStdString() +
                              "mm\"");
    return text;
}

std::string PdfOf(QGraphicsView& view) {
    const QSizeF paper = PaperOf(view);
    const int dpi = view.logicalDpiY();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dpi);
        pdf.setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("valtrune chart"));
        pdf.setCreator(QStringLiteral("valtrune"));
        QPainter painter;
        if (!painter.begin(&pdf)) CannotDraw("PDF");
        // A PDF page is whole points: the chart fills it, in its own proportions.
        const QRectF page = pdf.pageLayout().fullRectPoints();
        Paint(painter, view, QRectF(0, 0, page.width() * dpi / 72.0, page.height() * dpi / 72.0));
        if (!painter.end()) CannotDraw("PDF");
    }
    return bytes.toStdString();
}

void SaveChart(const std::string& path, ChartFormat format, QGraphicsView& view) {
    switch (format) {
        case ChartFormat::Png:
            platform::SavePicture(path, view.grab().toImage());
            return;
        case ChartFormat::Svg:
            platform::SaveText(path, SvgOf(view));
            return;
        case ChartFormat::Pdf:
            platform::SaveText(path, PdfOf(view));
            return;
    }
}

}  // namespace charts
