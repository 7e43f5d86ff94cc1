// The Python module's one door into the program: a setup in, typed results out. Everything the
// module asks of the engine, the parameter set, the parts and the workers goes through these
// few functions, so that the module's binding code never touches the program's internals.
// Plain C++: no Python, no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

/// A setup: every parameter-file key's text (written with a point), and a flight's step limit.
/// The key "integrator" names the integrator (model, leapfrog or rk4); left out, the model's.
struct Setup {
    std::vector<std::pair<std::string, std::string>> values;  ///< key, text; in the file's order
    std::int64_t maxSteps = 0;
};

/// A key, a value or a file that cannot be used: the program's message.
class SetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
/// A worker process that died or answered nothing usable.
class WorkerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
/// The caller asked to stop (its check said so): every worker has been ended.
class Interrupted : public std::exception {};

/// What a key holds: a real, a whole number, or a name (the integrator's).
struct Key {
    std::string key;
    std::string defaultText;
    bool integer = false;
    bool name = false;
};
/// Every key a parameter file may give, in the file's order, with its default; the integrator's
/// last.
std::vector<Key> Keys();
/// The flights' step limit when none is given.
std::int64_t DefaultMaxSteps();
/// Checks `text` as a parameter file's value of `key`; raises SetupError naming the key.
void CheckValue(const std::string& key, const std::string& text);
/// The setup a parameter file's text gives (`name` names it in messages); raises SetupError
/// with the file, the line and the reason.
Setup ReadSetup(const std::string& text, const std::string& name);
/// The warnings the command line gives before running this setup.
std::vector<std::string> Warnings(const Setup& setup);

/// Called as work is done, with the electrons (or the cases) done and all of them; returns
/// false to stop. Called from the thread that runs the work, between pieces of it.
using Check = std::function<bool(std::int64_t done, std::int64_t total)>;

/// A run's results, as the command line writes them.
struct RunResult {
    std::int64_t emitted = 0, onPlates = 0, stopped = 0, givenUp = 0;
    std::string error;    ///< the arithmetic error that ended the run, with its known cause
    std::string table;    ///< the results table as the command line prints it, and the summary
    std::string summary;  ///< the summary line
    std::string csv;      ///< --csv's bytes
    bool hasElectrons = false;
    std::string electronsCsv;  ///< --electrons' bytes
    bool hasPicture = false;
    int width = 0, height = 0;  ///< the picture's size
    std::string rgb;            ///< the picture's pixels, row by row, 3 bytes (R, G, B) each
    std::string png;            ///< --png's bytes
};
/// What a run is asked to give beyond its tally.
struct RunWants {
    bool electrons = false;  ///< every electron's record
    bool hitPoints = false;  ///< the records' hit columns, with the model's integrator too
    bool picture = false;    ///< the picture, and its PNG file's bytes
};
/// Runs the setup on `jobs` worker processes (0: as the command line chooses; 1: in this
/// process). Raises SetupError for a setup that cannot be accepted (or whose electrodes
/// cannot be drawn, for a picture), WorkerError, and Interrupted when `check` says stop.
RunResult Run(const Setup& setup, int jobs, RunWants wants, const Check& check);

/// One swept key and its values (texts), or a range "FROM:TO:COUNT" as `range`.
struct Axis {
    std::string key;
    std::vector<std::string> values;
    std::string range;
};
/// A sweep's results, as the command line writes them.
struct SweepResult {
    std::string table;                  ///< the rows as the command line prints them
    std::string summary;                ///< --summary's bytes
    std::string csv;                    ///< --csv's bytes (every case's results table)
    std::vector<std::string> errors;    ///< the messages of the cases that ended with an error
    std::vector<std::string> failures;  ///< the cases whose workers died
    std::vector<std::string> warnings;  ///< the command line's warnings for the cases
};
/// Every case of the sweep, on `jobs` workers (0: one per processor; 1: in this process).
/// `check` is given the cases done. Raises SetupError for a sweep that cannot be read.
SweepResult Sweep(const Setup& setup, const std::vector<Axis>& axes, int jobs, const Check& check);

/// The time step check's results.
struct StepResult {
    std::vector<std::string> steps;  ///< the three time steps' texts, ns
    std::string report;              ///< the report as the command line prints it
    std::string csv;                 ///< --csv's bytes
    bool failed = false;             ///< one of the three runs ended with an arithmetic error
};
StepResult CheckStep(const Setup& setup, int jobs, const Check& check);

/// The program the workers are started from (its path).
void SetWorkerProgram(const std::string& path);
/// The program's version, which the workers must share.
std::string Version();
/// The processors this process may run on.
int Processors();

}  // namespace bridge
