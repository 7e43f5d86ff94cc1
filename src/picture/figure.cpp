// The figure of a run: its layout, the electrodes, the paths clipped to the frame, the colour
// scale or the legend, the scale bar and the caption.
#include "picture/figure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "engine/integrator.h"
#include "numtext/numtext.h"
#include "params/params.h"

namespace picture {

bool ColourByOf(const std::string& word, ColourBy& out) {
    if (word == "energy") return out = ColourBy::Energy, true;
    if (word == "fate") return out = ColourBy::Fate, true;
    return false;
}

std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) v = 0;
    char text[400];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    std::string s(text, ec == std::errc() ? end : text);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

namespace {

// The layout, in mm.
constexpr double kMargin = 4;
constexpr double kPanel = 40;    // the colour scale's or the legend's width, right of the frame
constexpr double kBarStrip = 8;  // the scale bar's strip below the frame
constexpr double kCaptionLine = 4.5;  // a caption line's height
constexpr double kPathWidth = 0.2, kElectrodeWidth = 0.3;
constexpr int kScaleSteps = 64;  // the colour scale's bands

constexpr Colour kRed{255, 0, 0}, kBlack{0, 0, 0}, kBlue{0, 0, 255}, kGrey{128, 128, 128};

/// The colours of the fates, in the legend's order: landed on a collector, on a deflector,
/// stopped, given up, error.
constexpr std::array<Colour, 5> kFateColours = {Colour{0, 150, 0}, Colour{230, 120, 0},
                                                Colour{110, 110, 110}, Colour{150, 0, 170},
                                                Colour{220, 0, 0}};
constexpr std::array<const char*, 5> kFateNames = {"landed on a collector", "landed on a deflector",
                                                   "stopped", "given up", "error"};

int FateOf(const parts::Path& p) {
    switch (p.fate) {
        case engine::Fate::Landed:
            return p.line % 2 == 0 ? 0 : 1;
        case engine::Fate::Stopped:
            return 2;
        case engine::Fate::GivenUp:
            return 3;
        case engine::Fate::Error:
            return 4;
    }
    return 4;
}

/// A colour scale from dark blue through green to yellow, t in 0 ... 1.
Colour ScaleColour(double t) {
    static constexpr std::array<Colour, 5> stops = {Colour{68, 1, 84}, Colour{59, 82, 139},
                                                    Colour{33, 145, 140}, Colour{94, 201, 98},
                                                    Colour{253, 231, 37}};
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    const double at = t * (stops.size() - 1);
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(at), stops.size() - 2);
    const double f = at - static_cast<double>(i);
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
            mix(stops[i].b, stops[i + 1].b)};
}

/// The text of a setup's row by its key.
const std::string& TextOf(const parts::Setup& setup, const char* key) {
    return setup.texts[params::RowOfKey(key)];
}
double RealOf(const parts::Setup& setup, const char* key) {
    return static_cast<double>(numtext::TextToReal(TextOf(setup, key), '.'));
}

/// The part of the segment a-b inside the box [x0, x1] x [y0, y1] (Liang and Barsky); false
/// when none is.
bool ClipSegment(Point& a, Point& b, double x0, double y0, double x1, double y1) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    const Point from = a;
    if (t1 < 1) b = {from.x + t1 * dx, from.y + t1 * dy};
    if (t0 > 0) a = {from.x + t0 * dx, from.y + t0 * dy};
    return true;
}

/// A nice length for a scale bar about a fifth of `width`: 1, 2 or 5 times a power of ten.
double BarLength(double width) {
    const double goal = width / 5;
    double unit = std::pow(10.0, std::floor(std::log10(goal)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * unit <= goal) return m * unit;
    return unit;
}

/// A length in mm as the scale bar says it.
std::string LengthText(double mm) {
    if (mm >= 1) return Fixed(mm, 0) + " mm";
    int decimals = 0;
    for (double v = mm; v < 1 && decimals < 6; v *= 10)
        ++decimals;
    return Fixed(mm, decimals) + " mm";
}

}  // namespace

Figure MakeFigure(const parts::Setup& setup, parts::Frame frame, const parts::Paths& paths,
                  ColourBy colourBy) {
    Figure f;
    const double pixel = 1000.0 / frame.zoom;  // mm
    const double w = frame.width * pixel, h = frame.height * pixel;
    f.frame = {{255, 255, 255}, kMargin, kMargin, w, h};
    // The plot origin, where the run plots it: the frame's middle pixel.
    const Point origin{kMargin + (frame.width / 2) * pixel, kMargin + (frame.height / 2) * pixel};
    auto at = [&](double xMetres, double yMetres) {
        return Point{origin.x + xMetres * 1000, origin.y - yMetres * 1000};
    };

    Layer background{"background", false, {}, {}, {}, {}};
    Layer electrodes{"electrodes", true, {}, {}, {}, {}};
    Layer pathLayer{"paths", true, {}, {}, {}, {}};
    Layer key{colourBy == ColourBy::Energy ? "colour-scale" : "legend", false, {}, {}, {}, {}};
    Layer bar{"scale-bar", false, {}, {}, {}, {}};
    Layer caption{"caption", false, {}, {}, {}, {}};

    // The electrodes, as the window draws them.
    const double emitter = RealOf(setup, "emitter_radius_mm");
    const double accelerator = RealOf(setup, "accelerator_radius_mm");
    const double start = RealOf(setup, "collectors_start_radius_mm");
    const double end = RealOf(setup, "collectors_end_radius_mm");
    const std::int32_t n = numtext::TextToInt(TextOf(setup, "plate_pairs"));
    electrodes.circles.push_back({kRed, kElectrodeWidth, origin, std::fabs(emitter)});
    electrodes.circles.push_back({kBlack, kElectrodeWidth, origin, std::fabs(accelerator)});
    // A plate whose ends are written as the last one's adds nothing: it is left out.
    auto plates = [&](Colour colour, bool deflectors) {
        std::string last;
        for (std::int32_t i = 0; i < n; ++i) {
            const double angle = deflectors ? (i * 2 * std::numbers::pi) / n + std::numbers::pi / n
                                            : (std::numbers::pi / n) * i * 2;
            const double c = std::cos(angle), s = std::sin(angle);
            const Point a{origin.x + c * start, origin.y - s * start};
            const Point b{origin.x + c * end, origin.y - s * end};
            const std::string ends = Fixed(a.x, 3) + Fixed(a.y, 3) + Fixed(b.x, 3) + Fixed(b.y, 3);
            if (ends == last) continue;
            last = ends;
            electrodes.strokes.push_back({colour, kElectrodeWidth, {a, b}});
        }
    };
    plates(kBlack, false);
    plates(kBlue, true);

    // The paths, each clipped to the frame and a little around it.
    double least = 0, most = 0;
    for (std::size_t i = 0; i < paths.paths.size(); ++i) {
        const double e = paths.paths[i].energy;
        if (i == 0 || e < least) least = e;
        if (i == 0 || e > most) most = e;
    }
    const double x0 = kMargin - 1, y0 = kMargin - 1, x1 = kMargin + w + 1, y1 = kMargin + h + 1;
    std::array<std::int64_t, 5> fates{};
    for (const parts::Path& p : paths.paths) {
        ++fates[FateOf(p)];
        const Colour colour =
            colourBy == ColourBy::Fate
                ? kFateColours[FateOf(p)]
                : ScaleColour(most > least ? (p.energy - least) / (most - least) : 0.5);
        Stroke piece{colour, kPathWidth, {}};
        auto flush = [&] {
            if (!piece.points.empty()) pathLayer.strokes.push_back(piece);
            piece.points.clear();
        };
        if (p.points.size() == 1) {
            Point a = at(p.points[0].x, p.points[0].y), b = a;
            if (ClipSegment(a, b, x0, y0, x1, y1)) piece.points = {a, b};
        }
        for (std::size_t k = 1; k < p.points.size(); ++k) {
            Point a = at(p.points[k - 1].x, p.points[k - 1].y),
                  b = at(p.points[k].x, p.points[k].y);
            const Point wholeB = b;
            if (!ClipSegment(a, b, x0, y0, x1, y1)) {
                flush();
                continue;
            }
            if (piece.points.empty()) piece.points.push_back(a);
            piece.points.push_back(b);
            if (b.x != wholeB.x || b.y != wholeB.y) flush();  // it leaves the box here
        }
        flush();
    }

    // The colour scale or the legend, right of the frame.
    const double px = kMargin + w + kMargin;
    if (colourBy == ColourBy::Energy) {
        const double barHeight = std::min(h - 10, 80.0);
        const double top = kMargin + 8;
        key.texts.push_back({{px, kMargin + 3}, 3, "final energy [eV]"});
        for (int i = 0; i < kScaleSteps; ++i) {
            const double t = 1 - (i + 0.5) / kScaleSteps;
            key.boxes.push_back({ScaleColour(t), px, top + barHeight * i / kScaleSteps, 6,
                                 barHeight / kScaleSteps + 0.01});
        }
        const double high = paths.paths.empty() ? 0 : most, low = paths.paths.empty() ? 0 : least;
        for (int i = 0; i <= 2; ++i) {
            const double y = top + barHeight * i / 2;
            key.strokes.push_back({kBlack, 0.2, {{px + 6, y}, {px + 7.5, y}}});
            key.texts.push_back({{px + 8.5, y + 1}, 2.8, Fixed(high - (high - low) * i / 2, 2)});
        }
    } else {
        key.texts.push_back({{px, kMargin + 3}, 3, "how the flight ended"});
        for (std::size_t i = 0; i < kFateColours.size(); ++i) {
            const double y = kMargin + 9 + 5.0 * static_cast<double>(i);
            key.strokes.push_back({kFateColours[i], 0.8, {{px, y - 1}, {px + 5, y - 1}}});
            key.texts.push_back(
                {{px + 6.5, y},
                 2.6,
                 std::string(kFateNames[i]) + " (" + std::to_string(fates[i]) + ")"});
        }
    }

    // The scale bar below the frame, left.
    const double length = BarLength(w);
    const double by = kMargin + h + 5;
    bar.strokes.push_back({kBlack, 0.4, {{kMargin, by}, {kMargin + length, by}}});
    bar.strokes.push_back({kBlack, 0.3, {{kMargin, by - 1.2}, {kMargin, by + 1.2}}});
    bar.strokes.push_back(
        {kBlack, 0.3, {{kMargin + length, by - 1.2}, {kMargin + length, by + 1.2}}});
    bar.texts.push_back({{kMargin + length + 2, by + 1}, 3, LengthText(length)});

    // The caption: the setup's key values, on two lines.
    const std::int64_t electrons = parts::ElectronsOf(setup);
    const std::string first = "acceleration " + TextOf(setup, "acceleration_voltage_v") +
                              " V, deflection " + TextOf(setup, "deflection_voltage_v") +
                              " V; emitter " + TextOf(setup, "emitter_radius_mm") +
                              " mm, accelerator " + TextOf(setup, "accelerator_radius_mm") +
                              " mm, plates " + TextOf(setup, "collectors_start_radius_mm") +
                              " ... " + TextOf(setup, "collectors_end_radius_mm") + " mm, " +
                              std::to_string(n) + " plate pairs";
    const std::string second =
        std::to_string(electrons) + " electrons at " + TextOf(setup, "emission_energy_ev") +
        " eV (" + std::to_string(paths.paths.size()) +
        (paths.paths.size() == 1 ? " path drawn), time step " : " paths drawn), time step ") +
        TextOf(setup, "time_step_ns") + " ns, " + engine::IntegratorName(setup.integrator) +
        " integrator; " +
        (colourBy == ColourBy::Energy ? "coloured by final energy" : "coloured by fate");
    f.width = px + kPanel;
    f.height = kMargin + h + kBarStrip + 2 * kCaptionLine + kMargin / 2;
    // About half the size in width per character: the longer line fits the figure's width.
    const std::size_t longest = std::max(first.size(), second.size());
    const double size =
        std::min(3.0, (f.width - 2 * kMargin) / (0.55 * static_cast<double>(longest)));
    caption.texts.push_back({{kMargin, kMargin + h + kBarStrip + kCaptionLine - 1}, size, first});
    caption.texts.push_back(
        {{kMargin, kMargin + h + kBarStrip + 2 * kCaptionLine - 1}, size, second});

    background.boxes.push_back({{255, 255, 255}, 0, 0, f.width, f.height});
    background.strokes.push_back({kGrey,
                                  0.2,
                                  {{kMargin, kMargin},
                                   {kMargin + w, kMargin},
                                   {kMargin + w, kMargin + h},
                                   {kMargin, kMargin + h},
                                   {kMargin, kMargin}}});
    f.title = "valtrune: the paths of " + std::to_string(paths.paths.size()) + " electrons";
    f.layers = {std::move(background), std::move(electrodes), std::move(pathLayer),
                std::move(key),        std::move(bar),        std::move(caption)};
    return f;
}

}  // namespace picture
