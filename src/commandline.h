// The command line: `valtrune [FILE]` starts the windows (with FILE's parameters accepted);
// `valtrune --run FILE [--png PICTURE] [--csv TABLE] [--max-steps N]` runs once without
// windows and prints the results; --help and --version.
#pragma once

#include <QStringList>

#include <cstdint>
#include <string>

struct CommandLine {
    enum class Mode { Windows, Batch, Help, Version, Error };
    Mode mode = Mode::Windows;
    std::string file;     ///< the parameter file, or ""
    std::string picture;  ///< --png
    std::string table;    ///< --csv
    std::int64_t maxSteps = 10000000;
    std::string error;  ///< what is wrong with the command line
};

/// Reads the arguments (the program's name first). Needs no application object.
CommandLine ReadCommandLine(const QStringList& arguments);

/// Prints the help or the version and ends the program. Needs the application object.
[[noreturn]] void ShowHelpOrVersion(CommandLine::Mode mode);

/// The batch run: loads the file, runs, prints the table and writes the files. Returns the
/// exit code: 0, 2 when the file cannot be used, 3 when the run ended with an arithmetic error,
/// 4 when an output file cannot be written. Needs the application object.
int RunBatchCommand(const CommandLine& commandLine);
