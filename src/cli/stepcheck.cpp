// The time step check on the command line.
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

/// The time step check: the setup at its time step, at half and at a quarter of it, each with
/// every electron's record, on the workers; the report, and the per-line CSV.
int CheckStep(const CommandLine& c, const parts::Setup& setup, parts::Frame frame) {
    std::unique_ptr<studies::StepCheckStudy> study;
    try {
        // A step that cannot be accepted, before any flies.
        study = std::make_unique<studies::StepCheckStudy>(setup);
    } catch (const core::SystemError& e) {
        throw Failure(2, "\"" + c.file + "\": " + e.what());
    }
    const int jobs = c.jobs > 0 ? c.jobs : parts::ProcessorCount();
    StudyProgress progress("check-step", "runs", c.progress);
    try {
        // The outputs are written once all three runs have ended: interrupted, none is.
        const parts::Interruption interruption = NothingWrittenIfInterrupted(progress.Terminal());
        study->Run(*runs::ExecutorFor(jobs, VALTRUNE_VERSION), frame,
                   [&](std::size_t done, std::size_t all) {
                       progress.Show(done, all, study->ElectronsFinished(), study->Electrons());
                   });
        progress.Clear();
    } catch (const parts::WorkerError& e) {
        throw Failure(5, e.what());
    }
    const parts::StepCheck& check = study->Result();
    Outputs out(c);
    out.Print(parts::StepCheckText(check));
    out.Save(c.table, [&] { files::SaveText(c.table, parts::StepCheckCsv(check)); });
    if (parts::StepCheckFailed(check)) out.Add(kExitArithmetic);
    return out.Code();
}

}  // namespace cli
