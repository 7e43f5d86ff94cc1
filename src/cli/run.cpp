// A run: whole, a part of it, or the study it asks for.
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
#include "cli/progress.h"
#include "core/core.h"
#include "core/echo.h"
#include "files/files.h"
#include "files/part.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "picture/figure.h"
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

/// A run's progress on standard error (see ProgressLine): the electrons flown of the run's,
/// the rate from the first report on, so that the workers' start is no part of it.
class RunProgress {
  public:
    RunProgress(std::int64_t total, bool plain) : total_(total), line_(plain) {}
    bool Shown() const { return line_.Shown(); }
    bool Terminal() const { return line_.Terminal(); }
    /// The electrons flown so far.
    void Flown(std::int64_t flown) {
        const bool first = !line_.Drawn();
        if (!line_.Due()) return;
        const auto now = std::chrono::steady_clock::now();
        if (first) first_ = now, firstFlown_ = flown;
        const double seconds = std::chrono::duration<double>(now - first_).count();
        line_.Draw("run: " + std::to_string(flown) + " of " + std::to_string(total_) +
                   " electrons done" +
                   ProgressLine::RateText(flown - firstFlown_, total_ - firstFlown_, seconds));
    }
    void Clear() { line_.Clear(); }

  private:
    std::int64_t total_;
    ProgressLine line_;
    std::chrono::steady_clock::time_point first_;
    std::int64_t firstFlown_ = 0;
};

/// A run's block flown on its workers, with its progress; Ctrl+C and SIGTERM end it with
/// nothing written. A dead worker is exit code 5.
parts::Part FlyRun(const CommandLine& c, const parts::Setup& setup, engine::RunBlock block,
                   parts::Frame frame, int jobs, const parts::PathRequest& paths = {}) {
    RunProgress progress(block.count, c.progress);
    const parts::Interruption interruption = NothingWrittenIfInterrupted(progress.Terminal());
    try {
        parts::Part part = parts::FlyOnWorkers(
            setup, block, frame, jobs, VALTRUNE_VERSION, !c.electrons.empty(),
            progress.Shown() ? parts::Flown([&](std::int64_t flown) { progress.Flown(flown); })
                             : parts::Flown(),
            paths);
        progress.Clear();
        return part;
    } catch (const parts::WorkerError& e) {
        progress.Clear();
        throw Failure(kExitWorkerDied, e.what());
    }
}

}  // namespace

parts::Interruption NothingWrittenIfInterrupted(bool terminal) {
    return parts::Interruption(std::string(terminal ? "\r\033[K" : "") +
                               "valtrune: interrupted: nothing written\n");
}

/// The program's outputs for a whole run: the table and summary on standard output, then the
/// picture and the CSV. Every output that can be written is written; a failure of any is
/// exit code 4, an error of the run exit code 3.
int Report(const parts::Part& run, const picture::Surface& drawing, const CommandLine& c,
           parts::Frame figureFrame) {
    Outputs out(c);
    out.Print(report::Aligned(report::ResultsTable(run.tally, '.')) + report::Summary(run.tally) +
              report::IntegratorNote(run.setup.integrator) + '\n');
    out.Save(c.picture, [&] { files::SaveText(c.picture, picture::PngBytes(drawing, c.picture)); });
    if (!c.chartSvg.empty() || !c.chartPdf.empty()) {
        const picture::Figure figure = picture::MakeFigure(
            run.setup, figureFrame, run.paths,
            c.colourByFate ? picture::ColourBy::Fate : picture::ColourBy::Energy);
        out.Save(c.chartSvg, [&] { files::SaveText(c.chartSvg, picture::FigureSvg(figure)); });
        out.Save(c.chartPdf, [&] { files::SaveText(c.chartPdf, picture::FigurePdf(figure)); });
    }
    out.Save(c.table,
             [&] { files::SaveText(c.table, report::Csv(run.tally, run.setup.integrator)); });
    out.Save(c.electrons, [&] { SaveElectrons(c.electrons, run); });
    if (!run.error.empty()) {
        Say(WithCause(run.error.Text(), run.setup));
        out.Add(kExitArithmetic);
    }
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
        setup.integrator = file.integrator;
        if (!c.integrator.empty()) engine::IntegratorOf(c.integrator, setup.integrator);
        setup.hitPoints = c.hitPoints;
        params::AcceptParameterFile(file, c.file);
    } catch (const std::bad_alloc&) {
        throw Failure(
            6, "out of memory while reading \"" + core::Echo(c.file, core::kEchoNameLength) + "\"");
    } catch (const std::exception& e) {
        throw Failure(2, WithCause(e.what(), setup));
    }
    // The stored window's frame, but for the size and zoom asked for.
    parts::Frame frame = StoredFrame();
    if (c.width > 0) frame.width = c.width, frame.height = c.height;
    if (c.zoom > 0) frame.zoom = c.zoom;
    try {
        // The parameters as Accept takes them, and, for a run's picture, the electrodes as
        // the window draws them before a run: either can fail before any electron flies.
        params::Accept(setup.texts, '.');
        if (WantsRunPicture(c)) electrodes = ElectrodePicture(frame);
        total = parts::ElectronsOf(setup);
    } catch (const core::SystemError& e) {
        throw Failure(2, WithCause("\"" + c.file + "\": " + e.what(), setup));
    }
    // The paths kept for a run's figure, or in a part with --paths: a point every pixel at the
    // frame's zoom unless --tolerance says otherwise.
    parts::PathRequest paths;
    if (c.sweeps.empty() && !c.checkStep &&
        (c.partIndex >= 0 ? c.paths : !c.chartSvg.empty() || !c.chartPdf.empty())) {
        paths.maxPaths = c.maxPaths;
        paths.tolerance = c.toleranceMm > 0 ? c.toleranceMm / 1000 : 1.0 / frame.zoom;
    }
    const std::string program = VALTRUNE_VERSION;
    // The warnings come before the run: a sweep's for its cases, the step check's for the
    // setup it checks.
    if (c.sweeps.empty()) Warn(WarningsOf(setup));
    if (!c.sweeps.empty())
        return RunSweep(c, setup, frame, c.jobs > 0 ? c.jobs : parts::ProcessorCount());
    if (c.checkStep) return CheckStep(c, setup, frame);
    // Without --jobs, the workers are chosen by what the run costs (0).
    const int jobs = c.jobs;
    if (c.partIndex >= 0) {
        const engine::RunBlock block = parts::BlockOf(c.partIndex, c.partCount, total);
        const parts::Part part = FlyRun(c, setup, block, frame, jobs, paths);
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
            Say(WithCause(part.error.Text(), setup));
            out.Add(kExitArithmetic);
        }
        return out.Code();
    }
    // Without a picture the run keeps no pixels: a surface of 0 x 0 plots nothing (the
    // pixel's arithmetic, whose errors are the run's, is still done).
    const parts::Frame plotted = WantsRunPicture(c) ? frame : parts::Frame{0, 0, frame.zoom};
    const parts::Part run = FlyRun(c, setup, {0, total}, plotted, jobs, paths);
    return Report(
        run,
        WantsRunPicture(c) ? WithPixels(std::move(electrodes), run.pixels) : picture::Surface(), c,
        frame);
}

}  // namespace cli
