// valtrune: electrons flying through a coaxial arrangement of emitter, accelerator and a ring
// of collector and deflector plates. This program links no Qt: the command line runs here,
// and for the windows and the sweep charts it becomes the windows program, which lies at a
// fixed place beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "files/files.h"
#include "studies/sweep.h"

namespace {

/// Whether the first part file of a merge is a sweep's (whose --png is a chart). A file that
/// cannot be looked into without taking its bytes (a pipe) counts as one: the windows program
/// reads it then.
bool FirstPartIsASweeps(const CommandLine& c) {
    const int fd = ::open(c.parts.front().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // the merge reports it
    struct stat st {};
    bool sweep = true;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char head[64];
        const ssize_t n = ::read(fd, head, sizeof head);
        sweep = n > 0 && parts::IsSweepPart(std::string_view(head, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return sweep;
}

/// Whether a sweep's outputs include its chart (a PNG picture, an SVG drawing or a PDF page).
bool DrawsAChart(const CommandLine& c) {
    return !c.picture.empty() || !c.chartSvg.empty() || !c.chartPdf.empty();
}

/// What needs Qt: the windows, and a sweep's chart.
bool NeedsWindowsProgram(const CommandLine& c) {
    switch (c.mode) {
        case CommandLine::Mode::Windows:
            return true;
        case CommandLine::Mode::Run:
            return !c.sweeps.empty() && DrawsAChart(c);
        case CommandLine::Mode::Merge:
            return DrawsAChart(c) && !c.parts.empty() && FirstPartIsASweeps(c);
        default:
            return false;
    }
}

/// The windows program, at its place from this one's folder.
std::string WindowsProgram(const std::string& folder) {
    return folder + "/" VALTRUNE_WINDOWS_FROM_PROGRAM "/valtrune-windows";
}

/// Becomes the windows program with the same arguments, if it can.
void BecomeWindowsProgram(const std::string& program, char** argv) {
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (char** a = argv + 1; *a != nullptr; ++a)
        arguments.push_back(*a);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
}

/// Becomes the windows program with the same arguments; returns only when it cannot.
int ExecWindowsProgram(char** argv) {
    const std::string folder = files::OwnFolder();
    const std::string program = WindowsProgram(folder);
    if (!folder.empty()) BecomeWindowsProgram(program, argv);
    const int error = folder.empty() ? ENOENT : errno;
    std::fprintf(stderr,
                 "valtrune: the windows and the charts need the program \"%s\", which cannot be "
                 "started: %s\n",
                 program.c_str(), std::strerror(error));
    return kExitNoWindowsProgram;
}

/// Started without arguments, the program only opens the windows: it becomes the windows
/// program before the rest of it is set up (its static objects, the C++ library's locale),
/// which the windows would only wait for. Should that fail, main tries again and says why.
__attribute__((constructor(101))) void OpenTheWindowsAtOnce(int argc, char** argv, char**) {
    if (argc != 1) return;
    const std::string folder = files::OwnFolder();
    if (!folder.empty()) BecomeWindowsProgram(WindowsProgram(folder), argv);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ReadCommandLine(std::vector<std::string>(argv, argv + argc));
    if (argc > 0 && NeedsWindowsProgram(commandLine)) return ExecWindowsProgram(argv);
    return RunCommand(commandLine);
}
