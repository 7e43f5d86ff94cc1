// A chart written to a file as it is shown: a PNG picture of its pixels, or, for reports, an
// SVG drawing or a PDF page of its lines, bars and text, which stay sharp at any size.
#pragma once

#include <string>

class QGraphicsView;

namespace charts {

enum class ChartFormat { Png, Svg, Pdf };

/// A save dialog's filters for a chart, PNG first.
inline constexpr const char* kChartFilters =
    "PNG pictures (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)";

/// A drawing's width on paper: a page's text width (A4 less 25 mm margins). Its height keeps
/// the chart's proportions: 100 mm for the command line's 800 x 500 chart.
inline constexpr double kDrawingWidthMm = 160;

/// The format of a file: its name's suffix (.png, .svg, .pdf in any case) when it has one of
/// them, else the format of the filter chosen (one of kChartFilters; PNG for any other).
ChartFormat FormatOf(const std::string& path, const std::string& filter);

/// The chart a view shows, as it shows it (its viewport's scene), kDrawingWidthMm wide: an SVG
/// drawing whose size and viewBox are in millimetres, or a PDF of one page that size.
std::string SvgOf(QGraphicsView& view);
std::string PdfOf(QGraphicsView& view);

/// Writes the chart a view shows to `path` in `format`, whole or not at all (as
/// platform::OutputFile writes); a failure raises a core::SystemError.
void SaveChart(const std::string& path, ChartFormat format, QGraphicsView& view);

}  // namespace charts
