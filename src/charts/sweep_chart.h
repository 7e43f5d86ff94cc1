// The chart of a sweep: x the swept value, y the share of the emitted electrons that ended on
// collectors, on deflectors and within the ring, in %; with a second swept parameter, one
// curve per value of it. It fills case by case, in any order.
#pragma once

#include <QChart>
#include <QImage>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "parts/sweep.h"

namespace charts {

/// The colours of the three quantities' curves (with one swept parameter).
inline constexpr unsigned kCollectorsColour = 0x1f77b4;
inline constexpr unsigned kDeflectorsColour = 0xd62728;
inline constexpr unsigned kRingColour = 0x2ca02c;

class SweepChart {
  public:
    /// An empty chart for the sweep of these axes: its curves, its axes and its legend.
    explicit SweepChart(const std::vector<parts::SweepAxis>& axes);
    ~SweepChart();
    SweepChart(const SweepChart&) = delete;
    SweepChart& operator=(const SweepChart&) = delete;

    /// The chart, which a view may take (it is then the view's).
    QChart* Chart() const { return chart_; }
    /// Adds a finished case's points; a case without a run, with an error or without emitted
    /// electrons has none.
    void Add(const parts::SweepCase& c, const parts::CaseResult& result);
    /// The points drawn so far.
    int Points() const { return points_; }
    /// What hovering a point shows: the curve's name, the swept value and the share.
    void OnHover(std::function<void(const std::string&)> show);

  private:
    struct Curve;
    std::vector<parts::SweepAxis> axes_;
    QPointer<QChart> chart_;
    std::vector<Curve> curves_;  // by (value of the second axis, quantity)
    int points_ = 0;
    std::function<void(const std::string&)> show_;
};

/// The chart of a whole sweep as a picture (800 x 500). Works without a display: when the
/// program has no application object yet, one is made on the off-screen platform.
QImage SweepChartPicture(const parts::Sweep& sweep);

}  // namespace charts
