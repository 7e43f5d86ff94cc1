// The charts' plain data (chart_data.h) of a run's tally and of a sweep's cases: the program's
// side of the charts, which the charts module does not contain.
#pragma once

#include "charts/chart_data.h"
#include "engine/tally.h"
#include "studies/sweep.h"

namespace charts {

/// The tally's landings.
Landings LandingsOf(const engine::Tally& tally);

/// The swept parameters of a sweep's axes. The sweep's values are numbers as a parameter file
/// writes them: one that is not is refused (a core::SystemError), not drawn at 0.
std::vector<SweptParameter> ParametersOf(const std::vector<parts::SweepAxis>& axes);

/// Whether a finished case has a point (it ran, without an error, and emitted electrons), and
/// if so, `point` is it; raises as ParametersOf does for a first value that is not a number.
bool PointOf(const SweptParameter& first, const parts::SweepCase& c,
             const parts::CaseResult& result, SweepPoint& point);

/// A whole sweep's chart data.
SweepData SweepDataOf(const parts::Sweep& sweep);

}  // namespace charts
