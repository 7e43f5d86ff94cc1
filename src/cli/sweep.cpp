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
#include <optional>
#include <stdexcept>
#include <string_view>

#include "cli/commands.h"
#include "cli/progress.h"
#include "core/core.h"
#include "core/echo.h"
#include "files/files.h"
#include "files/part.h"
#include "numtext/numtext.h"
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
void WarnCases(const studies::SweepStudy& study, engine::RunBlock block) {
    const parts::Sweep& sweep = study.Result();
    std::vector<std::vector<std::string>> warnings;
    if (block.count > 0) {
        // The rows no case changes read once, as params::ValuesOf reads them; each case's own
        // rows read alike.
        const parts::Setup first = study.CaseSetup(static_cast<std::size_t>(block.first));
        const params::Values same = params::ValuesOf(first.texts, '.');
        const auto valueOf = [](int row, const std::string& text) {
            std::optional<core::extended> value;
            const params::Row& r = params::kRows[row];
            try {
                if (r.real) value = numtext::TextToReal(text, '.') / r.divisor;
                if (r.integer) value = numtext::TextToInt(text);
            } catch (const core::ConvertError&) {
                // No value: no warning is found in this row.
            }
            return value;
        };
        warnings.reserve(static_cast<std::size_t>(block.count));
        for (auto i = block.first; i < block.first + block.count; ++i) {
            const parts::SweepCase& c = sweep.cases[static_cast<std::size_t>(i)];
            params::Values values = same;
            for (std::size_t a = 0; a < sweep.axes.size(); ++a)
                if (sweep.axes[a].row != parts::kIntegratorAxis)
                    values[static_cast<std::size_t>(sweep.axes[a].row)] =
                        valueOf(sweep.axes[a].row, c.values[a]);
            warnings.push_back(params::SetupWarnings(values, first.maxSteps));
        }
    }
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

/// A whole sweep's long table, written as its cases end (parts::LongCsvInOrder) to the file's
/// temporary file, renamed over it by Finish. A write that fails drops the file (no temporary
/// file stays) and writes no more; Finish raises its error, so that the outputs report it in
/// their order.
class LongTable {
  public:
    LongTable(const std::string& path, const parts::Sweep& sweep, engine::RunBlock block)
        : rows_(sweep, static_cast<std::size_t>(block.first), static_cast<std::size_t>(block.count),
                [this](std::string_view text) {
                    if (file_) file_->Write(text.data(), text.size());
                }) {
        Guard([&] { file_.emplace(path); });
    }

    void Ended(std::size_t i) {
        Guard([&] { rows_.Ended(i); });
    }
    void Finish() {
        Guard([&] {
            rows_.Finish();
            file_->Commit();
        });
        if (error_) std::rethrow_exception(error_);
    }

  private:
    /// Runs a step of the writing while none has failed; the first failure drops the file.
    template <class Step>
    void Guard(Step step) {
        if (error_) return;
        try {
            step();
        } catch (...) {
            error_ = std::current_exception();
            file_.reset();
        }
    }

    parts::LongCsvInOrder rows_;
    std::optional<files::OutputFile> file_;
    std::exception_ptr error_;
};

/// ReportSweep, the long table finished by `longTable` when it is given.
int Report(const parts::Sweep& sweep, const CommandLine& c, LongTable* longTable) {
    Outputs out(c);
    const auto table = parts::CaseTable(sweep.axes, sweep.cases, sweep.results);
    out.Print(report::Aligned(table));
    out.Save(c.summary, [&] { files::SaveText(c.summary, parts::TableCsv(table)); });
    out.Save(c.table, [&] {
        if (longTable != nullptr)
            longTable->Finish();
        else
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
        if (why.empty()) continue;
        error = true;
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

}  // namespace

/// A sweep's outputs: the rows on standard output, the summary, the long table and the chart.
/// Every output that can be written is written.
int ReportSweep(const parts::Sweep& sweep, const CommandLine& c) {
    return Report(sweep, c, nullptr);
}

namespace {

/// A sweep interrupted: for a whole sweep, the printout, the summary and the long table of the
/// cases that ended (no chart), and on standard error that it was interrupted; for a part,
/// nothing. Returns `code`.
int Interrupted(const parts::Sweep& sweep, const std::vector<bool>& ended, const CommandLine& c,
                LongTable* longTable, int code) {
    if (c.partIndex >= 0) {
        Say("interrupted: nothing written");
        return code;
    }
    parts::Sweep done;
    done.axes = sweep.axes;
    for (std::size_t i = 0; i < ended.size(); ++i)
        if (ended[i]) {
            done.cases.push_back(sweep.cases[i]);
            done.results.push_back(sweep.results[i]);
        }
    CommandLine tables = c;
    tables.picture.clear();
    tables.chartSvg.clear();
    tables.chartPdf.clear();
    Report(done, tables, longTable);
    Say("interrupted: " + std::to_string(done.cases.size()) + " of " +
        std::to_string(sweep.cases.size()) + " cases finished, only they are written");
    return code;
}

}  // namespace

/// A sweep, or the block of its cases that --part names: every case run on the workers (in
/// this process with one job), then the rows, or the sweep part file.
int RunSweep(const CommandLine& c, const parts::Setup& base, parts::Frame frame, int jobs) {
    const std::string program = VALTRUNE_VERSION;
    // A whole sweep's outputs show no case's pixels, so its cases keep none, and a case keeps
    // only what the outputs show: its tally and error, not its setup (the case has it). The
    // zoom stays: plotting a position can end a run with an error. A sweep part holds each
    // case's whole part.
    const bool whole = c.partIndex < 0;
    const parts::Frame caseFrame = whole ? parts::Frame{0, 0, frame.zoom} : frame;
    // The sweep's values are read and counted first: a refused sweep starts no worker.
    std::vector<parts::SweepAxis> axes;
    try {
        for (const std::string& s : c.sweeps)
            axes.push_back(parts::ReadSweep(s));
        parts::CaseCount(axes);
    } catch (const parts::SweepError& e) {
        throw Failure(2, e.what());
    }
    // The workers start before the cases are made: forked from a small process, they start
    // sooner and share none of the pages the sweep's cases and results take.
    const std::unique_ptr<runs::Executor> executor = runs::ExecutorFor(jobs, program);
    try {
        executor->Prepare(caseFrame);
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    studies::SweepStudy study;
    try {
        study = studies::SweepStudy(base, std::move(axes));
    } catch (const parts::SweepError& e) {
        throw Failure(2, e.what());
    }
    const auto total = static_cast<std::int64_t>(study.Result().cases.size());
    const engine::RunBlock block = c.partIndex >= 0
                                       ? parts::BlockOf(c.partIndex, c.partCount, total)
                                       : engine::RunBlock{0, total};
    WarnCases(study, block);
    StudyProgress progress("sweep", "cases", c.progress);
    // Ctrl+C (and the termination signals) end the cases still flying on the workers; those
    // that ended are written.
    std::vector<bool> ended(static_cast<std::size_t>(block.count), false);
    // On the workers the long table is written as the cases end, but after the summary when
    // both go to standard output. In this process it is written at the end: Ctrl+C ends the
    // program at once, and would leave the temporary file of one written all along.
    std::optional<LongTable> longTable;
    if (whole && jobs > 1 && !c.table.empty() &&
        !(!c.summary.empty() && (c.table == "-" || c.table.rfind("/dev/", 0) == 0)))
        longTable.emplace(c.table, study.Result(), block);
    int signal = 0;
    try {
        // In this process (one job) a block cannot be broken off: Ctrl+C ends the program.
        std::optional<parts::SignalCatch> signals;
        if (jobs > 1) signals.emplace();
        const studies::Cancel& caught = parts::SignalCatch::Caught();
        study.Start(
            *executor, studies::SweepStudy::CasesOf(block), caseFrame, whole,
            [&](std::size_t i, const parts::CaseResult&) {
                ended[i - static_cast<std::size_t>(block.first)] = true;
                if (longTable) longTable->Ended(i);
            },
            &caught);
        // A few times a second, so that the line moves while a slow block flies.
        while (!caught.load() && study.Poll(250))
            progress.Show(study.TasksFinished(), study.Tasks(), study.ElectronsFinished(),
                          study.Electrons());
        study.Stop();
        if (!caught.load())
            progress.Show(study.TasksFinished(), study.Tasks(), study.ElectronsFinished(),
                          study.Electrons());
        signal = parts::SignalCatch::Signal();
        progress.Clear();
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    const parts::Sweep& sweep = study.Result();
    LongTable* table = longTable ? &*longTable : nullptr;
    if (signal != 0) return Interrupted(sweep, ended, c, table, 128 + signal);
    if (c.partIndex < 0) return Report(sweep, c, table);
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
