// The merge of part files: a run's or a sweep's.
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

/// The whole sweep from its part files' texts, and its outputs.
int MergeSweepParts(const CommandLine& c, const std::vector<std::string>& texts) {
    std::vector<parts::NamedSweepPart> named;
    parts::Sweep sweep;
    try {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The first text has already passed this test in MergeParts, so a failure names a
            // later file: with parts A and B, where only A is a sweep's, the message says B is not
            // a sweep's part file, as A is.
            if (!parts::IsSweepPart(texts[i]))
                throw parts::PartError("\"" + c.parts[i] + "\": not a sweep's part file, as \"" +
                                       c.parts.front() + "\" is");
            named.push_back({c.parts[i], parts::ReadSweepPart(texts[i], c.parts[i])});
        }
        sweep = parts::MergeSweep(named, VALTRUNE_VERSION);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class; in the other order, running out of
        // memory would end with code 2.
        throw Failure(kExitOutOfMemory, "out of memory while merging the sweep's parts");
    } catch (const std::exception& e) {
        throw Failure(2, e.what());
    }
    // Outside the try, so that a failure while writing the outputs isn't turned into code 2.
    return ReportSweep(sweep, c);
}

}  // namespace

/// The whole run, or the whole sweep, from its part files.
int MergeParts(const CommandLine& c) {
    // Comes before any part is read, so an output that cannot be written ends the merge at once
    // with exit code 4.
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
    // The first file alone decides which kind of merge this is; front() needs at least one part on
    // the command line.
    if (parts::IsSweepPart(texts.front())) return MergeSweepParts(c, texts);
    if (!c.summary.empty()) {
        throw Failure(
            2, "--summary goes with a sweep: \"" + c.parts.front() + "\" is a run's part file");
    }

    try {
        // texts[i] was read from c.parts[i], so the shared index gives each part the name its
        // errors are reported under.
        for (std::size_t i = 0; i < texts.size(); ++i)
            named.push_back({c.parts[i], parts::ReadPart(texts[i], c.parts[i])});
        run = parts::Merge(named, VALTRUNE_VERSION);
        // Tested before Report runs, so a request the parts cannot meet ends with code 2 and no
        // output written.
        if (!c.electrons.empty() && !run.hasElectrons)
            throw parts::PartError(
                "the parts hold no electrons' records: run them with "
                "--electrons to write them at the merge");
        if ((!c.chartSvg.empty() || !c.chartPdf.empty()) && !run.paths.request.Asked())
            throw parts::PartError(
                "the parts hold no paths: run them with --paths to write the run's figure "
                "(--svg, --pdf) at the merge");
    } catch (const std::bad_alloc&) {
        throw Failure(kExitOutOfMemory, "out of memory while merging the parts");
    } catch (const std::exception& e) {
        throw Failure(2, e.what());
    }
    try {
        // Without --png nothing is drawn, and Report gets the surface as it was
        // default-constructed.
        if (!c.picture.empty()) picture = RunPicture(run);
    } catch (const core::SystemError& e) {
        throw Failure(2, "\"" + c.parts.front() + "\": " + e.what());
    }
    // The figure's frame is the one the merged run carries, not --size or --zoom of this command
    // line.
    return Report(run, picture, c, run.frame);
}

}  // namespace cli
