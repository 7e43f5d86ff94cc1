// The landing chart on Qt Charts.
#include "charts/landing_chart.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "charts/ticks.h"
#include "numtext/numtext.h"

namespace charts {

namespace {

QColor Rgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

}  // namespace

// The chart owns the series and both axes, and the series owns its two bar sets, so the raw
// pointers kept here are valid only while the chart lives.
LandingChart::LandingChart() : chart_(new QChart()) {
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignRight);
    collectorSet_ = new QBarSet(QStringLiteral("collectors"));
    deflectorSet_ = new QBarSet(QStringLiteral("deflectors"));
    collectorSet_->setColor(Rgb(kCollectorBarColour));
    deflectorSet_->setColor(Rgb(kDeflectorBarColour));
    collectorSet_->setBorderColor(Rgb(kCollectorBarColour));
    deflectorSet_->setBorderColor(Rgb(kDeflectorBarColour));
    auto* series = new QStackedBarSeries();
    series->setBarWidth(0.8);
    series->append(collectorSet_);
    series->append(deflectorSet_);
    chart_->addSeries(series);
    x_ = new QCategoryAxis();
    x_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x_->setTitleText(QStringLiteral("plate line's angle [°]"));
    x_->setGridLineVisible(false);
    y_ = new QValueAxis();
    y_->setTitleText(QStringLiteral("electrons"));
    // Ticks at whole multiples of a round step: every label is the value at its tick.
    y_->setLabelFormat(QStringLiteral("%.0f"));
    y_->setTickType(QValueAxis::TicksDynamic);
    y_->setTickAnchor(0);
    chart_->addAxis(x_, Qt::AlignBottom);
    chart_->addAxis(y_, Qt::AlignLeft);
    // Attaching works only once the series and the axis both belong to the chart.
    series->attachAxis(x_);
    series->attachAxis(y_);
    // Comes last because it uses both sets and both axes; it leaves an empty chart with a valid
    // range.
    Reset(0);
}

// chart_ turns null by itself when a view has already deleted the chart, so it is tested before
// its scene is asked for.
LandingChart::~LandingChart() {
    // A chart no view has taken is ours.
    if (chart_ && !chart_->scene()) delete chart_;
}

void LandingChart::Reset(std::int32_t plates) {
    plates_ = plates;
    // Widened before doubling, since 2N can exceed 32 bits.
    const std::int64_t lines = plates > 0 ? 2 * std::int64_t{plates} : 0;
    // Both divisions round up. N = 100 gives 200 lines, (200 + 179) / 180 = 2 lines per bar and
    // (200 + 1) / 2 = 100 bars. The minimum of 1 keeps the next division valid when there are no
    // lines.
    linesPerBar_ = static_cast<int>(std::max<std::int64_t>(1, (lines + kMaxBars - 1) / kMaxBars));
    const int bars = static_cast<int>((lines + linesPerBar_ - 1) / linesPerBar_);
    collectors_.assign(static_cast<std::size_t>(bars), 0);
    deflectors_.assign(static_cast<std::size_t>(bars), 0);
    collectorSet_->remove(0, collectorSet_->count());
    deflectorSet_->remove(0, deflectorSet_->count());
    // The sets must hold as many values as collectors_ and deflectors_, all zero, because Write
    // compares against those vectors and replaces by index.
    QList<qreal> zeros(bars, 0);
    collectorSet_->append(zeros);
    deflectorSet_->append(zeros);
    writes_ += 2 * bars;
    // Labels at a few bars' first lines, by angle.
    for (const QString& label : x_->categoriesLabels())
        x_->remove(label);
    const int step = std::max(1, bars / 8);
    for (int bar = 0; bar < bars; bar += step) {
        const double degrees =
            180.0 / static_cast<double>(plates) * static_cast<double>(bar) * linesPerBar_;
        x_->append(QString::fromStdString(numtext::RealToText(std::round(degrees * 10) / 10,
                                                              numtext::DecimalSeparator())),
                   bar);
    }
    // Bars are centred on whole numbers, hence the half bar at each end; an empty chart still gets
    // a range one wide.
    x_->setRange(-0.5, std::max(bars, 1) - 0.5);
    Scale(10);
}

void LandingChart::Scale(std::int64_t top) {
    // Set first, because TickStep reads top_.
    top_ = top;
    y_->setTickInterval(TickStep());
    y_->setRange(0, static_cast<qreal>(top_));
}

double LandingChart::TickStep() const {
    return NiceStep(static_cast<double>(top_), 5, 1);
}

// `shown`, `counts` and the set must have the same length. With 100 bars, 3 changes cost 3 writes,
// but 5 changes rewrite all 100; no change writes nothing.
void LandingChart::Write(QBarSet* set, const std::vector<std::int64_t>& shown,
                         const std::vector<std::int64_t>& counts) {
    std::vector<int> changed;
    for (std::size_t bar = 0; bar < counts.size(); ++bar)
        if (counts[bar] != shown[bar]) changed.push_back(static_cast<int>(bar));
    // Qt Charts lays out every bar of the series again after each value written: a few bars
    // are replaced one by one, more are written as one new list.
    if (changed.size() <= kBarsReplacedOneByOne) {
        for (int bar : changed)
            set->replace(bar, static_cast<qreal>(counts[static_cast<std::size_t>(bar)]));
        writes_ += std::ssize(changed);
        return;
    }
    QList<qreal> values;
    values.reserve(static_cast<qsizetype>(counts.size()));
    for (std::int64_t count : counts)
        values.append(static_cast<qreal>(count));
    set->remove(0, set->count());
    set->append(values);
    writes_ += std::ssize(counts);
}

void LandingChart::Follow(const Landings& landings) {
    if (landings.plates != plates_) Reset(landings.plates);
    std::vector<std::int64_t> collectors(collectors_.size(), 0), deflectors(deflectors_.size(), 0);
    for (const auto& [line, electrons] : landings.lines) {
        const auto bar = static_cast<std::size_t>(line / linesPerBar_);
        if (bar >= collectors.size()) continue;
        (line % 2 == 0 ? collectors : deflectors)[bar] += electrons;
    }
    // The two sets are stacked, so the scale must hold their sum in a bar, not the larger of them.
    std::int64_t top = 0;
    for (std::size_t bar = 0; bar < collectors.size(); ++bar)
        top = std::max(top, collectors[bar] + deflectors[bar]);
    // Both writes need the old counts to find what changed, so the members are replaced only
    // afterwards.
    Write(collectorSet_, collectors_, collectors);
    Write(deflectorSet_, deflectors_, deflectors);
    collectors_ = std::move(collectors);
    deflectors_ = std::move(deflectors);
    // The scale grows in round steps (1, 2 or 5 times a power of ten), so that it does not
    // change with every landing; a new run starts it again.
    if (top > top_ || top * 4 < top_) {
        // Shrinking waits until the tallest bar is under a quarter of the scale: at 100, a top of
        // 25 keeps it and 24 does not. The result is never below 10.
        const auto nice = std::max<std::int64_t>(
            10, static_cast<std::int64_t>(
                    NiceCeiling(static_cast<double>(std::max<std::int64_t>(top, 1)))));
        // A low tally can come here on every call with the scale already at 10; the axis is then
        // left alone.
        if (nice != top_) Scale(nice);
    }
}

}  // namespace charts
