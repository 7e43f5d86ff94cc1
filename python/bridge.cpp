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
#include "engine/integrator.h"
#include "files/part.h"
#include "numtext/numtext.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "params/params.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "report/electrons.h"
#include "report/report.h"
#include "runs/executor.h"
#include "runs/fly.h"
#include "runs/workers.h"
#include "studies/stepcheck.h"
#include "studies/stepcheck_study.h"
#include "studies/sweep.h"
#include "studies/sweep_study.h"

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

using params::kIntegratorKey;

/// The integrator `name` names; SetupError when none.
engine::Integrator IntegratorNamed(const std::string& name) {
    engine::Integrator i = engine::Integrator::Model;
    if (!engine::IntegratorOf(name, i))
        throw SetupError(std::string(kIntegratorKey) + ": \"" + core::Echo(name) +
                         "\" is not an integrator: " + engine::IntegratorList());
    return i;
}

parts::Setup ToParts(const Setup& setup) {
    parts::Setup s;
    s.texts = params::DefaultTexts('.');
    s.maxSteps = setup.maxSteps;
    for (const auto& [key, text] : setup.values) {
        if (key == kIntegratorKey) {
            s.integrator = IntegratorNamed(text);
            continue;
        }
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

/// The tasks flown in this process polled one at a time: while one flies, Ctrl+C stops its
/// flight at the next step (as STOP does) and tells the caller.
class InterruptibleBatch final : public runs::Batch {
  public:
    InterruptibleBatch(std::unique_ptr<runs::Batch> batch, bool here)
        : batch_(std::move(batch)), here_(here) {}
    bool Poll(int timeoutMs, const parts::TaskDone& done) override {
        if (!here_) return batch_->Poll(timeoutMs, done);
        StopOnInterrupt stop;
        return batch_->Poll(timeoutMs, done);
    }
    void Add(std::vector<parts::Task> tasks) override { batch_->Add(std::move(tasks)); }
    void Stop() override { batch_->Stop(); }
    std::size_t Finished() const override { return batch_->Finished(); }

  private:
    std::unique_ptr<runs::Batch> batch_;
    bool here_;
};

/// The command line's executor for `jobs`, with Ctrl+C staying the caller's: the worker pool
/// would end the process on it, where the caller (Python) wants to hear of it and end the
/// workers itself, by Stop.
class CallerExecutor final : public runs::Executor {
  public:
    explicit CallerExecutor(int jobs)
        : executor_(runs::ExecutorFor(jobs, VALTRUNE_VERSION)), here_(jobs <= 1) {}
    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                       parts::Frame frame) override {
        struct sigaction before {};
        sigaction(SIGINT, nullptr, &before);
        std::unique_ptr<runs::Batch> batch = executor_->Start(std::move(tasks), frame);
        sigaction(SIGINT, &before, nullptr);
        return std::make_unique<InterruptibleBatch>(std::move(batch), here_);
    }

  private:
    std::unique_ptr<runs::Executor> executor_;
    bool here_;
};

/// Polls a study until it has nothing left running, asking `go` before the first poll and
/// after each; when it says stop, the study's tasks are ended and Interrupted is raised.
template <class Study>
void Drive(Study& study, const std::function<bool()>& go) {
    if (!go()) {
        study.Stop();
        throw Interrupted();
    }
    while (study.Poll(kPollMs))
        if (!go()) {
            study.Stop();
            throw Interrupted();
        }
    if (!go()) throw Interrupted();
}

std::vector<std::string> WarningsOf(const parts::Setup& setup) {
    return params::SetupWarnings(params::ValuesOf(setup.texts, '.'), setup.maxSteps);
}

}  // namespace

std::vector<Key> Keys() {
    std::vector<Key> keys;
    const params::Texts defaults = params::DefaultTexts('.');
    for (const params::SetupEntry& e : params::SetupEntries(defaults, engine::Integrator::Model))
        keys.push_back({e.key, e.text, params::kRows[e.row].integer != nullptr, false});
    // A setup names its integrator, the model's too.
    keys.push_back(
        {kIntegratorKey, engine::IntegratorName(engine::Integrator::Model), false, true});
    return keys;
}

std::int64_t DefaultMaxSteps() {
    return parts::kDefaultMaxSteps;
}

void CheckValue(const std::string& key, const std::string& text) {
    if (key == kIntegratorKey) {
        IntegratorNamed(text);
        return;
    }
    const int row = params::RowOfKey(key);
    if (row < 0) throw SetupError("unknown key \"" + core::Echo(key) + "\"");
    try {
        params::ConvertText(row, text);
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
    for (const params::SetupEntry& e : params::SetupEntries(s.texts, file.integrator))
        setup.values.emplace_back(e.key, e.text);
    // A setup names its integrator, the model's too.
    if (file.integrator == engine::Integrator::Model)
        setup.values.emplace_back(kIntegratorKey, engine::IntegratorName(file.integrator));
    return setup;
}

std::vector<std::string> Warnings(const Setup& setup) {
    return WarningsOf(ToParts(setup));
}

RunResult Run(const Setup& setup, int jobs, RunWants wants, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    parts::Setup s = ToParts(setup);
    s.hitPoints = wants.hitPoints;
    const std::int64_t total = Accepted(s);
    const parts::Frame stored = StoredFrame();
    // The electrodes as the window draws them before a run: their drawing can fail before any
    // electron flies. Without a picture the run keeps no pixels: a surface of 0 x 0 plots
    // nothing (the pixel's arithmetic, whose errors are the run's, is still done).
    picture::Surface electrodes;
    if (wants.picture) try {
            electrodes = ElectrodePicture(stored);
        } catch (const core::SystemError& e) {
            throw SetupError(WithCause(e.what(), s));
        }
    const parts::Frame frame = wants.picture ? stored : parts::Frame{0, 0, stored.zoom};
    if (jobs <= 0)
        jobs = static_cast<int>(std::max<std::int64_t>(
            1, std::min<std::int64_t>(parts::ProcessorCount(), total / kElectronsPerWorker)));
    jobs = static_cast<int>(std::min<std::int64_t>({jobs, std::max<std::int64_t>(total, 1), 1024}));
    const std::string program = VALTRUNE_VERSION;
    std::int64_t done = 0;
    auto go = [&] { return check(done, total); };
    if (!go()) throw Interrupted();

    // The run in blocks, each flown from the state a fresh process has; their merge is the run.
    const std::int64_t pieces = std::min<std::int64_t>(
        std::max<std::int64_t>(total, 1), jobs <= 1 ? kPiecesInProcess : jobs * kPiecesPerWorker);
    std::vector<parts::Task> tasks;
    for (std::int64_t k = 0; k < pieces; ++k)
        tasks.push_back({s, parts::BlockOf(k, pieces, total), wants.electrons});
    std::vector<parts::NamedPart> named(tasks.size());
    std::vector<std::int64_t> counts;
    for (std::size_t k = 0; k < tasks.size(); ++k) {
        named[k].name = "block " + std::to_string(k + 1) + " of " + std::to_string(pieces) + " (" +
                        parts::ElectronsText(tasks[k].block) + ")";
        counts.push_back(tasks[k].block.count);
    }
    // A worker that dies ends the others at once, as the command line's run does.
    std::string failed;
    CallerExecutor executor(jobs);
    const std::unique_ptr<runs::Batch> batch = executor.Start(std::move(tasks), frame);
    const parts::TaskDone take = [&](std::size_t k, const parts::TaskResult& r) {
        if (!r.failure.empty() && failed.empty())
            failed = "the worker of " + named[k].name +
                     (r.process > 0 ? ", process " + std::to_string(r.process) : "") + " " +
                     r.failure.Text();
        named[k].part = r.part;
        done += counts[k];
    };
    try {
        while (batch->Poll(kPollMs, take) && failed.empty())
            if (!go()) throw Interrupted();
    } catch (...) {
        batch->Stop();
        throw;
    }
    batch->Stop();
    if (!failed.empty()) throw WorkerError(failed);
    if (!go()) throw Interrupted();
    const parts::Part run = parts::Merge(named, program, {0, total});
    RunResult r;
    r.emitted = run.tally.emitted;
    r.onPlates = engine::LandedCount(run.tally);
    r.stopped = run.tally.stopped;
    r.givenUp = run.tally.notLanded;
    if (!run.error.empty()) r.error = WithCause(run.error.Text(), run.setup);
    r.summary = report::Summary(run.tally);
    r.table = report::Aligned(report::ResultsTable(run.tally, '.')) + r.summary +
              report::IntegratorNote(run.setup.integrator) + '\n';
    r.csv = report::Csv(run.tally, run.setup.integrator);
    r.hasElectrons = run.hasElectrons;
    if (wants.electrons) r.electronsCsv = report::ElectronsCsv(run.electrons);
    if (wants.picture) {
        const picture::Surface drawing = WithPixels(std::move(electrodes), run.pixels);
        r.hasPicture = true;
        r.width = drawing.Width();
        r.height = drawing.Height();
        r.rgb.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const picture::Pixel p = drawing.At(x, y);
                r.rgb.push_back(static_cast<char>((p >> 16) & 0xff));
                r.rgb.push_back(static_cast<char>((p >> 8) & 0xff));
                r.rgb.push_back(static_cast<char>(p & 0xff));
            }
        try {
            r.png = picture::PngBytes(drawing, "the run's picture");
        } catch (const core::SystemError& e) {
            throw SetupError(e.what());
        }
    }
    return r;
}

SweepResult Sweep(const Setup& setup, const std::vector<Axis>& axes, int jobs, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    const parts::Setup base = ToParts(setup);
    Accepted(base);  // the setup every case changes must be one the command line runs
    studies::SweepStudy study;
    try {
        std::vector<parts::SweepAxis> list;
        for (const Axis& a : axes) {
            std::string values = a.range;
            if (values.empty())
                for (const std::string& v : a.values)
                    values += (values.empty() ? "" : ",") + v;
            list.push_back(parts::ReadSweep(a.key + "=" + values));
        }
        study = studies::SweepStudy(base, std::move(list));
    } catch (const core::SystemError& e) {
        throw SetupError(e.what());
    }
    if (jobs <= 0) jobs = parts::ProcessorCount();
    const parts::Sweep& sweep = study.Result();
    SweepResult out;
    // The warnings: one every case shares once, the others for their case.
    {
        std::vector<std::vector<std::string>> warnings;
        for (std::size_t k = 0; k < sweep.cases.size(); ++k)
            warnings.push_back(WarningsOf(study.CaseSetup(k)));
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
    // No output shows a case's pixels: the cases plot on no surface, at the batch zoom, and
    // keep only what the outputs show.
    const parts::Frame caseFrame{0, 0, StoredFrame().zoom};
    const auto total = static_cast<std::int64_t>(sweep.cases.size());
    std::int64_t done = 0;
    if (!check(done, total)) throw Interrupted();
    CallerExecutor executor(jobs);
    study.Start(executor, studies::SweepStudy::CasesOf({0, total}), caseFrame, true,
                [&](std::size_t, const parts::CaseResult&) { ++done; });
    Drive(study, [&] { return check(done, total); });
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
        // A case that ran gave its setup to its task: its run has it.
        const parts::Setup& caseSetup =
            sweep.cases[i].setup == parts::Setup{} ? r.run.setup : sweep.cases[i].setup;
        const std::string cause =
            params::ErrorCause(params::ValuesOf(caseSetup.texts, '.'), error, {}, '.');
        const std::string prefix = error.rfind(which + ": ", 0) == 0 ? "" : which + ": ";
        out.errors.push_back(prefix + error + (cause.empty() ? "" : "; cause: " + cause));
    }
    return out;
}

StepResult CheckStep(const Setup& setup, int jobs, const Check& check) {
    std::lock_guard<std::mutex> hold(engineLock);
    const parts::Setup s = ToParts(setup);
    Accepted(s);
    std::unique_ptr<studies::StepCheckStudy> study;
    try {
        // A step that cannot be accepted, before any flies.
        study = std::make_unique<studies::StepCheckStudy>(s);
    } catch (const core::SystemError& e) {
        throw SetupError(e.what());
    }
    jobs = std::min(3, jobs > 0 ? jobs : parts::ProcessorCount());
    if (!check(0, 3)) throw Interrupted();
    CallerExecutor executor(jobs);
    study->Start(executor, StoredFrame());
    Drive(*study, [&] { return check(study->Done(), 3); });
    if (!study->Failure().empty()) throw WorkerError(study->Failure());
    const parts::StepCheck& result = study->Result();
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
