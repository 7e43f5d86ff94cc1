// The commands that need no window: the mode the command line asks for, and how every
// failure of a command ends.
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

namespace {

/// Draws the sweep charts, in the program that can (they need Qt).
SweepChartWriter sweepChartWriter = nullptr;

int RunMode(const CommandLine& c) {
    switch (c.mode) {
        case CommandLine::Mode::Error:
            std::fprintf(stderr, "valtrune: %s\nTry 'valtrune --help'.\n", c.error.c_str());
            return 2;
        case CommandLine::Mode::Help:
            return cli::Print(cli::HelpText()) ? 0 : 4;
        case CommandLine::Mode::Version:
            return cli::Print("valtrune " VALTRUNE_VERSION "\n") ? 0 : 4;
        case CommandLine::Mode::Run:
            return cli::RunFile(c);
        case CommandLine::Mode::Merge:
            return cli::MergeParts(c);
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

void SaveSweepChart(const std::string& path, ChartKind kind, const parts::Sweep& sweep) {
    if (!sweepChartWriter)
        throw core::SystemError("Cannot write \"" + path + "\": this program draws no charts");
    sweepChartWriter(path, kind, sweep);
}

int RunCommand(const CommandLine& c) {
    // A pipe nobody reads, or the file size limit, fails a write (an output) as any other
    // failure does, instead of ending the program without a word.
    files::IgnoreWriteSignals();
    // Every failure of a command ends here: its message, and its exit code.
    try {
        return RunMode(c);
    } catch (const cli::Failure& f) {
        cli::Say(f.what());
        return f.code();
    } catch (const std::bad_alloc&) {
        // Where no step names what it was doing, the command does.
        cli::Say(c.mode == CommandLine::Mode::Merge
                     ? "out of memory while merging the parts"
                     : "out of memory while running \"" +
                           core::Echo(c.file, core::kEchoNameLength) + "\"");
        return cli::kExitOutOfMemory;
    }
}
