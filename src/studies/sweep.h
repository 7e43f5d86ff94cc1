// A sweep: the cases of a run with one or two parameters set to each of a list of values,
// every pair of them for two. Each case is the run of the setup with that key's line set to
// the value as a parameter file writes numbers. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "files/part.h"
#include "runs/workers.h"

namespace parts {

/// A sweep that cannot be read: the message says why.
class SweepError : public core::SystemError {
  public:
    using SystemError::SystemError;
};

/// The most cases a sweep may have.
inline constexpr std::size_t kMaxCases = 1000000;

/// The row of the one swept key that is not a parameter row: "integrator", whose values are
/// the integrators' names.
inline constexpr int kIntegratorAxis = -2;

/// One swept parameter: its key, its row (kIntegratorAxis for the integrator), and its values
/// as a parameter file writes them.
struct SweepAxis {
    std::string key;
    int row = -1;
    std::vector<std::string> values;
};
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

/// A case of the sweep: its values (one per axis), its setup, and its integrator, which the
/// tables name and which stays when a study hands the setup on to the case's task.
struct SweepCase {
    std::vector<std::string> values;
    Setup setup;
    engine::Integrator integrator = engine::Integrator::Model;
};

/// The cases: every value of the first axis, and for two axes every pair, the second axis
/// varying fastest. Raises SweepError for a key swept twice.
std::vector<SweepCase> SweepCases(const Setup& base, const std::vector<SweepAxis>& axes);

/// What a case gave: its run, the error that ended it or kept it from running, or the
/// failure of the worker that was to run it.
struct CaseResult {
    bool ran = false;  ///< the run has a tally (it may still have ended with an error)
    Part run;
    core::Failure error;    ///< the run's arithmetic error, or why the case could not run
    core::Failure failure;  ///< why its worker gave no run (none when it did): run it again
};

/// A case's values in messages: "KEY = V" for each axis, joined by commas.
std::string CaseText(const std::vector<SweepAxis>& axes, const SweepCase& c);
/// What a case gave, from what its worker gave.
CaseResult CaseOf(const TaskResult& r);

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

/// A block of a sweep's cases, run: what a part of a sweep gives and its part file holds.
struct SweepPart {
    std::string program;  ///< the version of the program that ran it
    Setup base;           ///< the setup every case changes
    std::vector<SweepAxis> axes;
    std::int64_t totalCases = 0;
    engine::RunBlock block;           ///< the cases of this part
    std::vector<CaseResult> results;  ///< one per case of the block
};

/// The sweep part as a part file: versioned lines, each case's run as a run's part file,
/// ending in a checksum of all before it.
std::string WriteSweepPart(const SweepPart& part);
/// Reads a sweep part file's text (`name` names it in messages); raises PartError.
SweepPart ReadSweepPart(std::string_view text, const std::string& name);
/// Whether a part file's text is a sweep's.
bool IsSweepPart(std::string_view text);

/// A whole sweep: its axes, its cases and what each gave.
struct Sweep {
    std::vector<SweepAxis> axes;
    std::vector<SweepCase> cases;
    std::vector<CaseResult> results;
};
/// A sweep part file's name and what it holds.
struct NamedSweepPart {
    std::string name;
    SweepPart part;
};
/// The whole sweep from its parts, in any order: exactly what running it at once gives.
/// Raises PartError, naming the file, for parts of another program version than `program`,
/// of other sweeps, and for blocks that overlap or leave cases out.
Sweep MergeSweep(const std::vector<NamedSweepPart>& parts, const std::string& program);

}  // namespace parts
