// Reading the command line, and the commands that need no window.
#include "commandline.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>

#include "core/core.h"
#include "core/echo.h"
#include "files/files.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "parts/part.h"
#include "parts/stepcheck.h"
#include "parts/sweep.h"
#include "parts/workers.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "report/electrons.h"
#include "report/report.h"

namespace {

SweepChartWriter sweepChartWriter = nullptr;

/// Without --jobs, no worker is started for fewer electrons than this.
constexpr std::int64_t kElectronsPerWorker = 500;

constexpr const char* kHelp =
    "Usage: valtrune [FILE]\n"
    "       valtrune --run FILE [--png PICTURE] [--csv TABLE] [--electrons RECORDS]\n"
    "                [--max-steps N] [--jobs N]\n"
    "       valtrune --run FILE --part K/M --save-part PART [--max-steps N] [--jobs N]\n"
    "       valtrune --merge PART... [--png PICTURE] [--csv TABLE]\n"
    "       valtrune --run FILE --sweep KEY=FROM:TO:COUNT [--sweep KEY=V1,V2,...] [--jobs N]\n"
    "                [--csv TABLE] [--summary CASES] [--png CHART] [--max-steps N]\n"
    "                [--part K/M --save-part PART]\n"
    "       valtrune --merge PART... [--csv TABLE] [--summary CASES] [--png CHART]\n"
    "       valtrune --run FILE --check-step [--csv TABLE] [--jobs N] [--max-steps N]\n"
    "\n"
    "Electrons flying through a coaxial arrangement of emitter, accelerator and a ring of\n"
    "collector and deflector plates.\n"
    "\n"
    "  FILE                 starts the windows with the parameters of FILE accepted\n"
    "  --run FILE           runs once without windows or display, with the parameters of\n"
    "                       FILE, and prints the results table\n"
    "  --png PICTURE        writes the drawing as a PNG picture (540 x 359)\n"
    "  --csv TABLE          writes the results table as CSV\n"
    "  --max-steps N        gives up a flight that has not reached a plate after N steps\n"
    "                       (default 1000000: about 17 times the longest landing flight\n"
    "                       measured; a flight that never lands costs about a second)\n"
    "  --jobs N             flies the electrons on N worker processes (default: one per\n"
    "                       processor, one per 500 electrons at most; 1: in this process);\n"
    "                       the results are the same\n"
    "  --part K/M           flies only the K-th of M blocks of electrons (K = 0 ... M-1)\n"
    "  --save-part PART     writes that block's results to the part file PART\n"
    "  --merge PART...      puts the part files of one run (or of one sweep) together: prints\n"
    "                       and writes what the whole run (or sweep) gives\n"
    "  --electrons RECORDS  writes every electron's record as CSV (with --run, a part or\n"
    "                       --merge of parts run with --electrons)\n"
    "  --check-step         runs FILE at its time step, at half and at a quarter of it, and\n"
    "                       prints what changes: per line, and which electrons move; --csv\n"
    "                       writes the per-line comparison\n"
    "  --sweep KEY=FROM:TO:COUNT, --sweep KEY=V1,V2,...\n"
    "                       runs FILE once for each value of the parameter file's KEY (two\n"
    "                       --sweep: every pair) and prints a row per case; --csv writes\n"
    "                       every case's results table, --summary the rows, as CSV, --png\n"
    "                       the chart (800 x 500); --part takes a block of the cases\n"
    "  -h, --help           shows this help\n"
    "  -v, --version        shows the version\n"
    "\n"
    "A parameter file has one 'key = value' a line (a point as decimal separator, '#' starts\n"
    "a comment); a key left out keeps its default. docs/parameters.md lists the keys.\n"
    "\n"
    "A setup that runs but cannot mean what is wanted (a time step or a sensitivity of 0 or\n"
    "below, a negative electron count, a collectors' start radius not below their end\n"
    "radius) gets a 'warning:' line on standard error before the run, which goes on. An\n"
    "arithmetic error's message names its cause when it is a known one.\n"
    "\n"
    "An output (--png, --csv, --summary, --electrons, --save-part) named '-' goes to standard\n"
    "output, and the printout is then left out; at most one output can be '-'. A named pipe or\n"
    "a device is written straight through; any other file is written whole or not at all.\n"
    "Every output's folder is checked before any work starts.\n"
    "\n"
    "Exit codes: 0 done; 2 the command line, a file or a part is wrong; 3 the run ended with\n"
    "an arithmetic error; 4 an output could not be written; 5 a worker process died;\n"
    "6 out of memory (\"out of memory while ...\" says what it was doing). When several\n"
    "apply: 6, then 5, then 4, then 3 (2 ends a command before any work; every output that\n"
    "can be written is written); 127 the windows program, which the windows and a sweep's\n"
    "chart (--png) need, cannot be started.";

/// The exit codes of a command that does not end as asked (see the help text).
constexpr int kExitRefused = 2;       ///< the command line, a file or a part is wrong
constexpr int kExitArithmetic = 3;    ///< the run ended with an arithmetic error
constexpr int kExitOutputFailed = 4;  ///< an output could not be written
constexpr int kExitWorkerDied = 5;    ///< a worker process died
constexpr int kExitOutOfMemory = 6;   ///< memory ran out

/// When several things went wrong, the command ends with the first of these that did. A
/// refusal ends a command before it does any work, so it meets only running out of memory.
constexpr std::array<int, 5> kExitPrecedence = {kExitOutOfMemory, kExitRefused, kExitWorkerDied,
                                                kExitOutputFailed, kExitArithmetic};

/// Of two exit codes, the one a command ends with when both apply.
int Worse(int a, int b) {
    for (const int code : kExitPrecedence)
        if (a == code || b == code) return code;
    return a != 0 ? a : b;
}

/// The options that take a value, and the flags.
const char* const kValueOptions[] = {"run",  "png",       "csv",   "max-steps", "jobs",
                                     "part", "save-part", "sweep", "summary",   "electrons"};

bool TakesValue(const std::string& name) {
    for (const char* o : kValueOptions)
        if (name == o) return true;
    return false;
}

/// A whole number in lo ... hi, or an error that says what is wanted.
bool ReadNumber(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}
bool TooLarge(const std::string& text) {
    std::int64_t v;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc::result_out_of_range && end == text.data() + text.size() &&
           !text.empty() && text[0] != '-';
}

/// A failure of a command: what the user must read, and the exit code it ends the program
/// with. RunCommand reports it.
class Failure : public std::runtime_error {
  public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

void Say(const std::string& text) {
    std::fprintf(stderr, "valtrune: %s\n", text.c_str());
}

/// An arithmetic error's message with its cause, when the setup gives one of the known ones.
std::string WithCause(const std::string& message, const parts::Setup& setup) {
    return params::WithCause(message, params::ValuesOf(setup.texts, '.'));
}

/// The warnings for a setup that runs but cannot mean what the user wants, one line each on
/// standard error; `prefix` says which case of a sweep they are for.
void Warn(const std::vector<std::string>& warnings, const std::string& prefix = "") {
    for (const std::string& w : warnings)
        Say("warning: " + prefix + w);
}
std::vector<std::string> WarningsOf(const parts::Setup& setup) {
    return params::SetupWarnings(params::ValuesOf(setup.texts, '.'), setup.maxSteps);
}

/// Writes to standard output; false when it cannot be written.
bool Print(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

/// The paths of the outputs asked for.
std::vector<std::string> OutputPaths(const CommandLine& c) {
    std::vector<std::string> paths;
    for (const std::string* p : {&c.picture, &c.table, &c.summary, &c.electrons, &c.savePart})
        if (!p->empty()) paths.push_back(*p);
    return paths;
}

/// Before any work: every output can be written where it is asked for (exit code 4 at once).
void CheckOutputs(const CommandLine& c) {
    try {
        for (const std::string& path : OutputPaths(c))
            files::CheckOutputPath(path);
    } catch (const core::SystemError& e) {
        throw Failure(kExitOutputFailed, e.what());
    }
}

/// A command's outputs: every one that can be written is written; a failure of any is
/// reported and makes the exit code 4. The printout goes to standard output unless an output
/// does ("-"); then it is left out, so that it does not mix with that output.
class Outputs {
  public:
    explicit Outputs(const CommandLine& c) {
        for (const std::string& path : OutputPaths(c))
            printout_ &= path != "-";
    }
    /// Writes the printout to standard output.
    void Print(const std::string& text) {
        if (!printout_ || ::Print(text)) return;
        Say(std::string("cannot write the results to standard output: ") +
            std::strerror(errno != 0 ? errno : EIO));
        Add(kExitOutputFailed);
    }
    /// Runs `write` for an output asked for (a path given); false when it failed.
    template <class Write>
    bool Save(const std::string& path, Write write) {
        if (path.empty()) return false;
        try {
            write();
            return true;
        } catch (const std::bad_alloc&) {
            Say("out of memory while writing \"" + path + "\"");
            Add(kExitOutOfMemory);
        } catch (const std::exception& e) {
            Say(e.what());
            Add(kExitOutputFailed);
        }
        return false;
    }
    /// Something else that went wrong, with its exit code.
    void Add(int code) { code_ = Worse(code_, code); }
    int Code() const { return code_; }

  private:
    bool printout_ = true;
    int code_ = 0;
};

/// Writes a run's electrons CSV, its rows made as they are written.
void SaveElectrons(const std::string& path, const parts::Part& run) {
    files::SaveTextPieces(
        path, [&](const files::PutText& put) { report::WriteElectronsCsv(run.electrons, put); });
}

/// The program's outputs for a whole run: the table and summary on standard output, then the
/// picture and the CSV. Every output that can be written is written; a failure of any is
/// exit code 4, an error of the run exit code 3.
int Report(const parts::Part& run, const picture::Surface& drawing, const CommandLine& c) {
    Outputs out(c);
    out.Print(report::Aligned(report::ResultsTable(run.tally, '.')) + report::Summary(run.tally) +
              '\n');
    out.Save(c.picture, [&] { files::SaveText(c.picture, picture::PngBytes(drawing, c.picture)); });
    out.Save(c.table, [&] { files::SaveText(c.table, report::Csv(run.tally)); });
    out.Save(c.electrons, [&] { SaveElectrons(c.electrons, run); });
    if (!run.error.empty()) {
        Say(WithCause(run.error, run.setup));
        out.Add(kExitArithmetic);
    }
    return out.Code();
}

/// A progress line on standard error, rewritten in place, when it is a terminal.
class Progress {
  public:
    explicit Progress(std::size_t cases) : cases_(cases), shown_(isatty(2) != 0) {}
    ~Progress() {
        if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
    }
    void Done(std::int64_t electrons) {
        ++done_;
        electrons_ += electrons;
        if (!shown_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = seconds > 0 ? electrons_ / seconds : 0;
        const double left =
            done_ > 0 ? seconds / static_cast<double>(done_) * static_cast<double>(cases_ - done_)
                      : 0;
        std::fprintf(stderr,
                     "\r\033[Ksweep: %zu of %zu cases done, %.0f electrons a second, "
                     "about %.0f s left",
                     done_, cases_, rate, left);
        std::fflush(stderr);
        drawn_ = true;
    }

  private:
    std::size_t cases_, done_ = 0;
    double electrons_ = 0;
    bool shown_, drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

/// Says on standard error which cases of `block` failed (their workers died) and why; whether
/// any did.
bool SayFailures(const parts::Sweep& sweep, engine::RunBlock block) {
    constexpr std::int64_t kShown = 20;
    std::int64_t failed = 0;
    for (std::int64_t i = block.first; i < block.first + block.count; ++i) {
        const parts::CaseResult& r = sweep.results[static_cast<std::size_t>(i)];
        if (r.failure.empty()) continue;
        if (++failed <= kShown)
            Say("case " + std::to_string(i) + " (" +
                parts::CaseText(sweep.axes, sweep.cases[static_cast<std::size_t>(i)]) +
                ") failed: " + r.failure);
    }
    if (failed > kShown) Say("and " + std::to_string(failed - kShown) + " more cases failed");
    return failed > 0;
}

/// A sweep's outputs: the rows on standard output, the summary, the long table and the chart.
/// Every output that can be written is written.
int ReportSweep(const parts::Sweep& sweep, const CommandLine& c) {
    Outputs out(c);
    const auto table = parts::CaseTable(sweep.axes, sweep.cases, sweep.results);
    out.Print(report::Aligned(table));
    out.Save(c.summary, [&] { files::SaveText(c.summary, parts::TableCsv(table)); });
    out.Save(c.table, [&] {
        files::SaveText(c.table, parts::LongCsv(sweep.axes, sweep.cases, sweep.results));
    });
    out.Save(c.picture, [&] {
        if (!sweepChartWriter)
            throw core::SystemError("Cannot write \"" + c.picture +
                                    "\": this program draws no charts");
        sweepChartWriter(c.picture, sweep);
    });
    if (SayFailures(sweep, {0, static_cast<std::int64_t>(sweep.cases.size())}))
        out.Add(kExitWorkerDied);
    bool error = false;
    for (std::size_t i = 0; i < sweep.results.size(); ++i) {
        const std::string& why = sweep.results[i].error;
        error |= !why.empty();
        // The table has the error; its known cause is said beside it.
        // A whole sweep's case that ran gave its setup to its task: its run has it.
        const parts::Setup& setup = sweep.cases[i].setup == parts::Setup{}
                                        ? sweep.results[i].run.setup
                                        : sweep.cases[i].setup;
        const std::string cause =
            params::ErrorCause(params::ValuesOf(setup.texts, '.'), why, {}, '.');
        const std::string which = parts::CaseText(sweep.axes, sweep.cases[i]) + ": ";
        if (!cause.empty())
            Say((why.rfind(which, 0) == 0 ? "" : which) + why + "; cause: " + cause);
    }
    if (error) out.Add(kExitArithmetic);
    return out.Code();
}

/// The warnings of a block of a sweep's cases: one that every case shares once, the others
/// for their case.
void WarnCases(const parts::Sweep& sweep, engine::RunBlock block) {
    std::vector<std::vector<std::string>> warnings;
    for (auto i = block.first; i < block.first + block.count; ++i)
        warnings.push_back(WarningsOf(sweep.cases[static_cast<std::size_t>(i)].setup));
    auto shared = [&](const std::string& w) {
        return std::all_of(warnings.begin(), warnings.end(), [&](const auto& each) {
            return std::find(each.begin(), each.end(), w) != each.end();
        });
    };
    if (!warnings.empty())
        for (const std::string& w : warnings.front())
            if (shared(w)) Warn({w});
    for (std::size_t k = 0; k < warnings.size(); ++k)
        for (const std::string& w : warnings[k])
            if (!shared(w))
                Warn({w}, parts::CaseText(sweep.axes,
                                          sweep.cases[static_cast<std::size_t>(block.first) + k]) +
                              ": ");
}

/// A sweep, or the block of its cases that --part names: every case run on the workers (in
/// this process with one job), then the rows, or the sweep part file.
int RunSweep(const CommandLine& c, const parts::Setup& base, parts::Frame frame, int jobs) {
    parts::Sweep sweep;
    try {
        for (const std::string& s : c.sweeps)
            sweep.axes.push_back(parts::ReadSweep(s));
        sweep.cases = parts::SweepCases(base, sweep.axes);
    } catch (const parts::SweepError& e) {
        throw Failure(2, e.what());
    }
    const auto total = static_cast<std::int64_t>(sweep.cases.size());
    const engine::RunBlock block = c.partIndex >= 0
                                       ? parts::BlockOf(c.partIndex, c.partCount, total)
                                       : engine::RunBlock{0, total};
    const std::string program = VALTRUNE_VERSION;
    sweep.results.resize(sweep.cases.size());
    std::vector<parts::Task> tasks;
    std::vector<std::size_t> taskCase;
    WarnCases(sweep, block);  // before the cases give their setups to their tasks
    // A case whose values cannot be accepted does not run; its row says why.
    for (auto i = static_cast<std::size_t>(block.first);
         i < static_cast<std::size_t>(block.first + block.count); ++i) {
        try {
            params::Accept(sweep.cases[i].setup.texts, '.');
            const std::int64_t count = parts::ElectronsOf(sweep.cases[i].setup);
            // The task takes the case's setup: no output needs it again.
            tasks.push_back({std::move(sweep.cases[i].setup), {0, count}});
            sweep.cases[i].setup = {};
            taskCase.push_back(i);
        } catch (const core::SystemError& e) {
            sweep.results[i].error = parts::CaseText(sweep.axes, sweep.cases[i]) + ": " + e.what();
        }
    }
    // A whole sweep's outputs show no case's pixels, so its cases keep none, and a case keeps
    // only what the outputs show: its tally and error, not its setup (the case has it). The
    // zoom stays: plotting a position can end a run with an error. A sweep part holds each
    // case's whole part.
    const bool whole = c.partIndex < 0;
    const parts::Frame caseFrame = whole ? parts::Frame{0, 0, frame.zoom} : frame;
    std::vector<std::int64_t> electrons;
    for (const parts::Task& t : tasks)
        electrons.push_back(t.block.count);
    Progress progress(tasks.size());
    auto take = [&](std::size_t t, const parts::TaskResult& r) {
        parts::CaseResult& result = sweep.results[taskCase[t]];
        result = parts::CaseOf(r);
        if (whole && result.error.empty()) result.run.setup = {};  // an error's cause needs it
        progress.Done(electrons[t]);
    };
    try {
        if (jobs <= 1) {
            for (std::size_t t = 0; t < tasks.size(); ++t) {
                take(t, {parts::FlyBlock(tasks[t].setup, tasks[t].block, caseFrame, program), ""});
                tasks[t] = {};
            }
        } else {
            parts::TaskPool pool(std::move(tasks), caseFrame, jobs, program);
            while (pool.Poll(-1, take)) {
            }
        }
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    if (c.partIndex < 0) return ReportSweep(sweep, c);
    parts::SweepPart part{program, base, sweep.axes, total, block, {}};
    part.results.assign(sweep.results.begin() + block.first,
                        sweep.results.begin() + block.first + block.count);
    Outputs out(c);
    const std::string cases = block.count == 0 ? "no cases"
                              : block.count == 1
                                  ? "case " + std::to_string(block.first)
                                  : "cases " + std::to_string(block.first) + " ... " +
                                        std::to_string(block.first + block.count - 1);
    if (out.Save(c.savePart, [&] { files::SaveText(c.savePart, parts::WriteSweepPart(part)); }))
        out.Print("sweep part " + std::to_string(c.partIndex) + "/" + std::to_string(c.partCount) +
                  " of " + std::to_string(total) + " cases (" + cases + "); written to " +
                  c.savePart + "\n");
    for (const parts::CaseResult& r : part.results)
        if (!r.error.empty()) out.Add(kExitArithmetic);
    if (SayFailures(sweep, block)) out.Add(kExitWorkerDied);
    return out.Code();
}

/// The time step check: the setup at its time step, at half and at a quarter of it, each with
/// every electron's record, on the workers; the report, and the per-line CSV.
int CheckStep(const CommandLine& c, const parts::Setup& setup, parts::Frame frame) {
    std::array<parts::Setup, 3> setups;
    parts::StepCheck check;
    try {
        setups = parts::StepCheckSetups(setup);
        for (const parts::Setup& s : setups)
            params::Accept(s.texts, '.');  // a step that cannot be accepted, before any flies
    } catch (const core::SystemError& e) {
        throw Failure(2, "\"" + c.file + "\": " + e.what());
    }
    const int row = params::RowOfKey("time_step_ns");
    std::vector<parts::Task> tasks;
    for (std::size_t k = 0; k < 3; ++k) {
        check.steps[k] = setups[k].texts[row];
        tasks.push_back({setups[k], {0, parts::ElectronsOf(setups[k])}, true});
    }
    const std::string program = VALTRUNE_VERSION;
    const int jobs = std::min(3, c.jobs > 0 ? c.jobs : parts::ProcessorCount());
    try {
        if (jobs <= 1) {
            for (std::size_t k = 0; k < 3; ++k)
                check.runs[k] =
                    parts::FlyBlock(tasks[k].setup, tasks[k].block, frame, program, true);
        } else {
            const std::vector<parts::TaskResult> results =
                parts::FlyTasks(tasks, frame, jobs, program);
            for (std::size_t k = 0; k < 3; ++k) {
                if (!results[k].failure.empty())
                    throw parts::WorkerError("the worker of the run at " + check.steps[k] + " ns " +
                                             results[k].failure);
                check.runs[k] = results[k].part;
            }
        }
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    Outputs out(c);
    out.Print(parts::StepCheckText(check));
    out.Save(c.table, [&] { files::SaveText(c.table, parts::StepCheckCsv(check)); });
    if (parts::StepCheckFailed(check)) out.Add(kExitArithmetic);
    return out.Code();
}

/// Whether a run asks for its picture: a whole run (not a sweep, a step check or a part)
/// with --png. Only then are the electrodes drawn.
bool WantsRunPicture(const CommandLine& c) {
    return !c.picture.empty() && c.sweeps.empty() && !c.checkStep && c.partIndex < 0;
}

int RunFile(const CommandLine& c) {
    CheckOutputs(c);
    parts::Setup setup;
    setup.maxSteps = c.maxSteps;
    picture::Surface electrodes;
    std::int64_t total = 0;
    try {
        const params::ParameterFile file =
            params::ReadParameterFile(files::ReadText(c.file, params::kMaxFileBytes), c.file);
        setup.texts = file.texts;
        params::AcceptParameterFile(file, c.file);
    } catch (const std::bad_alloc&) {
        throw Failure(
            6, "out of memory while reading \"" + core::Echo(c.file, core::kEchoNameLength) + "\"");
    } catch (const std::exception& e) {
        throw Failure(2, WithCause(e.what(), setup));
    }
    const parts::Frame frame = StoredFrame();
    try {
        // The parameters as Accept takes them, and, for a run's picture, the electrodes as
        // the window draws them before a run: either can fail before any electron flies.
        params::Accept(setup.texts, '.');
        if (WantsRunPicture(c)) electrodes = ElectrodePicture(frame);
        total = parts::ElectronsOf(setup);
    } catch (const core::SystemError& e) {
        throw Failure(2, WithCause("\"" + c.file + "\": " + e.what(), setup));
    }
    const std::string program = VALTRUNE_VERSION;
    // The warnings come before the run: a sweep's for its cases, the step check's for the
    // setup it checks.
    if (c.sweeps.empty()) Warn(WarningsOf(setup));
    if (!c.sweeps.empty())
        return RunSweep(c, setup, frame, c.jobs > 0 ? c.jobs : parts::ProcessorCount());
    if (c.checkStep) return CheckStep(c, setup, frame);
    // Without --jobs, a worker per processor, but none for fewer than kElectronsPerWorker
    // electrons: starting one costs about as much as flying a hundred.
    const std::int64_t blockElectrons =
        c.partIndex >= 0 ? parts::BlockOf(c.partIndex, c.partCount, total).count : total;
    const int jobs = c.jobs > 0
                         ? c.jobs
                         : static_cast<int>(std::max<std::int64_t>(
                               1, std::min<std::int64_t>(parts::ProcessorCount(),
                                                         blockElectrons / kElectronsPerWorker)));
    if (c.partIndex >= 0) {
        const engine::RunBlock block = parts::BlockOf(c.partIndex, c.partCount, total);
        parts::Part part;
        try {
            part = parts::FlyOnWorkers(setup, block, frame, jobs, program, !c.electrons.empty());
        } catch (const parts::WorkerError& e) {
            throw Failure(5, e.what());
        }
        // Every output is tried, whichever fails.
        Outputs out(c);
        const bool saved =
            out.Save(c.savePart, [&] { files::SaveText(c.savePart, parts::WritePart(part)); });
        out.Save(c.electrons, [&] { SaveElectrons(c.electrons, part); });
        const std::string range = parts::ElectronsText(block);
        if (saved)
            out.Print("part " + std::to_string(c.partIndex) + "/" + std::to_string(c.partCount) +
                      " of " + std::to_string(total) + " electrons (" + range +
                      "): " + report::Summary(part.tally) + "; written to " + c.savePart + "\n");
        if (!part.error.empty()) {
            Say(WithCause(part.error, setup));
            out.Add(kExitArithmetic);
        }
        return out.Code();
    }
    parts::Part run;
    try {
        // Without a picture the run keeps no pixels: a surface of 0 x 0 plots nothing (the
        // pixel's arithmetic, whose errors are the run's, is still done).
        const parts::Frame plotted = WantsRunPicture(c) ? frame : parts::Frame{0, 0, frame.zoom};
        run = parts::FlyOnWorkers(setup, {0, total}, plotted, jobs, program, !c.electrons.empty());
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    return Report(
        run,
        WantsRunPicture(c) ? WithPixels(std::move(electrodes), run.pixels) : picture::Surface(), c);
}

/// The whole sweep from its part files' texts, and its outputs.
int MergeSweepParts(const CommandLine& c, const std::vector<std::string>& texts) {
    std::vector<parts::NamedSweepPart> named;
    parts::Sweep sweep;
    try {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!parts::IsSweepPart(texts[i]))
                throw parts::PartError("\"" + c.parts[i] + "\": not a sweep's part file, as \"" +
                                       c.parts.front() + "\" is");
            named.push_back({c.parts[i], parts::ReadSweepPart(texts[i], c.parts[i])});
        }
        sweep = parts::MergeSweep(named, VALTRUNE_VERSION);
    } catch (const std::bad_alloc&) {
        throw Failure(kExitOutOfMemory, "out of memory while merging the sweep's parts");
    } catch (const std::exception& e) {
        throw Failure(2, e.what());
    }
    return ReportSweep(sweep, c);
}

/// The whole run, or the whole sweep, from its part files.
int MergeParts(const CommandLine& c) {
    CheckOutputs(c);
    std::vector<std::string> texts;
    std::vector<parts::NamedPart> named;
    parts::Part run;
    picture::Surface picture;
    for (const std::string& file : c.parts) {
        try {
            // A part file is as large as its run makes it: it is read whole, whatever its size.
            texts.push_back(files::ReadText(file, std::numeric_limits<long long>::max()));
        } catch (const std::bad_alloc&) {
            throw Failure(kExitOutOfMemory, "out of memory while reading \"" +
                                                core::Echo(file, core::kEchoNameLength) + "\"");
        } catch (const std::exception& e) {
            throw Failure(2, e.what());
        }
    }
    if (parts::IsSweepPart(texts.front())) return MergeSweepParts(c, texts);
    if (!c.summary.empty()) {
        throw Failure(
            2, "--summary goes with a sweep: \"" + c.parts.front() + "\" is a run's part file");
    }
    try {
        for (std::size_t i = 0; i < texts.size(); ++i)
            named.push_back({c.parts[i], parts::ReadPart(texts[i], c.parts[i])});
        run = parts::Merge(named, VALTRUNE_VERSION);
        if (!c.electrons.empty() && !run.hasElectrons)
            throw parts::PartError(
                "the parts hold no electrons' records: run them with "
                "--electrons to write them at the merge");
    } catch (const std::bad_alloc&) {
        throw Failure(kExitOutOfMemory, "out of memory while merging the parts");
    } catch (const std::exception& e) {
        throw Failure(2, e.what());
    }
    try {
        if (!c.picture.empty()) picture = RunPicture(run);
    } catch (const core::SystemError& e) {
        throw Failure(2, "\"" + c.parts.front() + "\": " + e.what());
    }
    return Report(run, picture, c);
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLine c;
    auto fail = [&](const std::string& why) {
        c.mode = CommandLine::Mode::Error;
        c.error = why;
        return c;
    };
    if (arguments.size() >= 2 && arguments[1] == "--worker") {
        c.mode = CommandLine::Mode::Worker;
        c.workerArguments.assign(arguments.begin() + 2, arguments.end());
        return c;
    }
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
    bool merge = false, help = false, version = false, optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            help = true;
            continue;
        }
        if (a == "-v" || a == "--version") {
            version = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) return fail("unknown option '" + core::Echo(a) + "'");
        std::string name = a.substr(2), value;
        const auto eq = name.find('=');
        const bool inline_ = eq != std::string::npos;
        if (inline_) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "check-step" && !inline_) {
            if (c.checkStep) return fail("--check-step is given twice");
            c.checkStep = true;
            continue;
        }
        if (name == "merge" && !inline_) {
            if (merge) return fail("--merge is given twice");
            merge = true;
            continue;
        }
        if (!TakesValue(name)) return fail("unknown option '--" + core::Echo(name) + "'");
        if (!inline_) {
            if (i + 1 >= arguments.size()) return fail("--" + name + " needs a value");
            value = arguments[++i];
        }
        if (name == "sweep") {
            c.sweeps.push_back(value);
            continue;
        }
        if (!values.emplace(name, value).second) return fail("--" + name + " is given twice");
    }
    if (help) {
        c.mode = CommandLine::Mode::Help;
        return c;
    }
    if (version) {
        c.mode = CommandLine::Mode::Version;
        return c;
    }
    auto has = [&](const char* name) { return values.count(name) != 0; };
    auto get = [&](const char* name) { return has(name) ? values.at(name) : std::string(); };
    c.picture = get("png");
    c.table = get("csv");
    c.savePart = get("save-part");
    c.summary = get("summary");
    c.electrons = get("electrons");
    std::string toStandardOutput;
    for (const char* name : {"png", "csv", "summary", "electrons", "save-part"}) {
        if (get(name) != "-") continue;
        if (!toStandardOutput.empty())
            return fail("--" + toStandardOutput + " and --" + name +
                        " both ask for standard output ('-'): at most one output can have it");
        toStandardOutput = name;
    }
    if (c.checkStep && (!has("run") || !c.sweeps.empty() || has("part") || has("png") ||
                        has("electrons") || has("summary")))
        return fail("--check-step goes with --run, and with --csv, --jobs and --max-steps only");
    if (has("electrons") && !c.sweeps.empty()) return fail("--electrons does not go with --sweep");
    if (has("summary") && c.sweeps.empty() && !merge)
        return fail("--summary goes with --sweep or with --merge of a sweep's parts");
    if (!c.sweeps.empty() && !has("run")) return fail("--sweep goes with --run");
    if (c.sweeps.size() > 2) return fail("at most two --sweep");
    if (has("max-steps")) {
        const std::string v = get("max-steps");
        if (TooLarge(v))
            return fail("--max-steps " + core::Echo(v) + " is too large: the largest is " +
                        std::to_string(INT64_MAX));
        if (!ReadNumber(v, 1, INT64_MAX, c.maxSteps))
            return fail("--max-steps takes a whole number of at least 1");
    }
    if (has("jobs")) {
        std::int64_t jobs = 0;
        if (!ReadNumber(get("jobs"), 1, 1024, jobs))
            return fail("--jobs takes a whole number from 1 to 1024");
        c.jobs = static_cast<int>(jobs);
    }
    if (has("part")) {
        const std::string v = get("part");
        const auto slash = v.find('/');
        std::int64_t k = -1, m = 0;
        if (slash == std::string::npos || !ReadNumber(v.substr(slash + 1), 1, INT32_MAX, m) ||
            !ReadNumber(v.substr(0, slash), 0, m - 1, k))
            return fail("--part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4");
        c.partIndex = k;
        c.partCount = m;
    }
    if (merge) {
        if (has("run")) return fail("--run and --merge do not go together");
        if (has("max-steps") || has("jobs") || has("part") || has("save-part"))
            return fail("--max-steps, --jobs, --part and --save-part go with --run");
        if (positional.empty()) return fail("--merge needs the part files to merge");
        c.mode = CommandLine::Mode::Merge;
        c.parts = positional;
        return c;
    }
    if (has("run")) {
        if (!positional.empty()) return fail("--run takes one file, and no other may follow");
        if (has("part") != has("save-part")) return fail("--part and --save-part go together");
        if (has("part") && (has("png") || has("csv") || has("summary")))
            return fail(
                "a part writes a part file only: --png, --csv and --summary go with a whole "
                "run or with --merge");
        c.mode = CommandLine::Mode::Run;
        c.file = get("run");
        return c;
    }
    if (!values.empty())
        return fail("--png, --csv, --max-steps, --jobs, --part and --save-part go with --run");
    if (positional.size() > 1) return fail("at most one parameter file");
    if (!positional.empty()) c.file = positional.front();
    return c;
}

namespace {

int RunMode(const CommandLine& c) {
    switch (c.mode) {
        case CommandLine::Mode::Error:
            std::fprintf(stderr, "valtrune: %s\nTry 'valtrune --help'.\n", c.error.c_str());
            return 2;
        case CommandLine::Mode::Help:
            return Print(kHelp) ? 0 : 4;
        case CommandLine::Mode::Version:
            return Print("valtrune " VALTRUNE_VERSION "\n") ? 0 : 4;
        case CommandLine::Mode::Run:
            return RunFile(c);
        case CommandLine::Mode::Merge:
            return MergeParts(c);
        case CommandLine::Mode::Worker:
            return parts::ServeWorker(c.workerArguments, VALTRUNE_VERSION);
        case CommandLine::Mode::Windows:
            break;
    }
    return 2;
}

}  // namespace

void SetSweepChartWriter(SweepChartWriter writer) {
    sweepChartWriter = writer;
}

int RunCommand(const CommandLine& c) {
    // A pipe nobody reads, or the file size limit, fails a write (an output) as any other
    // failure does, instead of ending the program without a word.
    files::IgnoreWriteSignals();
    // Every failure of a command ends here: its message, and its exit code.
    try {
        return RunMode(c);
    } catch (const Failure& f) {
        Say(f.what());
        return f.code();
    } catch (const std::bad_alloc&) {
        // Where no step names what it was doing, the command does.
        Say(c.mode == CommandLine::Mode::Merge
                ? "out of memory while merging the parts"
                : "out of memory while running \"" + core::Echo(c.file, core::kEchoNameLength) +
                      "\"");
        return kExitOutOfMemory;
    }
}
