// The figure as a one-page PDF 1.4 file: the page the figure's size, the content stream in
// millimetres through one scale and compressed (Flate, zlib's best level), Helvetica for the
// texts.
#include <zlib.h>

#include <cstdio>
#include <new>

#include "picture/figure.h"

namespace picture {

namespace {

// Three decimals are a thousandth of a millimetre here, and the fixed form keeps exponents, which
// PDF numbers do not allow, out of the stream.
std::string N(double v) {
    return Fixed(v, 3);
}

// PDF colour components run from 0 to 1, so 255 becomes 1.000 and 128 becomes 0.502.
std::string Rgb(Colour c) {
    return Fixed(c.r / 255.0, 3) + ' ' + Fixed(c.g / 255.0, 3) + ' ' + Fixed(c.b / 255.0, 3);
}

/// The content stream compressed: the same bytes for the same content, whoever writes it.
std::string Deflated(const std::string& content) {
    // `size` goes in as the buffer's capacity, zlib's worst case for this input, and comes back as
    // the length written, which the resize below cuts to.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    out.resize(size);
    return out;
}

/// A PDF string's text: its parentheses and backslashes escaped.
std::string Literal(const std::string& text) {
    // The result carries its own outer parentheses: a(b) becomes (a\(b\)).
    std::string out = "(";
    for (char ch : text) {
        if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + ')';
}

}  // namespace

std::string FigurePdf(const Figure& f) {
    // The page's y axis points up: y here is the figure's height less the figure's y.
    auto y = [&](double v) { return N(f.height - v); };
    // One millimetre is 72 / 25.4 = 2.834646 points. Only the scale is in the matrix; the y flip
    // is done on each coordinate, since a mirrored matrix would mirror the letters too. Caps and
    // joins are round for every layer.
    std::string c = "2.834646 0 0 2.834646 0 0 cm\n1 J 1 j\n";
    for (const Layer& layer : f.layers) {
        // `re` wants the lower left corner, so the bottom edge is flipped: in a figure 100 high, a
        // frame at y 10 and 20 high starts at 70 and reaches 90. The `q` here needs the `Q` after
        // the layer's texts, or the clip would hold for later layers.
        if (layer.clipped)
            c += "q " + N(f.frame.x) + ' ' + y(f.frame.y + f.frame.height) + ' ' +
                 N(f.frame.width) + ' ' + N(f.frame.height) + " re W n\n";
        for (const Box& b : layer.boxes)
            c += Rgb(b.fill) + " rg " + N(b.x) + ' ' + y(b.y + b.height) + ' ' + N(b.width) + ' ' +
                 N(b.height) + " re f\n";
        for (const Circle& e : layer.circles) {
            // Four Bezier quarters.
            const double k = 0.5522847498 * e.radius, r = e.radius;
            // Already flipped, so the curves below use N and not y. They run from the rightmost
            // point over the top, left and bottom; with radius 10 the control points lie 5.523
            // from each quarter's ends.
            const double x0 = e.centre.x, y0 = f.height - e.centre.y;
            c += Rgb(e.colour) + " RG " + N(e.width) + " w\n";
            c += N(x0 + r) + ' ' + N(y0) + " m\n";
            c += N(x0 + r) + ' ' + N(y0 + k) + ' ' + N(x0 + k) + ' ' + N(y0 + r) + ' ' + N(x0) +
                 ' ' + N(y0 + r) + " c\n";
            c += N(x0 - k) + ' ' + N(y0 + r) + ' ' + N(x0 - r) + ' ' + N(y0 + k) + ' ' + N(x0 - r) +
                 ' ' + N(y0) + " c\n";
            c += N(x0 - r) + ' ' + N(y0 - k) + ' ' + N(x0 - k) + ' ' + N(y0 - r) + ' ' + N(x0) +
                 ' ' + N(y0 - r) + " c\n";
            c += N(x0 + k) + ' ' + N(y0 - r) + ' ' + N(x0 + r) + ' ' + N(y0 - k) + ' ' + N(x0 + r) +
                 ' ' + N(y0) + " c\nh S\n";
        }
        for (const Stroke& s : layer.strokes) {
            if (s.points.empty()) continue;
            c += Rgb(s.colour) + " RG " + N(s.width) + " w\n";
            for (std::size_t i = 0; i < s.points.size(); ++i) {
                c += N(s.points[i].x);
                c += ' ';
                c += y(s.points[i].y);
                c += i == 0 ? " m\n" : " l\n";
            }
            c += "S\n";
        }
        // Black is set again for each text because a box's fill colour would otherwise carry over.
        for (const Text& t : layer.texts)
            c += "0 0 0 rg BT /F1 " + N(t.size) + " Tf " + N(t.at.x) + ' ' + y(t.at.y) + " Td " +
                 Literal(t.text) + " Tj ET\n";
        if (layer.clipped) c += "Q\n";
    }

    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    // An object's number is its place in the order of calls, and the references such as "4 0 R"
    // are written by hand, so adding or moving a call means renumbering them.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string width = Fixed(f.width * 72 / 25.4, 3),
                      height = Fixed(f.height * 72 / 25.4, 3);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' + height +
           "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    const std::string packed = Deflated(c);
    // The length counts the packed bytes alone, not the line break before endstream.
    object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
           packed + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object("<< /Title " + Literal(f.title) + " /Producer (valtrune) >>");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t at : offsets) {
        char line[24];
        // A cross-reference entry must be exactly 20 bytes, the space before the line break
        // included.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    // The size counts the free entry 0 too: six objects give 7.
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace picture
