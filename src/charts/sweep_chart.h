// The chart of a sweep: x the swept value, y the share of the emitted electrons that ended on
// collectors, on deflectors and within the ring, in %; with a second swept parameter, one
// curve per value of it. It fills case by case, in any order. As with the landing chart, the
// members the windows call on it are virtual, for the charts module (module.h), and those that
// take a sweep's own types are the program's (from_run.cpp, linked.cpp), which make the plain
// data the others draw.
#pragma once

#include <QChart>
#include <QImage>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/chart_file.h"

namespace parts {
struct SweepAxis;
struct SweepCase;
struct CaseResult;
struct Sweep;
}  // namespace parts

namespace charts {

/// The colours of the three quantities' curves (with one swept parameter): collectors and
/// deflectors in the drawing's colours.
inline constexpr unsigned kCollectorsColour = 0x000000;
inline constexpr unsigned kDeflectorsColour = 0x0000ff;
inline constexpr unsigned kRingColour = 0x2ca02c;
/// How near, in pixels, the cursor must come to a curve or a point for its tip.
inline constexpr double kHoverReach = 6;

class SweepChart {
  public:
    /// An empty chart for the sweep of these axes: its curves, its axes and its legend.
    explicit SweepChart(const std::vector<SweptParameter>& parameters);
    explicit SweepChart(const std::vector<parts::SweepAxis>& axes);
    virtual ~SweepChart();
    SweepChart(const SweepChart&) = delete;
    SweepChart& operator=(const SweepChart&) = delete;

    /// The chart, which a view may take (it is then the view's).
    QChart* Chart() const { return chart_; }
    /// Adds a finished case's points; a case without a run, with an error or without emitted
    /// electrons has none.
    void Add(const parts::SweepCase& c, const parts::CaseResult& result);
    virtual void Add(const SweepPoint& point);
    /// The points drawn so far.
    int Points() const { return points_; }
    /// What hovering the chart shows, the tip of TipAt at the cursor ("" when it leaves).
    virtual void OnHover(std::function<void(const std::string&)> show);
    /// The tip at `position` (chart coordinates): the nearest point of the curve or point
    /// marker within kHoverReach, as its curve's name, its swept values as the case table
    /// writes them, and its share and count; "" when none is that near.
    std::string TipAt(QPointF position) const;
    /// Where a case's point of a quantity (0 collectors, 1 deflectors, 2 within the ring)
    /// lies on the chart, in chart coordinates.
    QPointF PositionOf(const parts::SweepCase& c, int quantity) const;
    QPointF PositionOf(const std::vector<std::string>& values, int quantity) const;

  private:
    struct Curve;
    class HoverArea;
    std::vector<SweptParameter> parameters_;
    QPointer<QChart> chart_;
    std::vector<Curve> curves_;  // by (value of the second axis, quantity)
    int points_ = 0;
    std::function<void(const std::string&)> show_;
    QPointer<QObject> hoverArea_;  ///< an item of the chart, which may outlive this
};

/// The chart of a whole sweep as a picture (800 x 500). Works without a display: when the
/// program has no application object yet, one is made on the off-screen platform.
QImage SweepChartPicture(const parts::Sweep& sweep);
QImage SweepChartPicture(const SweepData& sweep);
/// Writes that chart to `path` in `format` (as an SVG drawing or a PDF page, 160 x 100 mm).
void SaveSweepChart(const std::string& path, ChartFormat format, const parts::Sweep& sweep);
void SaveSweepChart(const std::string& path, ChartFormat format, const SweepData& sweep);

}  // namespace charts
