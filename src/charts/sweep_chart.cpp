// The sweep chart on Qt Charts.
#include "charts/sweep_chart.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsObject>
#include <QGraphicsSceneHoverEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "charts/ticks.h"
#include "numtext/numtext.h"
#include "platform/guard.h"

namespace charts {

namespace {

/// The three quantities a case's point shows, and their names in the legend.
enum class Quantity { Collectors, Deflectors, Ring };
constexpr const char* kQuantityNames[] = {"on collectors", "on deflectors", "within the ring"};
constexpr unsigned kQuantityColours[] = {kCollectorsColour, kDeflectorsColour, kRingColour};
/// With a second parameter, each of its values has a colour, and a quantity a line style.
constexpr unsigned kValueColours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd, 0xff7f0e,
                                      0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr const char* kStyleNames[] = {"solid", "dashed", "dotted"};
/// The most ticks an axis of swept values has; an integer parameter of at most this many
/// values has one at each.
constexpr int kMaxTicks = 10;
constexpr double kPenWidth = 2;
/// The radius of a point's marker, in pixels (Qt Charts draws it at the pen's width times 1.5).
constexpr double kMarkerRadius = 1.5 * kPenWidth;

QColor Rgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

/// A quantity's pen: its line style, with dashes and dots long enough to tell apart in the
/// legend's short line.
QPen StylePen(QColor colour, int quantity) {
    QPen pen(colour);
    pen.setWidthF(kPenWidth);
    if (quantity == 1) pen.setDashPattern({3, 2});
    if (quantity == 2) {
        pen.setDashPattern({0.5, 1.5});
        pen.setCapStyle(Qt::RoundCap);
    }
    return pen;
}

/// A row's label in a chart: the parameter window's, as it is.
QString Label(const SweptParameter& parameter) {
    return QString::fromStdString(parameter.label);
}

/// The distance from p to the segment a - b.
double SegmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

/// The x axis of a sweep: the swept values' range, with round ticks, or for an integer
/// parameter of a few values, a tick at each value labelled as the table writes it.
QCategoryAxis* SweptAxis(const SweptParameter& axis) {
    auto* x = new QCategoryAxis();
    x->setTitleText(Label(axis));
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<std::pair<double, std::string>> values;
    for (std::size_t i = 0; i < axis.values.size(); ++i)
        values.emplace_back(axis.numbers[i], axis.values[i]);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 values.end());
    double lo = values.empty() ? 0 : values.front().first;
    double hi = values.empty() ? 0 : values.back().first;
    // The integrators are named at their places, like the values of a count.
    const bool integer = axis.names || axis.integer;
    if (lo == hi) lo -= 1, hi += 1;
    std::vector<Tick> ticks;
    if (axis.names ||
        (integer && values.size() <= static_cast<std::size_t>(kMaxTicks) && values.size() > 1)) {
        for (const auto& [value, text] : values)
            ticks.push_back({value, text});
    } else {
        ticks = TicksBetween(lo, hi, NiceStep(hi - lo, kMaxTicks, integer ? 1 : 0));
    }
    x->setStartValue(lo);
    x->setRange(lo, hi);
    for (const Tick& t : ticks)
        x->append(QString::fromStdString(t.label), t.value);
    return x;
}

}  // namespace

struct SweepChart::Curve {
    QLineSeries* series;
    std::string name;
    /// A case's point, as the series holds it (ascending x), and what its tip says.
    struct Point {
        double x, share;
        std::string value;  ///< the first swept value, as the table writes it
        std::int64_t count, emitted;
    };
    std::vector<Point> points;
};

/// Over the plot area: hovering anywhere shows the tip of the nearest curve's nearest point.
class SweepChart::HoverArea : public QGraphicsObject {
  public:
    explicit HoverArea(SweepChart& owner) : QGraphicsObject(owner.chart_), owner_(owner) {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::NoButton);
        setZValue(1000);
        QObject::connect(owner.chart_, &QChart::plotAreaChanged, this,
                         [this] { prepareGeometryChange(); });
    }
    QRectF boundingRect() const override {
        return owner_.chart_->plotArea().adjusted(-kHoverReach, -kHoverReach, kHoverReach,
                                                  kHoverReach);
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override { Show(event->pos()); }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override { Show(event->pos()); }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override {
        platform::Guard([this] { Tell(""); });
    }

  private:
    void Show(QPointF at) {
        platform::Guard([this, at] { Tell(owner_.TipAt(mapToParent(at))); });
    }
    void Tell(const std::string& tip) {
        if (tip == shown_) return;
        shown_ = tip;
        if (owner_.show_) owner_.show_(tip);
    }
    SweepChart& owner_;
    std::string shown_;
};

SweepChart::SweepChart(const std::vector<SweptParameter>& parameters)
    : parameters_(parameters), chart_(new QChart()) {
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    QCategoryAxis* x = SweptAxis(parameters_.front());
    auto* y = new QValueAxis();
    y->setTitleText(QStringLiteral("share of the emitted electrons [%]"));
    y->setRange(0, 100);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(20);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    const bool two = parameters_.size() > 1;
    if (two) {
        // A curve per value of the second parameter and quantity: the legend keys the colours
        // and the line styles apart, and the title says what each means.
        chart_->setTitle(QStringLiteral("colour: ") + Label(parameters_[1]) +
                         QStringLiteral(";  line: solid on collectors, dashed on deflectors, "
                                        "dotted within the ring"));
        chart_->legend()->setAlignment(Qt::AlignRight);
    }

    const std::vector<std::string> seconds =
        two ? parameters_[1].values : std::vector<std::string>{""};
    for (std::size_t s = 0; s < seconds.size(); ++s)
        for (int q = 0; q < 3; ++q) {
            Curve curve{new QLineSeries(), kQuantityNames[q], {}};
            QPen pen = two ? StylePen(Rgb(kValueColours[s % std::size(kValueColours)]), q)
                           : StylePen(Rgb(kQuantityColours[q]), 0);
            if (two) curve.name += ", " + parameters_[1].label + " = " + seconds[s];
            curve.series->setName(QString::fromStdString(curve.name));
            curve.series->setPen(pen);
            curve.series->setPointsVisible(true);
            chart_->addSeries(curve.series);
            curve.series->attachAxis(x);
            curve.series->attachAxis(y);
            curves_.push_back(std::move(curve));
        }
    if (two) {
        // The legend: a line per value in its colour, and a line per quantity in its style;
        // the curves themselves are not listed.
        for (const Curve& curve : curves_)
            for (QLegendMarker* marker : chart_->legend()->markers(curve.series))
                marker->setVisible(false);
        auto key = [&](const QString& name, const QPen& pen) {
            auto* series = new QLineSeries();
            series->setName(name);
            series->setPen(pen);
            chart_->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        };
        for (std::size_t s = 0; s < seconds.size(); ++s)
            key(QString::fromStdString(seconds[s]),
                StylePen(Rgb(kValueColours[s % std::size(kValueColours)]), 0));
        for (int q = 0; q < 3; ++q)
            key(QString::fromUtf8(kStyleNames[q]) + QStringLiteral(": ") +
                    QString::fromUtf8(kQuantityNames[q]),
                StylePen(QColor(Qt::black), q));
    }
    hoverArea_ = new HoverArea(*this);
}

SweepChart::~SweepChart() {
    // A chart no view has taken is ours; one that a view keeps loses the hover area, which
    // reads this.
    if (chart_ && !chart_->scene())
        delete chart_;
    else
        delete hoverArea_;
}

void SweepChart::OnHover(std::function<void(const std::string&)> show) {
    show_ = std::move(show);
}

QPointF SweepChart::PositionOf(const std::vector<std::string>& caseValues, int quantity) const {
    std::size_t s = 0;
    if (parameters_.size() > 1) {
        const auto& values = parameters_[1].values;
        s = static_cast<std::size_t>(std::find(values.begin(), values.end(), caseValues[1]) -
                                     values.begin());
    }
    const Curve& curve = curves_.at(s * 3 + static_cast<std::size_t>(quantity));
    for (const Curve::Point& p : curve.points)
        if (p.value == caseValues.front())
            return chart_->mapToPosition(QPointF(p.x, p.share), curve.series);
    return {};
}

std::string SweepChart::TipAt(QPointF position) const {
    // The curve nearest the cursor (its line or a point's marker), then its point nearest it.
    const Curve* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const Curve& curve : curves_) {
        QPointF previous;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            const QPointF at = chart_->mapToPosition(
                QPointF(curve.points[i].x, curve.points[i].share), curve.series);
            double d = std::hypot(at.x() - position.x(), at.y() - position.y()) - kMarkerRadius;
            if (i > 0) d = std::min(d, SegmentDistance(position, previous, at));
            if (d < best) best = d, nearest = &curve;
            previous = at;
        }
    }
    if (!nearest || best > kHoverReach) return "";
    const Curve::Point* point = nullptr;
    double closest = std::numeric_limits<double>::infinity();
    for (const Curve::Point& p : nearest->points) {
        const QPointF at = chart_->mapToPosition(QPointF(p.x, p.share), nearest->series);
        const double d = std::hypot(at.x() - position.x(), at.y() - position.y());
        if (d < closest) closest = d, point = &p;
    }
    return nearest->name + "\n" + parameters_.front().label + " = " + point->value + "\nshare " +
           numtext::RealToText(std::round(point->share * 100) / 100, '.') + " % (" +
           std::to_string(point->count) + " of " + std::to_string(point->emitted) + " electrons)";
}

void SweepChart::Add(const SweepPoint& point) {
    const double emitted = static_cast<double>(point.emitted);
    const std::int64_t counts[] = {point.collectors, point.deflectors, point.inRing};
    std::size_t s = 0;
    if (parameters_.size() > 1) {
        const auto& values = parameters_[1].values;
        s = static_cast<std::size_t>(std::find(values.begin(), values.end(), point.values[1]) -
                                     values.begin());
    }
    const double x = point.x;
    for (int q = 0; q < 3; ++q) {
        Curve& curve = curves_[s * 3 + static_cast<std::size_t>(q)];
        const double share = 100.0 * static_cast<double>(counts[q]) / emitted;
        const auto at =
            std::upper_bound(curve.points.begin(), curve.points.end(), x,
                             [](double value, const Curve::Point& p) { return value < p.x; });
        const int index = static_cast<int>(at - curve.points.begin());
        curve.points.insert(at, {x, share, point.values.front(), counts[q], point.emitted});
        curve.series->insert(index, QPointF(x, share));
    }
    ++points_;
}

namespace {

/// Shows the chart of a whole sweep in a view off screen (800 x 500) and gives the view to
/// `use`.
void WithSweepChartView(const SweepData& sweep, const std::function<void(QChartView&)>& use) {
    // The command line has no application object: the chart needs one, on no display, for
    // as long as it is drawn.
    int argc = 1;
    char name[] = "valtrune";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt's own remarks (a missing runtime directory, fonts) are not the user's business.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        app = std::make_unique<QApplication>(argc, argv);
    }
    SweepChart chart(sweep.parameters);
    for (const SweepPoint& point : sweep.points)
        chart.Add(point);
    QChartView view(chart.Chart());
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(800, 500);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    use(view);
    view.hide();
}

}  // namespace

QImage SweepChartPicture(const SweepData& sweep) {
    QImage picture;
    WithSweepChartView(sweep, [&](QChartView& view) { picture = view.grab().toImage(); });
    return picture;
}

void SaveSweepChart(const std::string& path, ChartFormat format, const SweepData& sweep) {
    WithSweepChartView(sweep, [&](QChartView& view) { SaveChart(path, format, view); });
}

}  // namespace charts
