// The figure as an SVG 1.1 document: one group per layer, the viewBox in millimetres.
#include <cstdio>

#include "picture/figure.h"

namespace picture {

namespace {

// Builds the whole drawing as one string, from the XML header through the title and a clip path to
// one group for each layer. Lengths go through one formatter and colours through another, and the
// title and text labels are escaped on the way in. SVG paints in document order, so a later layer
// covers an earlier one, and within a layer texts lie over strokes, strokes over circles and
// circles over boxes.
std::string Mm(double v) {
    return Fixed(v, 3);
}

// Masking with 255 holds each channel to two digits, so the hash, six digits and the closing null
// fill the eight bytes exactly; 255, 128, 0 gives #ff8000.
std::string Hex(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r & 255, c.g & 255, c.b & 255);
    return text;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

}  // namespace

std::string FigureSvg(const Figure& f) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox repeats the width and height without their unit, which makes one user unit one
    // millimetre.
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Mm(f.width) +
         "mm\" height=\"" + Mm(f.height) + "mm\" viewBox=\"0 0 " + Mm(f.width) + ' ' +
         Mm(f.height) + "\">\n";
    s += "<title>" + Escaped(f.title) + "</title>\n";
    s += "<defs><clipPath id=\"frame\"><rect x=\"" + Mm(f.frame.x) + "\" y=\"" + Mm(f.frame.y) +
         "\" width=\"" + Mm(f.frame.width) + "\" height=\"" + Mm(f.frame.height) +
         "\"/></clipPath></defs>\n";
    for (const Layer& layer : f.layers) {
        // Circles and strokes inherit the group's empty fill and stay outlines; boxes and texts
        // set a fill of their own.
        s += "<g id=\"" + layer.id + "\"" +
             (layer.clipped ? " clip-path=\"url(#frame)\"" : std::string()) +
             " fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        for (const Box& b : layer.boxes)
            s += "<rect x=\"" + Mm(b.x) + "\" y=\"" + Mm(b.y) + "\" width=\"" + Mm(b.width) +
                 "\" height=\"" + Mm(b.height) + "\" fill=\"" + Hex(b.fill) + "\"/>\n";
        for (const Circle& c : layer.circles)
            s += "<circle cx=\"" + Mm(c.centre.x) + "\" cy=\"" + Mm(c.centre.y) + "\" r=\"" +
                 Mm(c.radius) + "\" stroke=\"" + Hex(c.colour) + "\" stroke-width=\"" +
                 Mm(c.width) + "\"/>\n";
        for (const Stroke& t : layer.strokes) {
            // Only a stroke of exactly two points becomes a line; other counts go out as a
            // polyline.
            if (t.points.size() == 2) {
                s += "<line x1=\"" + Mm(t.points[0].x) + "\" y1=\"" + Mm(t.points[0].y) +
                     "\" x2=\"" + Mm(t.points[1].x) + "\" y2=\"" + Mm(t.points[1].y) +
                     "\" stroke=\"" + Hex(t.colour) + "\" stroke-width=\"" + Mm(t.width) + "\"/>\n";
                continue;
            }
            s += "<polyline stroke=\"" + Hex(t.colour) + "\" stroke-width=\"" + Mm(t.width) +
                 "\" points=\"";
            for (std::size_t i = 0; i < t.points.size(); ++i) {
                // The space goes before each point but the first, giving x0,y0 x1,y1 with nothing
                // trailing.
                if (i > 0) s += ' ';
                s += Mm(t.points[i].x);
                s += ',';
                s += Mm(t.points[i].y);
            }
            s += "\"/>\n";
        }
        for (const Text& t : layer.texts)
            s += "<text x=\"" + Mm(t.at.x) + "\" y=\"" + Mm(t.at.y) +
                 "\" fill=\"#000000\" stroke=\"none\" font-family=\"Helvetica, Arial, "
                 "sans-serif\" font-size=\"" +
                 Mm(t.size) + "\">" + Escaped(t.text) + "</text>\n";
        s += "</g>\n";
    }
    return s + "</svg>\n";
}

}  // namespace picture
