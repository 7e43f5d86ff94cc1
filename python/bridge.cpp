// The module's door into the program: what the command line does for --run, --sweep and
// --check-step, with the results handed back as values and texts instead of printed.
#include "bridge.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "core/core.h"
#include "core/echo.h"
#include "files/part.h"
#include "forms/draw_layout.h"
#include "numtext/numtext.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "params/params.h"
#include "report/electrons.h"
#include "report/report.h"
#include "runs/fly.h"
#include "runs/workers.h"
#include "studies/stepcheck.h"
#include "studies/sweep.h"

namespace bridge {
namespace {

/// The engine is process state: one study at a time, whichever thread asks.
std::mutex engineLock;

/// How long a wait for the workers lasts before the caller's check is asked again.
constexpr int kPollMs = 50;
/// Without a given number of jobs, no worker is started for fewer electrons than this (as on
/// the command line: starting one costs about as much as flying a hundred).
constexpr std::int64_t kElectronsPerWorker = 500;
/// A run flown in this process is flown in at most this many blocks, so that the caller's
/// check is asked between them; the merge of the blocks is the single run exactly.
constexpr std::int64_t kPiecesInProcess = 20;
/// A run on workers is handed out in this many blocks a worker, so that progress is seen.
constexpr int kPiecesPerWorker = 4;

/// The surface a batch run plots on: the trajectory window's stored size, and the zoom at the
/// zoom bar's stored position ((position + 10) * 100 pixels per metre, as the window reads it).
parts::Frame BatchFrame() {
    return {drawlayout::kForm.outerWidth, drawlayout::kForm.outerHeight,
            (drawlayout::kZoomBarPosition + 10) * 100};
}

parts::Setup ToParts(const Setup& setup) {
    parts::Setup s;
    s.texts = params::DefaultTexts('.');
    s.maxSteps = setup.maxSteps;
    for (const auto& [key, text] : setup.values) {
        const int row = params::RowOfKey(key);
        if (row < 0) throw SetupError("unknown key \"" + key + "\"");
        s.texts[static_cast<std::size_t>(row)] = text;
    }
    return s;
}

std::string WithCause(const std::string& message, const parts::Setup& setup) {
    return params::WithCause(message, params::ValuesOf(setup.texts, '.'));
}

/// The setup accepted into the engine, and its electrons; SetupError for what Accept refuses.
std::int64_t Accepted(const parts::Setup& setup) {
    try {
        params::Accept(setup.texts, '.');
        return parts::ElectronsOf(setup);
    } catch (const core::SystemError& e) {
        throw SetupError(WithCause(e.what(), setup));
    }
}

/// A pool of workers whose Ctrl+C stays the caller's: the pool would end the process on it,
/// where the caller (Python) wants to hear of it and end the workers itself, by Stop.
class Pool {
  public:
    Pool(std::vector<parts::Task> tasks, parts::Frame frame, int jobs) {
        struct sigaction before {};
        sigaction(SIGINT, nullptr, &before);
        pool_.emplace(std::move(tasks), frame, jobs, VALTRUNE_VERSION);
        sigaction(SIGINT, &before, nullptr);
    }
    /// Polls until every task is done, or until `failed` says why one failed, asking `check`
    /// between waits; Interrupted when it says stop. Every worker is ended either way.
    void Drive(const parts::TaskDone& done, const std::function<bool()>& check,
               const std::string& failed) {
        for (;;) {
            const bool more = pool_->Poll(kPollMs, done);
            if (!check()) {
                pool_->Stop();
                throw Interrupted();
            }
            if (!failed.empty() || !more) {
                pool_->Stop();
                return;
            }
        }
    }

  private:
    std::optional<parts::TaskPool> pool_;
};

/// While a block flies in this process: Ctrl+C stops its flight at the next step (as STOP
/// does), and is passed on to the handler there was before, which tells the caller.
class StopOnInterrupt {
  public:
    StopOnInterrupt() {
        struct sigaction stop {};
        stop.sa_handler = Stop;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGINT, &stop, &before_);
    }
    ~StopOnInterrupt() { sigaction(SIGINT, &before_, nullptr); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  private:
    static void Stop(int signal) {
        engine::stopRequested = true;
        if ((before_.sa_flags & SA_SIGINFO) == 0 && before_.sa_handler != SIG_DFL &&
            before_.sa_handler != SIG_IGN)
            before_.sa_handler(signal);
    }
    static inline struct sigaction before_ {};
};

/// A block flown in this process, Ctrl+C stopping it.
parts::Part FlyHere(const parts::Setup& setup, engine::RunBlock block, parts::Frame frame,
                    bool electrons) {
    StopOnInterrupt stop;
    return parts::FlyBlock(setup, block, frame, VALTRUNE_VERSION, electrons);
}

std::vector<std::string> WarningsOf(const parts::Setup& setup) {
    return params::SetupWarnings(params::ValuesOf(setup.texts, '.'), setup.maxSteps);
}

}  // namespace

std::vector<Key> Keys() {
    std::vector<Key> keys;
    const params::Texts defaults = params::DefaultTexts('.');
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead())
            keys.push_back({params::kRows[row].key, defaults[static_cast<std::size_t>(row)],
                            params::kRows[row].integer != nullptr});
    return keys;
}

std::int64_t DefaultMaxSteps() {
    return parts::kDefaultMaxSteps;
}

void CheckValue(const std::string& key, const std::string& text) {
    const int row = params::RowOfKey(key);
    if (row < 0) throw SetupError("unknown key \"" + core::Echo(key) + "\"");
    try {
        if (params::kRows[row].real) numtext::TextToReal(text, '.');
        if (params::kRows[row].integer) numtext::TextToInt(text);
    } catch (const core::ConvertError& e) {
        throw SetupError(key + ": " + params::ConvertFailure(row, text, e));
    }
    // A value travels to the workers as a parameter file's line.
    if (text.find_first_of("\n\r#") != std::string::npos)
        throw SetupError(key + ": a value is one line without '#'");
}

Setup ReadSetup(const std::string& text, const std::string& name) {
    std::lock_guard<std::mutex> hold(engineLock);
    Setup setup;
    setup.maxSteps = parts::kDefaultMaxSteps;
    parts::Setup s;
    params::ParameterFile file;
    try {
        file = params::ReadParameterFile(text, name);
    } catch (const core::SystemError& e) {
        throw SetupError(e.what());
    }
    s.texts = file.texts;
    try {
        params::AcceptParameterFile(file, name);
    } catch (const core::SystemError& e) {
        throw SetupError(WithCause(e.what(), s));
    }
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead())
            setup.values.emplace_back(params::kRows[row].key,
                                      s.texts[static_cast<std::size_t>(row)]);
    return setup;
}

std::vector<std::string> Warnings(const Setup& setup) {
    return WarningsOf(ToParts(setup));
}

RunResult Run(const Setup& setup, int jobs, bool electrons, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    const parts::Setup s = ToParts(setup);
    const std::int64_t total = Accepted(s);
    if (jobs <= 0)
        jobs = static_cast<int>(std::max<std::int64_t>(
            1, std::min<std::int64_t>(parts::ProcessorCount(), total / kElectronsPerWorker)));
    jobs = static_cast<int>(std::min<std::int64_t>({jobs, std::max<std::int64_t>(total, 1), 1024}));
    const parts::Frame frame = BatchFrame();
    const std::string program = VALTRUNE_VERSION;
    std::int64_t done = 0;
    auto go = [&] { return check(done, total); };
    if (!go()) throw Interrupted();

    // The run in blocks, each flown from the state a fresh process has; their merge is the run.
    const std::int64_t pieces = std::min<std::int64_t>(
        std::max<std::int64_t>(total, 1), jobs <= 1 ? kPiecesInProcess : jobs * kPiecesPerWorker);
    std::vector<parts::Task> tasks;
    for (std::int64_t k = 0; k < pieces; ++k)
        tasks.push_back({s, parts::BlockOf(k, pieces, total), electrons});
    std::vector<parts::NamedPart> named(tasks.size());
    for (std::size_t k = 0; k < tasks.size(); ++k)
        named[k].name = "block " + std::to_string(k + 1) + " of " + std::to_string(pieces) + " (" +
                        parts::ElectronsText(tasks[k].block) + ")";
    if (jobs <= 1) {
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            named[k].part = FlyHere(s, tasks[k].block, frame, electrons);
            done += tasks[k].block.count;
            if (!go()) throw Interrupted();
        }
    } else {
        // A worker that dies ends the others at once, as the command line's run does.
        std::string failed;
        Pool pool(tasks, frame, jobs);
        pool.Drive(
            [&](std::size_t k, const parts::TaskResult& r) {
                if (!r.failure.empty() && failed.empty())
                    failed = "the worker of " + named[k].name +
                             (r.process > 0 ? ", process " + std::to_string(r.process) : "") + " " +
                             r.failure.Text();
                named[k].part = r.part;
                done += tasks[k].block.count;
            },
            go, failed);
        if (!failed.empty()) throw WorkerError(failed);
    }
    const parts::Part run = parts::Merge(named, program, {0, total});
    RunResult r;
    r.emitted = run.tally.emitted;
    r.onPlates = engine::LandedCount(run.tally);
    r.stopped = run.tally.stopped;
    r.givenUp = run.tally.notLanded;
    if (!run.error.empty()) r.error = WithCause(run.error.Text(), run.setup);
    r.summary = report::Summary(run.tally);
    r.table = report::Aligned(report::ResultsTable(run.tally, '.')) + r.summary + '\n';
    r.csv = report::Csv(run.tally);
    r.hasElectrons = run.hasElectrons;
    if (electrons) r.electronsCsv = report::ElectronsCsv(run.electrons);
    return r;
}

SweepResult Sweep(const Setup& setup, const std::vector<Axis>& axes, int jobs, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    const parts::Setup base = ToParts(setup);
    Accepted(base);  // the setup every case changes must be one the command line runs
    parts::Sweep sweep;
    try {
        for (const Axis& a : axes) {
            std::string values = a.range;
            if (values.empty())
                for (const std::string& v : a.values)
                    values += (values.empty() ? "" : ",") + v;
            sweep.axes.push_back(parts::ReadSweep(a.key + "=" + values));
        }
        sweep.cases = parts::SweepCases(base, sweep.axes);
    } catch (const core::SystemError& e) {
        throw SetupError(e.what());
    }
    if (jobs <= 0) jobs = parts::ProcessorCount();
    SweepResult out;
    // The warnings: one every case shares once, the others for their case.
    {
        std::vector<std::vector<std::string>> warnings;
        for (const parts::SweepCase& c : sweep.cases)
            warnings.push_back(WarningsOf(c.setup));
        auto shared = [&](const std::string& w) {
            return std::all_of(warnings.begin(), warnings.end(), [&](const auto& each) {
                return std::find(each.begin(), each.end(), w) != each.end();
            });
        };
        if (!warnings.empty())
            for (const std::string& w : warnings.front())
                if (shared(w)) out.warnings.push_back(w);
        for (std::size_t k = 0; k < warnings.size(); ++k)
            for (const std::string& w : warnings[k])
                if (!shared(w))
                    out.warnings.push_back(parts::CaseText(sweep.axes, sweep.cases[k]) + ": " + w);
    }
    sweep.results.resize(sweep.cases.size());
    std::vector<parts::Task> tasks;
    std::vector<std::size_t> taskCase;
    // A case whose values cannot be accepted does not run; its row says why.
    for (std::size_t i = 0; i < sweep.cases.size(); ++i) {
        try {
            params::Accept(sweep.cases[i].setup.texts, '.');
            tasks.push_back({sweep.cases[i].setup, {0, parts::ElectronsOf(sweep.cases[i].setup)}});
            taskCase.push_back(i);
        } catch (const core::SystemError& e) {
            sweep.results[i].error =
                core::Failure::OfSystem(e.what(), parts::CaseText(sweep.axes, sweep.cases[i]));
        }
    }
    // No output shows a case's pixels: the cases plot on no surface, at the batch zoom.
    const parts::Frame caseFrame{0, 0, BatchFrame().zoom};
    const auto total = static_cast<std::int64_t>(sweep.cases.size());
    std::int64_t done = total - static_cast<std::int64_t>(tasks.size());
    auto go = [&] { return check(done, total); };
    if (!go()) throw Interrupted();
    auto take = [&](std::size_t t, const parts::TaskResult& r) {
        sweep.results[taskCase[t]] = parts::CaseOf(r);
        ++done;
    };
    if (jobs <= 1) {
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            take(t, {FlyHere(tasks[t].setup, tasks[t].block, caseFrame, false), {}, 0});
            if (!go()) throw Interrupted();
        }
    } else {
        Pool pool(std::move(tasks), caseFrame, jobs);
        pool.Drive(take, go, std::string());
    }
    const auto table = parts::CaseTable(sweep.axes, sweep.cases, sweep.results);
    out.table = report::Aligned(table);
    out.summary = parts::TableCsv(table);
    out.csv = parts::LongCsv(sweep.axes, sweep.cases, sweep.results);
    for (std::size_t i = 0; i < sweep.results.size(); ++i) {
        const parts::CaseResult& r = sweep.results[i];
        const std::string which = parts::CaseText(sweep.axes, sweep.cases[i]);
        if (!r.failure.empty())
            out.failures.push_back("case " + std::to_string(i) + " (" + which +
                                   ") failed: " + r.failure.Text());
        if (r.error.empty()) continue;
        const std::string error = r.error.Text();
        const std::string cause =
            params::ErrorCause(params::ValuesOf(sweep.cases[i].setup.texts, '.'), error, {}, '.');
        const std::string prefix = error.rfind(which + ": ", 0) == 0 ? "" : which + ": ";
        out.errors.push_back(prefix + error + (cause.empty() ? "" : "; cause: " + cause));
    }
    return out;
}

StepResult CheckStep(const Setup& setup, int jobs, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    const parts::Setup s = ToParts(setup);
    Accepted(s);
    std::array<parts::Setup, 3> setups;
    try {
        setups = parts::StepCheckSetups(s);
        for (const parts::Setup& each : setups)
            params::Accept(each.texts, '.');  // a step that cannot be accepted, before any flies
    } catch (const core::SystemError& e) {
        throw SetupError(e.what());
    }
    const int row = params::RowOfKey("time_step_ns");
    parts::StepCheck result;
    std::vector<parts::Task> tasks;
    for (std::size_t k = 0; k < 3; ++k) {
        result.steps[k] = setups[k].texts[static_cast<std::size_t>(row)];
        tasks.push_back({setups[k], {0, parts::ElectronsOf(setups[k])}, true});
    }
    const parts::Frame frame = BatchFrame();
    jobs = std::min(3, jobs > 0 ? jobs : parts::ProcessorCount());
    std::int64_t done = 0;
    auto go = [&] { return check(done, 3); };
    if (!go()) throw Interrupted();
    if (jobs <= 1) {
        for (std::size_t k = 0; k < 3; ++k) {
            result.runs[k] = FlyHere(tasks[k].setup, tasks[k].block, frame, true);
            ++done;
            if (!go()) throw Interrupted();
        }
    } else {
        std::string failed;
        Pool pool(tasks, frame, jobs);
        pool.Drive(
            [&](std::size_t k, const parts::TaskResult& r) {
                if (!r.failure.empty() && failed.empty())
                    failed =
                        "the worker of the run at " + result.steps[k] + " ns " + r.failure.Text();
                result.runs[k] = r.part;
                ++done;
            },
            go, failed);
        if (!failed.empty()) throw WorkerError(failed);
    }
    StepResult out;
    out.steps.assign(result.steps.begin(), result.steps.end());
    out.report = parts::StepCheckText(result);
    out.csv = parts::StepCheckCsv(result);
    out.failed = parts::StepCheckFailed(result);
    return out;
}

void SetWorkerProgram(const std::string& path) {
    std::lock_guard<std::mutex> hold(engineLock);
    parts::SetWorkerCommand({path, "--worker"});
}

std::string Version() {
    return VALTRUNE_VERSION;
}

int Processors() {
    return parts::ProcessorCount();
}

}  // namespace bridge
