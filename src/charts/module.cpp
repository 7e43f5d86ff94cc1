// The table of the charts linked into this binary.
#include "charts/module.h"

#include <QChartView>

#include "charts/landing_chart.h"
#include "charts/sweep_chart.h"

namespace charts {

namespace {

LandingChart* NewLandingChart() {
    return new LandingChart();
}

// The list needs at least one parameter, since the constructor takes its front for the x axis.
SweepChart* NewSweepChart(const std::vector<SweptParameter>& parameters) {
    return new SweepChart(parameters);
}

QGraphicsView* NewView(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

// The cast is unchecked, so the view must be one NewView made. Qt does not delete the replaced
// chart but hands it back to the caller.
void SetChart(QGraphicsView& view, QChart* chart) {
    static_cast<QChartView&>(view).setChart(chart);
}

// Filled by position, so the order must stay that of Module's members, whose types also pick the
// SweepData overloads of the last two.
constexpr Module kLinked = {kModuleVersion, NewLandingChart,   NewSweepChart,
                            NewView,        SetChart,          FormatOf,
                            SaveChart,      SweepChartPicture, SaveSweepChart};

}  // namespace

const Module& LinkedModule() {
    return kLinked;
}

}  // namespace charts
