// A sweep's kinds and its part file: the swept axes, the cases they make of a setup, what
// each case gave, and a block of a sweep's cases, run, as a part file. Plain C++.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "files/part.h"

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

/// The values of a swept row as a sweep's grammar reads and writes them.
namespace sweepvalues {
/// A value as a parameter file writes it: 15 significant digits and a point, or a whole
/// number; raises SweepError for one that is not of the row's kind.
std::string ValueText(int row, core::extended v);
/// A value's text as a number of the row's kind; raises SweepError.
core::extended Number(int row, const std::string& text);
/// The integrator a swept value names; raises SweepError, naming the integrators, for another.
engine::Integrator IntegratorValue(const std::string& text);
}  // namespace sweepvalues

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
/// The number of those cases; raises SweepError as SweepCases does.
std::size_t CaseCount(const std::vector<SweepAxis>& axes);
/// Case `i` of them (below CaseCount), with its setup or, without `setup`, only its values and
/// integrator.
SweepCase CaseAt(const Setup& base, const std::vector<SweepAxis>& axes, std::size_t i,
                 bool setup = true);

/// What a case gave: its run, the error that ended it or kept it from running, or the
/// failure of the worker that was to run it.
struct CaseResult {
    bool ran = false;  ///< the run has a tally (it may still have ended with an error)
    Part run;
    core::Failure error;    ///< the run's arithmetic error, or why the case could not run
    core::Failure failure;  ///< why its worker gave no run (none when it did): run it again
};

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
