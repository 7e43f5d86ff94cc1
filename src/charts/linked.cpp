// The members and functions of the charts that take a sweep's own types and call the charts
// by name: for the programs that link the charts in (the tests and benches), not the windows
// program, which reaches the charts module through its table.
#include "charts/from_run.h"
#include "charts/sweep_chart.h"

namespace charts {

SweepChart::SweepChart(const std::vector<parts::SweepAxis>& axes)
    : SweepChart(ParametersOf(axes)) {}

QPointF SweepChart::PositionOf(const parts::SweepCase& c, int quantity) const {
    return PositionOf(c.values, quantity);
}

QImage SweepChartPicture(const parts::Sweep& sweep) {
    return SweepChartPicture(SweepDataOf(sweep));
}

void SaveSweepChart(const std::string& path, ChartFormat format, const parts::Sweep& sweep) {
    SaveSweepChart(path, format, SweepDataOf(sweep));
}

}  // namespace charts
