// A run's figure for a report: the electrodes and the electrons' paths in millimetres, each
// path coloured by its final energy (with the colour scale beside it) or by how its flight
// ended (with a legend), a scale bar and a caption with the setup. The figure is a list of
// shapes in millimetres, y down, which the SVG and the PDF writers put down as they are.
// Every number is written with a fixed number of decimals, so the bytes depend only on the
// setup, the frame and the paths. Plain C++, no Qt.
#pragma once

#include <string>
#include <vector>

#include "files/part.h"

namespace picture {

/// What a path's colour tells: --colour-by energy or fate.
enum class ColourBy { Energy, Fate };
/// Reads "energy" or "fate"; false for another word.
bool ColourByOf(const std::string& word, ColourBy& out);

struct Colour {
    int r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};
struct Point {
    double x = 0, y = 0;  ///< mm from the figure's top left corner, y down
};
/// A line through points, in a colour and a width (mm).
struct Stroke {
    Colour colour;
    double width = 0;
    std::vector<Point> points;
};
struct Circle {
    Colour colour;
    double width = 0;
    Point centre;
    double radius = 0;
};
/// A filled rectangle.
struct Box {
    Colour fill;
    double x = 0, y = 0, width = 0, height = 0;
};
/// A line of text starting at (x, y), its baseline there; size in mm. Plain ASCII.
struct Text {
    Point at;
    double size = 0;
    std::string text;
};
/// Shapes drawn together, in the order boxes, circles, strokes, texts; a clipped layer is
/// drawn inside the frame only.
struct Layer {
    std::string id;  ///< names the group in the SVG
    bool clipped = false;
    std::vector<Box> boxes;
    std::vector<Circle> circles;
    std::vector<Stroke> strokes;
    std::vector<Text> texts;
};
struct Figure {
    double width = 0, height = 0;  ///< mm, the whole figure
    Box frame;                     ///< the run's frame, where the electrodes and paths are
    std::string title;
    std::vector<Layer> layers;
};

/// The figure of a run of `setup` plotted on `frame` (its size and zoom: one pixel is
/// 1000 / zoom mm, the plot origin in its middle), with its kept paths. The setup's texts must
/// convert (a run's setup does). Paths are drawn where they cross the frame.
Figure MakeFigure(const parts::Setup& setup, parts::Frame frame, const parts::Paths& paths,
                  ColourBy colourBy);

/// The figure as an SVG 1.1 document, its viewBox in millimetres.
std::string FigureSvg(const Figure& figure);
/// The figure as a one-page PDF 1.4 file, its content stream uncompressed.
std::string FigurePdf(const Figure& figure);

/// `v` with `decimals` decimals (never "-0"), whatever the locale.
std::string Fixed(double v, int decimals);

}  // namespace picture
