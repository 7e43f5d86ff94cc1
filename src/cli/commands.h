// The commands of the command line that need no window, each in the file of its name: a run
// (run.cpp), a sweep (sweep.cpp), the time step check (stepcheck.cpp), the merge of parts
// (merge.cpp); the help text (help.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/outputs.h"
#include "files/part.h"
#include "picture/surface.h"
#include "runs/workers.h"
#include "studies/sweep.h"

namespace cli {

/// --run FILE: a whole run, a part of it, a sweep or the time step check.
int RunFile(const CommandLine& c);
/// The program's outputs for a whole run: the table and summary on standard output, then the
/// picture and the CSV. Every output that can be written is written; a failure of any is
/// exit code 4, an error of the run exit code 3. --svg and --pdf write the run's figure of
/// its kept paths on `figureFrame`.
int Report(const parts::Part& run, const picture::Surface& drawing, const CommandLine& c,
           parts::Frame figureFrame);
/// --merge PART...: the whole run, or the whole sweep, from its part files.
int MergeParts(const CommandLine& c);
/// A sweep, or the block of its cases that --part names: every case run on the workers (in
/// this process with one job), then the rows, or the sweep part file.
int RunSweep(const CommandLine& c, const parts::Setup& base, parts::Frame frame, int jobs);
/// The time step check: the setup at its time step, at half and at a quarter of it, each with
/// every electron's record, on the workers; the report, and the per-line CSV.
int CheckStep(const CommandLine& c, const parts::Setup& setup, parts::Frame frame);
/// A sweep's outputs: the rows on standard output, the summary, the long table and the chart.
/// Every output that can be written is written.
int ReportSweep(const parts::Sweep& sweep, const CommandLine& c);
/// While it exists, Ctrl+C (SIGINT), SIGTERM and SIGHUP end the workers and the program at
/// once, with exit code 128 + the signal, saying on standard error that nothing was written
/// (after clearing the progress line off a terminal): for a command that writes all its
/// outputs at its end.
parts::Interruption NothingWrittenIfInterrupted(bool terminal);
/// The text --help prints.
const char* HelpText();

}  // namespace cli
