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

#include "charts/sweep_chart.h"
#include "cli/commands.h"
#include "core/core.h"
#include "core/echo.h"
#include "files/part.h"
#include "forms/picture.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "platform/files.h"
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

/// Without --jobs, no worker is started for fewer electrons than this.
constexpr std::int64_t kElectronsPerWorker = 500;

}  // namespace

/// The program's outputs for a whole run: the table and summary on standard output, then the
/// picture and the CSV. Every output that can be written is written; a failure of any is
/// exit code 4, an error of the run exit code 3.
int Report(const parts::Part& run, const QImage& picture, const CommandLine& c) {
    Outputs out(c);
    out.Print(report::Aligned(report::ResultsTable(run.tally, '.')) + report::Summary(run.tally) +
              report::IntegratorNote(run.setup.integrator) + '\n');
    out.Save(c.picture, [&] { platform::SavePicture(c.picture, picture); });
    out.Save(c.table,
             [&] { platform::SaveText(c.table, report::Csv(run.tally, run.setup.integrator)); });
    out.Save(c.electrons, [&] { SaveElectrons(c.electrons, run); });
    if (!run.error.empty()) {
        Say(WithCause(run.error, run.setup));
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
    QImage electrodes;
    std::int64_t total = 0;
    try {
        const params::ParameterFile file =
            params::ReadParameterFile(platform::ReadText(c.file, params::kMaxFileBytes), c.file);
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
            out.Save(c.savePart, [&] { platform::SaveText(c.savePart, parts::WritePart(part)); });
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
        run = parts::FlyOnWorkers(setup, {0, total}, frame, jobs, program, !c.electrons.empty());
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    return Report(run, WantsRunPicture(c) ? WithPixels(electrodes, run.pixels) : QImage(), c);
}

}  // namespace cli
