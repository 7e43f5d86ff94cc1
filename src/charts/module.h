// The charts as the windows program reaches them: a shared module of their own,
// modules/valtrune-charts.so in the program's folder, loaded when a window first shows a
// chart, so that Qt Charts and the OpenGL libraries it needs are mapped only then. The program
// calls into the module only through this table and the charts' virtual members, never by a
// name. The module takes plain data (chart_data.h) and includes none of the headers that hold
// the program's state; the few functions it calls (the number texts, the guard, the file
// writes) it takes from the program, which exports them to it (program.dynlist). The tests
// and benches link the charts in and use the same table of them.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/chart_file.h"

class QChart;
class QGraphicsView;
class QWidget;

namespace charts {

class LandingChart;
class SweepChart;

/// Changes whenever the table does: a module of another build is not used.
inline constexpr int kModuleVersion = 1;

struct Module {
    int version;
    /// New charts; the caller owns them (their destructors are virtual).
    LandingChart* (*newLandingChart)();
    SweepChart* (*newSweepChart)(const std::vector<SweptParameter>& parameters);
    /// A view of `chart` (which it takes), a child of `parent`, antialiased and without a
    /// context menu of its own (the window's is shown).
    QGraphicsView* (*newView)(QChart* chart, QWidget* parent);
    /// The view shows `chart` (which it takes) and lets the chart it showed go.
    void (*setChart)(QGraphicsView& view, QChart* chart);
    /// chart_file.h's and sweep_chart.h's functions.
    ChartFormat (*formatOf)(const std::string& path, const std::string& filter);
    void (*saveChart)(const std::string& path, ChartFormat format, QGraphicsView& view);
    QImage (*sweepChartPicture)(const SweepData& sweep);
    void (*saveSweepChart)(const std::string& path, ChartFormat format, const SweepData& sweep);
};

/// The table of the charts this binary is linked with.
const Module& LinkedModule();

}  // namespace charts

/// What the module gives the program that loads it: its table.
extern "C" const charts::Module* valtrune_charts_module();
