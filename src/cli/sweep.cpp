// A sweep on the command line: its cases, their warnings, progress and outputs.
#include "cli/commandline.h"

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

#include "cli/commands.h"
#include "core/core.h"
#include "core/echo.h"
#include "files/files.h"
#include "files/part.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "report/electrons.h"
#include "report/report.h"
#include "runs/executor.h"
#include "runs/workers.h"
#include "studies/stepcheck.h"
#include "studies/stepcheck_study.h"
#include "studies/sweep.h"
#include "studies/sweep_study.h"

namespace cli {

namespace {

/// A progress line on standard error, rewritten in place, when it is a terminal.
class Progress {
  public:
    explicit Progress(bool plain) : terminal_(isatty(2) != 0), shown_(terminal_ || plain) {}
    ~Progress() {
        if (terminal_ && drawn_) std::fputs("\r\033[K", stderr);
    }
    /// A case flew, of `cases` to fly.
    void Done(std::int64_t electrons, std::size_t cases) {
        cases_ = cases;
        ++done_;
        electrons_ += electrons;
        if (!shown_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double left =
            done_ > 0 ? seconds / static_cast<double>(done_) * static_cast<double>(cases_ - done_)
                      : 0;
        const double rate = seconds > 0 ? electrons_ / seconds : 0;
        std::fprintf(stderr,
                     "%ssweep: %zu of %zu cases done, %.0f electrons a second, "
                     "about %.0f s left%s",
                     terminal_ ? "\r\033[K" : "", done_, cases_, rate, left, terminal_ ? "" : "\n");
        std::fflush(stderr);
        drawn_ = true;
    }

  private:
    std::size_t cases_ = 0, done_ = 0;
    double electrons_ = 0;
    bool terminal_, shown_, drawn_ = false;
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
                ") failed: " + r.failure.Text());
    }
    if (failed > kShown) Say("and " + std::to_string(failed - kShown) + " more cases failed");
    return failed > 0;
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

}  // namespace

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
    out.Save(c.picture, [&] { SaveSweepChart(c.picture, ChartKind::Png, sweep); });
    out.Save(c.chartSvg, [&] { SaveSweepChart(c.chartSvg, ChartKind::Svg, sweep); });
    out.Save(c.chartPdf, [&] { SaveSweepChart(c.chartPdf, ChartKind::Pdf, sweep); });
    if (SayFailures(sweep, {0, static_cast<std::int64_t>(sweep.cases.size())}))
        out.Add(kExitWorkerDied);
    bool error = false;
    for (std::size_t i = 0; i < sweep.results.size(); ++i) {
        const std::string why = sweep.results[i].error.Text();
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

/// A sweep, or the block of its cases that --part names: every case run on the workers (in
/// this process with one job), then the rows, or the sweep part file.
int RunSweep(const CommandLine& c, const parts::Setup& base, parts::Frame frame, int jobs) {
    studies::SweepStudy study;
    try {
        std::vector<parts::SweepAxis> axes;
        for (const std::string& s : c.sweeps)
            axes.push_back(parts::ReadSweep(s));
        study = studies::SweepStudy(base, std::move(axes));
    } catch (const parts::SweepError& e) {
        throw Failure(2, e.what());
    }
    const auto total = static_cast<std::int64_t>(study.Result().cases.size());
    const engine::RunBlock block = c.partIndex >= 0
                                       ? parts::BlockOf(c.partIndex, c.partCount, total)
                                       : engine::RunBlock{0, total};
    const std::string program = VALTRUNE_VERSION;
    WarnCases(study.Result(), block);  // before the cases give their setups to their tasks
    // A whole sweep's outputs show no case's pixels, so its cases keep none, and a case keeps
    // only what the outputs show: its tally and error, not its setup (the case has it). The
    // zoom stays: plotting a position can end a run with an error. A sweep part holds each
    // case's whole part.
    const bool whole = c.partIndex < 0;
    const parts::Frame caseFrame = whole ? parts::Frame{0, 0, frame.zoom} : frame;
    // The progress counts the electrons of every case that flew, refused ones not.
    std::vector<std::int64_t> electrons;
    for (auto i = block.first; i < block.first + block.count; ++i)
        try {
            electrons.push_back(
                parts::ElectronsOf(study.Result().cases[static_cast<std::size_t>(i)].setup));
        } catch (const core::SystemError&) {
            electrons.push_back(0);
        }
    Progress progress(c.progress);
    try {
        const std::unique_ptr<runs::Executor> executor = runs::ExecutorFor(jobs, program);
        study.Run(*executor, studies::SweepStudy::CasesOf(block), caseFrame, whole,
                  [&](std::size_t i, const parts::CaseResult& r) {
                      if (!r.ran && r.failure.empty()) return;  // refused: it never flew
                      progress.Done(electrons[i - static_cast<std::size_t>(block.first)],
                                    study.Tasks());
                  });
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    const parts::Sweep& sweep = study.Result();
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

}  // namespace cli
