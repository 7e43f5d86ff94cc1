// The chart of a run's landings: the electrons on each plate line as bars, collectors and
// deflectors in two colours, over the line's angle in degrees. It follows the landing tally as
// the results table does, changing only the bars whose counts changed. With many lines, the
// bars are groups of neighbouring lines (kMaxBars at most), so a run of any N costs the same.
// The members the windows call on it are virtual: the windows program reaches a chart made in
// the charts module (module.h) by its table, never by the members' names.
#pragma once

#include <QChart>
#include <QPointer>

#include <cstdint>
#include <vector>

#include "charts/chart_data.h"

class QBarSet;
class QCategoryAxis;
class QValueAxis;

namespace engine {
struct Tally;
}

namespace charts {

/// The bar colours: the drawing's, collectors black and deflectors blue.
inline constexpr unsigned kCollectorBarColour = 0x000000;
inline constexpr unsigned kDeflectorBarColour = 0x0000ff;
/// The most bars the chart draws.
inline constexpr int kMaxBars = 180;

class LandingChart {
  public:
    LandingChart();
    virtual ~LandingChart();
    LandingChart(const LandingChart&) = delete;
    LandingChart& operator=(const LandingChart&) = delete;

    /// The chart, which a view may take (it is then the view's).
    QChart* Chart() const { return chart_; }
    /// Brings the bars up to date with the tally (from_run.cpp: the windows' side), or with
    /// its landings.
    void Follow(const engine::Tally& tally);
    virtual void Follow(const Landings& landings);
    /// The bars, and how many lines each holds.
    int Bars() const { return static_cast<int>(collectors_.size()); }
    int LinesPerBar() const { return linesPerBar_; }
    /// The electrons the bar shows on collectors and on deflectors.
    std::int64_t CollectorsAt(int bar) const { return collectors_[static_cast<std::size_t>(bar)]; }
    std::int64_t DeflectorsAt(int bar) const { return deflectors_[static_cast<std::size_t>(bar)]; }
    /// The top of the electrons' scale, and the step between its ticks.
    std::int64_t Top() const { return top_; }
    double TickStep() const;
    /// The bar values written to the chart since it was made (a measure of its work).
    std::int64_t Writes() const { return writes_; }

  private:
    /// Writes the bars of one set whose counts differ from those shown.
    void Write(QBarSet* set, const std::vector<std::int64_t>& shown,
               const std::vector<std::int64_t>& counts);
    static constexpr std::size_t kBarsReplacedOneByOne = 4;
    /// New bars for N plate pairs.
    void Reset(std::int32_t plates);
    /// The electrons' scale from 0 to `top`.
    void Scale(std::int64_t top);
    QPointer<QChart> chart_;
    QBarSet* collectorSet_;
    QBarSet* deflectorSet_;
    QCategoryAxis* x_;
    QValueAxis* y_;
    std::int32_t plates_ = -1;
    int linesPerBar_ = 1;
    std::vector<std::int64_t> collectors_, deflectors_;
    std::int64_t top_ = 0;
    std::int64_t writes_ = 0;
};

}  // namespace charts
