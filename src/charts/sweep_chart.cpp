// The sweep chart on Qt Charts.
#include "charts/sweep_chart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/core.h"
#include "numtext/numtext.h"

namespace charts {

namespace {

/// The three quantities a case's point shows, and their names in the legend.
enum class Quantity { Collectors, Deflectors, Ring };
constexpr const char* kQuantityNames[] = {"on collectors", "on deflectors", "within the ring"};
constexpr unsigned kQuantityColours[] = {kCollectorsColour, kDeflectorsColour, kRingColour};
/// With a second parameter, each of its values has a colour, and a quantity a line style.
constexpr unsigned kValueColours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd, 0xff7f0e,
                                      0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr Qt::PenStyle kQuantityStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};

QColor Rgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

double ValueOf(const std::string& text) {
    try {
        return static_cast<double>(numtext::TextToReal(text, '.'));
    } catch (const core::ConvertError&) {
        return 0;
    }
}

/// A row's label in a chart: the parameter window's, as it is.
QString Label(const parts::SweepAxis& axis) {
    return QString::fromUtf8(params::kRows[axis.row].label);
}

}  // namespace

struct SweepChart::Curve {
    QLineSeries* series;
    std::string name;
    std::vector<double> xs;  ///< the points' x, ascending, as the series holds them
};

SweepChart::SweepChart(const std::vector<parts::SweepAxis>& axes)
    : axes_(axes), chart_(new QChart()) {
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    auto* x = new QValueAxis();
    auto* y = new QValueAxis();
    x->setTitleText(Label(axes_.front()));
    y->setTitleText(QStringLiteral("share of the emitted electrons [%]"));
    y->setRange(0, 100);
    y->setLabelFormat(QStringLiteral("%.0f"));
    double lo = 0, hi = 0;
    bool first = true;
    for (const std::string& v : axes_.front().values) {
        const double d = ValueOf(v);
        lo = first ? d : std::min(lo, d);
        hi = first ? d : std::max(hi, d);
        first = false;
    }
    if (lo == hi) lo -= 1, hi += 1;
    x->setRange(lo, hi);
    if (axes_.size() > 1) {
        // A curve per value of the second parameter: the legend names the value, the title
        // the parameter.
        chart_->setTitle(QStringLiteral("curves by ") + Label(axes_[1]));
        chart_->legend()->setAlignment(Qt::AlignRight);
    }
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);

    const std::vector<std::string> seconds =
        axes_.size() > 1 ? axes_[1].values : std::vector<std::string>{""};
    for (std::size_t s = 0; s < seconds.size(); ++s)
        for (int q = 0; q < 3; ++q) {
            Curve curve{new QLineSeries(), kQuantityNames[q], {}};
            QPen pen;
            pen.setWidthF(2);
            if (axes_.size() > 1) {
                curve.name += ", " + seconds[s];
                pen.setColor(Rgb(kValueColours[s % std::size(kValueColours)]));
                pen.setStyle(kQuantityStyles[q]);
            } else {
                pen.setColor(Rgb(kQuantityColours[q]));
            }
            curve.series->setName(QString::fromStdString(curve.name));
            curve.series->setPen(pen);
            curve.series->setPointsVisible(true);
            chart_->addSeries(curve.series);
            curve.series->attachAxis(x);
            curve.series->attachAxis(y);
            curves_.push_back(std::move(curve));
        }
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        QLineSeries* series = curves_[i].series;
        const std::string name = curves_[i].name;
        const std::string xLabel = params::kRows[axes_.front().row].label;
        QObject::connect(series, &QLineSeries::hovered, series,
                         [this, name, xLabel](const QPointF& p, bool state) {
                             if (!show_) return;
                             if (!state) return show_("");
                             show_(name + "\n" + xLabel + " = " + numtext::RealToText(p.x(), '.') +
                                   "\nshare " +
                                   numtext::RealToText(std::round(p.y() * 100) / 100, '.') + " %");
                         });
    }
}

SweepChart::~SweepChart() {
    // A chart no view has taken is ours.
    if (chart_ && !chart_->scene()) delete chart_;
}

void SweepChart::OnHover(std::function<void(const std::string&)> show) {
    show_ = std::move(show);
}

void SweepChart::Add(const parts::SweepCase& c, const parts::CaseResult& result) {
    if (!result.ran || !result.error.empty() || result.run.tally.emitted == 0) return;
    const parts::CaseCounts n = parts::CountsOf(result.run.tally);
    const double emitted = static_cast<double>(n.emitted);
    const double shares[] = {100.0 * static_cast<double>(n.collectors) / emitted,
                             100.0 * static_cast<double>(n.deflectors) / emitted,
                             100.0 * static_cast<double>(n.inRing) / emitted};
    std::size_t s = 0;
    if (axes_.size() > 1) {
        const auto& values = axes_[1].values;
        s = static_cast<std::size_t>(std::find(values.begin(), values.end(), c.values[1]) -
                                     values.begin());
    }
    const double x = ValueOf(c.values.front());
    for (int q = 0; q < 3; ++q) {
        Curve& curve = curves_[s * 3 + static_cast<std::size_t>(q)];
        const auto at = std::upper_bound(curve.xs.begin(), curve.xs.end(), x);
        const int index = static_cast<int>(at - curve.xs.begin());
        curve.xs.insert(at, x);
        curve.series->insert(index, QPointF(x, shares[q]));
    }
    ++points_;
}

QImage SweepChartPicture(const parts::Sweep& sweep) {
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
    SweepChart chart(sweep.axes);
    for (std::size_t i = 0; i < sweep.cases.size(); ++i)
        chart.Add(sweep.cases[i], sweep.results[i]);
    QChartView view(chart.Chart());
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(800, 500);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    QImage picture = view.grab().toImage();
    view.hide();
    return picture;
}

}  // namespace charts
