// The charts as a reader meets them: round ticks and a tick at each value of a swept count,
// the drawing's colours for collectors and deflectors, a legend that tells the line styles
// apart, a tip that names the point under the cursor, and a saved chart that is the chart.
#include <QBarSet>
#include <QCategoryAxis>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/landing_chart.h"
#include "charts/sweep_chart.h"
#include "charts/ticks.h"
#include "engine/engine.h"
#include "params/params.h"
#include "picture/electrodes.h"
#include "picture/picture.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "studies/sweep.h"

namespace {

/// Whether `v` is 1, 2 or 5 times a power of ten.
bool IsRound(double v) {
    if (v <= 0) return false;
    const double m = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
    return std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 5) < 1e-9;
}

/// A case's result: `emitted` electrons, the counts on collectors (line 0) and deflectors
/// (line 1), and those of the collectors' within the ring.
parts::CaseResult Result(std::int64_t emitted, std::int64_t collectors, std::int64_t deflectors,
                         std::int64_t inRing) {
    parts::CaseResult r;
    r.ran = true;
    r.run.tally.plates = 10;
    r.run.tally.emitted = emitted;
    r.run.tally.lines[0].electrons = collectors;
    r.run.tally.lines[0].inRing = inRing;
    r.run.tally.lines[1].electrons = deflectors;
    return r;
}

parts::SweepAxis Axis(const char* key, std::vector<std::string> values) {
    return {key, params::RowOfKey(key), std::move(values)};
}

/// The labels of an axis of ticks, and where each is.
struct Labels {
    std::vector<std::string> texts;
    std::vector<double> at;
};
Labels LabelsOf(QCategoryAxis* axis) {
    Labels l;
    for (const QString& label : axis->categoriesLabels()) {
        l.texts.push_back(label.toStdString());
        l.at.push_back(axis->endValue(label));
    }
    return l;
}

QCategoryAxis* SweptAxisOf(const charts::SweepChart& chart) {
    const auto axes = chart.Chart()->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(axes.front());
}

TEST(Ticks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        const char* name;
        double span;
        int ticks;
        double least, step;
    };
    const Case cases[] = {
        {"a span of ten in five", 10, 5, 0, 2},        {"a share in five", 100, 5, 0, 20},
        {"just above a round step", 2561, 5, 0, 1000}, {"a round span", 10240, 5, 0, 5000},
        {"a small span", 0.03, 10, 0, 0.005},          {"thirds of a unit", 1, 3, 0, 0.5},
        {"a whole step at least", 3, 10, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(charts::NiceStep(c.span, c.ticks, c.least), c.step);
    }
    for (double v : {3.0, 7.0, 11.0, 2561.0, 10001.0, 0.3})
        EXPECT_TRUE(IsRound(charts::NiceCeiling(v))) << v;
    EXPECT_EQ(charts::NiceCeiling(2561), 5000);
    EXPECT_EQ(charts::NiceCeiling(20), 20);
    const auto ticks = charts::TicksBetween(-0.3, 0.25, 0.1);
    std::vector<std::string> labels;
    for (const charts::Tick& t : ticks)
        labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"}));
}

// The results chart's electrons scale: its top and its ticks are round, whole numbers, so no
// tick between two whole numbers is labelled as one of them.
TEST(LandingChartTest, TheElectronsScaleHasRoundWholeTicks) {
    for (std::int64_t most : {0, 3, 7, 11, 25, 2000, 2561, 10001, 123456}) {
        SCOPED_TRACE(most);
        charts::LandingChart chart;
        engine::Tally tally;
        tally.plates = 10;
        tally.lines[3].electrons = most;
        chart.Follow(tally);
        const auto axes = chart.Chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        const auto* y = qobject_cast<QValueAxis*>(axes.front());
        ASSERT_NE(y, nullptr);
        EXPECT_GE(y->max(), static_cast<double>(most));
        EXPECT_TRUE(IsRound(y->max())) << y->max();
        EXPECT_EQ(y->tickType(), QValueAxis::TicksDynamic);
        EXPECT_EQ(y->tickAnchor(), 0);
        EXPECT_TRUE(IsRound(y->tickInterval())) << y->tickInterval();
        EXPECT_GE(y->tickInterval(), 1);
        EXPECT_EQ(std::fmod(y->max(), y->tickInterval()), 0) << "a tick at the top";
        EXPECT_LE(y->max() / y->tickInterval(), 10);
    }
}

// The bars drawn are the tally's counts however many of them change between two looks: a few
// are written one by one, many as a new list.
TEST(LandingChartTest, TheBarsDrawnAreTheCountsHoweverManyChange) {
    charts::LandingChart chart;
    engine::Tally tally;
    tally.plates = 60;  // 120 lines, a bar each
    const auto sets = qobject_cast<QStackedBarSeries*>(chart.Chart()->series().front())->barSets();
    ASSERT_EQ(sets.size(), 2);
    struct Step {
        const char* name;
        int firstLine, lines;  ///< the lines that gain an electron
    };
    const Step steps[] = {
        {"none yet", 0, 0},     {"one collector", 4, 1},     {"a few lines", 10, 6},
        {"every line", 0, 120}, {"the last lines", 110, 10}, {"one deflector", 7, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (int line = step.firstLine; line < step.firstLine + step.lines; ++line)
            tally.lines[line].electrons += line + 1;
        chart.Follow(tally);
        ASSERT_EQ(chart.Bars(), 120);
        for (int bar = 0; bar < chart.Bars(); ++bar) {
            const std::int64_t count = tally.lines.count(bar) ? tally.lines.at(bar).electrons : 0;
            // A bar of a line stacks that line's count on the one set and nothing on the other.
            const QBarSet* on = sets[bar % 2];
            const QBarSet* off = sets[1 - bar % 2];
            ASSERT_EQ(on->at(bar), static_cast<qreal>(count)) << bar;
            ASSERT_EQ(off->at(bar), 0.0) << bar;
        }
    }
}

TEST(SweepChartTest, ASweptCountHasATickAtEachValueAndOthersRoundTicks) {
    struct Case {
        const char* name;
        parts::SweepAxis axis;
        std::vector<std::string> labels;
        std::vector<double> at;
    };
    const Case cases[] = {
        {"plate pairs 1, 4, 7, 10",
         Axis("plate_pairs", {"1", "4", "7", "10"}),
         {"1", "4", "7", "10"},
         {1, 4, 7, 10}},
        {"electrons in any order",
         Axis("electrons", {"300", "100", "1000"}),
         {"100", "300", "1000"},
         {100, 300, 1000}},
        {"plate pairs 1 ... 100: whole round steps",
         parts::SweepRange(params::RowOfKey("plate_pairs"), "1", "100", "100"),
         {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"},
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"plate pairs 1 ... 3 in 3",
         Axis("plate_pairs", {"1", "2", "3"}),
         {"1", "2", "3"},
         {1, 2, 3}},
        {"deflection voltage 0 ... 20",
         parts::SweepRange(params::RowOfKey("deflection_voltage_v"), "0", "20", "21"),
         {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"},
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {"emission energy 0.1 ... 0.4",
         parts::SweepRange(params::RowOfKey("emission_energy_ev"), "0.1", "0.4", "4"),
         {"0.10", "0.15", "0.20", "0.25", "0.30", "0.35", "0.40"},
         {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        charts::SweepChart chart({c.axis});
        QCategoryAxis* x = SweptAxisOf(chart);
        ASSERT_NE(x, nullptr) << "an axis of ticks at given values";
        const Labels l = LabelsOf(x);
        EXPECT_EQ(l.texts, c.labels);
        ASSERT_EQ(l.at.size(), c.at.size());
        for (std::size_t i = 0; i < c.at.size(); ++i)
            EXPECT_NEAR(l.at[i], c.at[i], 1e-9) << l.texts[i];
    }
}

// Collectors black and deflectors blue, in the results chart and the sweep chart alike: the
// colours of the drawing's plates (one pair: the collector to the right of the centre, the
// deflector to its left).
TEST(ChartColours, AreTheDrawingsColours) {
    engine::ResetState();
    params::Texts texts = params::DefaultTexts('.');
    texts[params::RowOfKey("plate_pairs")] = "1";
    params::Accept(texts, '.');
    const parts::Frame frame = StoredFrame();
    const QImage drawing = platform::ImageOf(ElectrodePicture(frame));
    const int cx = frame.width / 2, cy = frame.height / 2;
    const auto middle = static_cast<int>(std::lround(
        static_cast<double>(engine::collectorStart + engine::collectorEnd) / 2 * frame.zoom));
    const QColor collector = drawing.pixelColor(cx + middle, cy);
    const QColor deflector = drawing.pixelColor(cx - middle, cy);
    ASSERT_NE(collector, deflector);

    charts::LandingChart landing;
    const auto* bars = qobject_cast<QStackedBarSeries*>(landing.Chart()->series().front());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets().at(0)->color(), collector);
    EXPECT_EQ(bars->barSets().at(1)->color(), deflector);

    charts::SweepChart sweep({Axis("deflection_voltage_v", {"0", "5"})});
    const auto series = sweep.Chart()->series();
    ASSERT_GE(series.size(), 2);
    EXPECT_EQ(qobject_cast<QLineSeries*>(series.at(0))->pen().color(), collector);
    EXPECT_EQ(qobject_cast<QLineSeries*>(series.at(1))->pen().color(), deflector);
}

// With two swept parameters the legend lists each value's colour and each quantity's line
// style once, drawn as lines, and the chart says what colour and style mean.
TEST(SweepChartTest, TwoParametersLegendKeysColoursAndLineStyles) {
    charts::SweepChart chart(
        {Axis("deflection_voltage_v", {"0", "5"}), Axis("plate_pairs", {"4", "10", "20"})});
    QChartView view(chart.Chart());
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(chart.Chart()->legend()->markerShape(), QLegend::MarkerShapeFromSeries);
    std::vector<std::string> names;
    std::vector<QPen> pens;
    for (QLegendMarker* marker : chart.Chart()->legend()->markers())
        if (marker->isVisible()) {
            names.push_back(marker->label().toStdString());
            pens.push_back(qobject_cast<QLineSeries*>(marker->series())->pen());
        }
    EXPECT_EQ(names,
              (std::vector<std::string>{"4", "10", "20", "solid: on collectors",
                                        "dashed: on deflectors", "dotted: within the ring"}));
    ASSERT_EQ(pens.size(), 6u);
    // The values: one style, three colours; the quantities: one colour, three styles.
    EXPECT_EQ(pens[0].dashPattern(), pens[1].dashPattern());
    EXPECT_NE(pens[0].color(), pens[1].color());
    EXPECT_NE(pens[1].color(), pens[2].color());
    EXPECT_EQ(pens[3].color(), pens[4].color());
    EXPECT_EQ(pens[3].style(), Qt::SolidLine);
    EXPECT_NE(pens[3].dashPattern(), pens[4].dashPattern());
    EXPECT_NE(pens[4].dashPattern(), pens[5].dashPattern());
    const std::string title = chart.Chart()->title().toStdString();
    EXPECT_NE(title.find("colour: collectors/deflectors count [pcs]"), std::string::npos) << title;
    EXPECT_NE(title.find("solid on collectors, dashed on deflectors, dotted within the ring"),
              std::string::npos)
        << title;
}

// A case's value that is no number is refused, not drawn at 0.
TEST(SweepChartTest, AValueThatIsNoNumberIsRefused) {
    charts::SweepChart chart({Axis("deflection_voltage_v", {"0", "5"})});
    const parts::SweepCase bad{{"x"}, {}};
    EXPECT_THROW(chart.Add(bad, Result(100, 30, 24, 27)), core::SystemError);
}

// Hovering a point's marker, or a curve anywhere along it, shows the nearest point: its curve,
// its swept value as the table writes it, its share and its count; away from every curve,
// nothing.
TEST(SweepChartTest, TheTipNamesTheNearestPoint) {
    const parts::SweepAxis axis = Axis("deflection_voltage_v", {"0", "2.5", "5"});
    charts::SweepChart chart({axis});
    const parts::SweepCase cases[] = {{{"0"}, {}}, {{"2.5"}, {}}, {{"5"}, {}}};
    chart.Add(cases[0], Result(100, 30, 24, 27));
    chart.Add(cases[2], Result(100, 96, 4, 85));
    chart.Add(cases[1], Result(300, 257, 12, 200));
    QChartView view(chart.Chart());
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<std::string> shown;
    chart.OnHover([&](const std::string& tip) { shown.push_back(tip); });

    const std::string atMiddle =
        "on collectors\ndeflection voltage [V] = 2.5\nshare 85.67 % (257 of 300 electrons)";
    const QPointF middle = chart.PositionOf(cases[1], 0);
    EXPECT_EQ(chart.TipAt(middle), atMiddle);
    EXPECT_EQ(chart.TipAt(middle + QPointF(3, -2)), atMiddle) << "on the marker, off its centre";
    // Along the line from the first point, a little nearer the middle one.
    const QPointF first = chart.PositionOf(cases[0], 0);
    const QPointF along = first + 0.6 * (middle - first);
    EXPECT_EQ(chart.TipAt(along), atMiddle);
    EXPECT_EQ(chart.TipAt(first + 0.3 * (middle - first)),
              "on collectors\ndeflection voltage [V] = 0\nshare 30 % (30 of 100 electrons)");
    EXPECT_EQ(chart.TipAt(chart.PositionOf(cases[2], 2)),
              "within the ring\ndeflection voltage [V] = 5\nshare 85 % (85 of 100 electrons)");
    EXPECT_EQ(chart.TipAt(chart.PositionOf(cases[1], 1) + QPointF(0, -40)), "");

    // The mouse itself, on the marker and then far from every curve.
    const QPoint onMarker = view.mapFromScene(middle);
    QTest::mouseMove(view.viewport(), onMarker + QPoint(0, 40));
    QTest::mouseMove(view.viewport(), onMarker);
    ASSERT_FALSE(shown.empty()) << "hovering a marker shows a tip";
    EXPECT_EQ(shown.back(), atMiddle);
    QTest::mouseMove(view.viewport(),
                     view.mapFromScene(chart.PositionOf(cases[1], 1)) + QPoint(0, -60));
    EXPECT_EQ(shown.back(), "");
}

// With two parameters the tip names the second parameter's value too.
TEST(SweepChartTest, TheTipOfTwoParametersNamesBoth) {
    charts::SweepChart chart(
        {Axis("deflection_voltage_v", {"0", "5"}), Axis("plate_pairs", {"4", "10"})});
    const parts::SweepCase c{{"5", "10"}, {}};
    chart.Add(c, Result(100, 96, 4, 85));
    QChartView view(chart.Chart());
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(chart.TipAt(chart.PositionOf(c, 1)),
              "on deflectors, collectors/deflectors count [pcs] = 10\ndeflection voltage [V] = "
              "5\nshare 4 % (4 of 100 electrons)");
}

// The chart written to a file is the chart: every pixel, so every grid line, as drawn.
TEST(SweepChartTest, TheSavedChartIsTheChart) {
    parts::Sweep sweep;
    sweep.axes = {parts::SweepRange(params::RowOfKey("deflection_voltage_v"), "0", "20", "5")};
    sweep.cases = parts::SweepCases({params::DefaultTexts('.'), 100}, sweep.axes);
    for (std::size_t i = 0; i < sweep.cases.size(); ++i)
        sweep.results.push_back(Result(100, static_cast<std::int64_t>(30 + 15 * i), 10, 20));
    const QImage picture = charts::SweepChartPicture(sweep);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("chart.png").toStdString();
    platform::SavePicture(path, picture);
    const QImage saved(QString::fromStdString(path));
    ASSERT_EQ(saved.size(), picture.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
