// A sweep's results as tables: a row per case, the long table of a row per case and line,
// and either as CSV. Plain C++.
#pragma once

#include <cstdint>
#include <string>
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
/// The long table: the swept keys' columns, then the results CSV's, a row per case and line.
std::string LongCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases,
                    const std::vector<CaseResult>& results);
/// A table as CSV (no cell holds a comma but the error, which is quoted).
std::string TableCsv(const std::vector<std::vector<std::string>>& table);

}  // namespace parts
