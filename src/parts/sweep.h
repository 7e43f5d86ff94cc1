// A sweep: the cases of a run with one or two parameters set to each of a list of values,
// every pair of them for two. Each case is the run of the setup with that key's line set to
// the value as a parameter file writes numbers. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "parts/part.h"

namespace parts {

/// A sweep that cannot be read: the message says why.
class SweepError : public core::SystemError {
  public:
    using SystemError::SystemError;
};

/// One swept parameter: its key, its row, and its values as a parameter file writes them.
struct SweepAxis {
    std::string key;
    int row = -1;
    std::vector<std::string> values;
};

/// Reads KEY=FROM:TO:COUNT (COUNT values evenly spaced, both ends included) or KEY=V1,V2,...
/// A count key (plate_pairs, electrons) takes whole values only.
SweepAxis ReadSweep(const std::string& text);

/// A case of the sweep: its values (one per axis) and its setup.
struct SweepCase {
    std::vector<std::string> values;
    Setup setup;
};

/// The cases: every value of the first axis, and for two axes every pair, the second axis
/// varying fastest. Raises SweepError for a key swept twice.
std::vector<SweepCase> SweepCases(const Setup& base, const std::vector<SweepAxis>& axes);

/// What a case gave: its run, or the error that ended it or kept it from running.
struct CaseResult {
    bool ran = false;  ///< the run has a tally (it may still have ended with an error)
    Part run;
    std::string error;  ///< the run's arithmetic error, or why the case did not run
};

/// The header and one row per case: the swept values, emitted, on collectors, on
/// deflectors, within the ring, stopped, given up, the mean final energy in eV, the error.
std::vector<std::vector<std::string>> CaseTable(const std::vector<SweepAxis>& axes,
                                                const std::vector<SweepCase>& cases,
                                                const std::vector<CaseResult>& results);
/// The long table: the swept keys' columns, then the results CSV's, a row per case and line.
std::string LongCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases,
                    const std::vector<CaseResult>& results);
/// A table as CSV (no cell holds a comma but the error, which is quoted).
std::string TableCsv(const std::vector<std::vector<std::string>>& table);

}  // namespace parts
