// A sweep: the cases of a run with one or two parameters set to each of a list of values,
// every pair of them for two. Each case is the run of the setup with that key's line set to
// the value as a parameter file writes numbers. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "files/sweep_part.h"
#include "report/cases.h"
#include "runs/workers.h"

namespace parts {

/// The axis's name in charts and messages: the parameter window's label, or "integrator".
std::string AxisLabel(const SweepAxis& axis);

/// The values FROM:TO:COUNT gives for a row (COUNT values evenly spaced, both ends included),
/// texts as a parameter file reads them; raises SweepError, the message without the key.
SweepAxis SweepRange(int row, const std::string& from, const std::string& to,
                     const std::string& count);

/// Reads KEY=FROM:TO:COUNT (COUNT values evenly spaced, both ends included) or KEY=V1,V2,...
/// A count key (plate_pairs, electrons) takes whole values only; the key "integrator" takes a
/// list of integrators' names only.
SweepAxis ReadSweep(const std::string& text);

/// A case's values in messages: "KEY = V" for each axis, joined by commas.
std::string CaseText(const std::vector<SweepAxis>& axes, const SweepCase& c);
/// What a case gave, from what its worker gave.
CaseResult CaseOf(const TaskResult& r);
CaseResult CaseOf(TaskResult&& r);

}  // namespace parts
