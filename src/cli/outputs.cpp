// Exit codes, messages and outputs.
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

/// Of two exit codes, the one a command ends with when both apply.
int Worse(int a, int b) {
    for (const int code : kExitPrecedence)
        if (a == code || b == code) return code;
    return a != 0 ? a : b;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "valtrune: %s\n", text.c_str());
}

/// An arithmetic error's message with its cause, when the setup gives one of the known ones.
std::string WithCause(const std::string& message, const parts::Setup& setup) {
    return params::WithCause(message, params::ValuesOf(setup.texts, '.'));
}

/// The warnings for a setup that runs but cannot mean what the user wants, one line each on
/// standard error; `prefix` says which case of a sweep they are for.
void Warn(const std::vector<std::string>& warnings, const std::string& prefix) {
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
    for (const std::string* p :
         {&c.picture, &c.chartSvg, &c.chartPdf, &c.table, &c.summary, &c.electrons, &c.savePart})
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

void Outputs::Print(const std::string& text) {
    if (!printout_ || cli::Print(text)) return;
    Say(std::string("cannot write the results to standard output: ") +
        std::strerror(errno != 0 ? errno : EIO));
    Add(kExitOutputFailed);
}

/// Writes a run's electrons CSV, its rows made as they are written.
void SaveElectrons(const std::string& path, const parts::Part& run) {
    files::SaveTextPieces(
        path, [&](const files::PutText& put) { report::WriteElectronsCsv(run.electrons, put); });
}

}  // namespace cli
