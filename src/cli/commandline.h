// The command line: `valtrune [FILE]` starts the windows (with FILE's parameters accepted);
// `valtrune --run FILE ...` runs once without windows, on one or more processes, whole or one
// part of it; `valtrune --merge PART...` puts parts together; --help and --version. Nothing
// but the windows needs a display or an application object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/part.h"

/// A flight still short of a plate after this many steps is given up, unless --max-steps says
/// otherwise.
inline constexpr std::int64_t kDefaultMaxSteps = parts::kDefaultMaxSteps;
/// The exit code when the windows program, which the windows and the charts need, cannot be
/// started (the shell's for a command it cannot run).
inline constexpr int kExitNoWindowsProgram = 127;

struct CommandLine {
    enum class Mode { Windows, Run, Merge, Worker, Help, Version, Error };
    Mode mode = Mode::Windows;
    std::string file;                 ///< the parameter file, or ""
    std::vector<std::string> parts;   ///< --merge's part files
    std::string picture;              ///< --png
    std::string chartSvg;             ///< --svg: a sweep's chart, or a run's figure, as SVG
    std::string chartPdf;             ///< --pdf: a sweep's chart, or a run's figure, as PDF
    std::string table;                ///< --csv
    std::string savePart;             ///< --save-part
    std::vector<std::string> sweeps;  ///< --sweep, in order
    std::string summary;              ///< --summary
    std::string electrons;            ///< --electrons
    bool checkStep = false;           ///< --check-step
    bool hitPoints = false;           ///< --hit-points
    std::string integrator;           ///< --integrator, or "" for the file's
    std::int64_t maxSteps = kDefaultMaxSteps;
    int jobs = 0;           ///< --jobs; 0: one per processor
    bool progress = false;  ///< --progress: progress lines also when standard error is no terminal
    std::int64_t partIndex = -1;  ///< --part K/M: K, or -1 for the whole run
    std::int64_t partCount = 0;   ///< M
    /// --size WxH and --zoom Z: the frame a run's picture is drawn in (the window's outer
    /// size, the zoom in pixels per metre); 0 for the stored window's.
    int width = 0, height = 0;
    int zoom = 0;
    /// A run's figure (--svg, --pdf) or a part's kept paths (--paths): the paths of the first
    /// --max-paths electrons, a point kept every --tolerance mm (0: one pixel at the zoom),
    /// coloured by --colour-by (false: by final energy, true: by fate).
    bool paths = false;
    std::int64_t maxPaths = parts::kDefaultMaxPaths;
    double toleranceMm = 0;
    bool colourByFate = false;
    std::vector<std::string> workerArguments;
    std::string error;  ///< what is wrong with the command line
};

/// Reads the arguments (the program's name first).
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

/// Everything but the windows: the runs, the merge, a worker, the help and the version.
/// Returns the exit code (see the help text).
int RunCommand(const CommandLine& commandLine);

namespace parts {
struct Sweep;
}
/// What a sweep's chart is written as: --png, --svg, --pdf.
enum class ChartKind { Png, Svg, Pdf };
/// Writes a sweep's chart to a path; raises what a save raises.
using SweepChartWriter = void (*)(const std::string& path, ChartKind kind,
                                  const parts::Sweep& sweep);
/// The chart writer of a program that draws charts (they need Qt); without one, a sweep's
/// --png, --svg and --pdf fail as outputs that cannot be written.
void SetSweepChartWriter(SweepChartWriter writer);
/// Writes a sweep's chart with the writer set, or raises that this program draws none.
void SaveSweepChart(const std::string& path, ChartKind kind, const parts::Sweep& sweep);
