// A sweep's results as tables: a row per case, the long table of a row per case and line,
// and either as CSV. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exactsum.h"
#include "engine/tally.h"
#include "files/sweep_part.h"

namespace parts {

/// Where a run's electrons ended, as the case table and the chart count them.
struct CaseCounts {
    std::int64_t emitted = 0, collectors = 0, deflectors = 0, inRing = 0;
    engine::ExactSum energy;  ///< of every landed electron
    std::int64_t landed = 0;
};
CaseCounts CountsOf(const engine::Tally& t);

/// The header and one row per case: the swept values, emitted, on collectors, on
/// deflectors, within the ring, stopped, given up, the mean final energy in eV, the error
/// (for a case whose worker failed, "failed: " and why).
std::vector<std::vector<std::string>> CaseTable(const std::vector<SweepAxis>& axes,
                                                const std::vector<SweepCase>& cases,
                                                const std::vector<CaseResult>& results);
/// Whether the tables end in a column naming the integrator: when it is not swept and another
/// than the model's runs.
bool NamesIntegrator(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases);
/// The long table's header line, and a case's lines of it (none for a case that did not run),
/// `integrator` when NamesIntegrator: what LongCsv joins, in case order.
std::string LongCsvHeader(const std::vector<SweepAxis>& axes, bool integrator);
std::string LongCsvRows(const SweepCase& c, const engine::Tally& tally, bool integrator);
/// The long table: the swept keys' columns, then the results CSV's, a row per case and line.
std::string LongCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases,
                    const std::vector<CaseResult>& results);
/// A sweep's long table written as its cases end, in case order: a case's rows are given to
/// `put` as soon as it and every earlier case of the block have ended; a case that ends sooner
/// waits as its result in the sweep. The same text as LongCsv of the cases that ended.
class LongCsvInOrder {
  public:
    using Put = std::function<void(std::string_view)>;
    /// The cases first ... first + count - 1 of `sweep`, which must outlive it.
    LongCsvInOrder(const Sweep& sweep, std::size_t first, std::size_t count, Put put);
    /// Case `i` has ended: its result in the sweep is final.
    void Ended(std::size_t i);
    /// Gives the rest: the rows of every case that ended past one still to end (for a
    /// sweep ended early), and the header when no row came.
    void Finish();

  private:
    void Head(bool integrator);
    const Sweep& sweep_;
    std::size_t first_, next_;
    std::vector<bool> ended_;
    bool integrator_, headed_ = false, anyEnded_ = false;
    Put put_;
};

/// A table as CSV (no cell holds a comma but the error, which is quoted).
std::string TableCsv(const std::vector<std::vector<std::string>>& table);

}  // namespace parts
