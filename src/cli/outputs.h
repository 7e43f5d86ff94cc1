// What every command shares: its exit codes, its failures, its messages on standard error
// and its outputs, each written or reported.
#pragma once

#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "files/part.h"

namespace cli {

/// The exit codes of a command that does not end as asked (see the help text).
constexpr int kExitRefused = 2;       ///< the command line, a file or a part is wrong
constexpr int kExitArithmetic = 3;    ///< the run ended with an arithmetic error
constexpr int kExitOutputFailed = 4;  ///< an output could not be written
constexpr int kExitWorkerDied = 5;    ///< a worker process died
constexpr int kExitOutOfMemory = 6;   ///< memory ran out

/// When several things went wrong, the command ends with the first of these that did. A
/// refusal ends a command before it does any work, so it meets only running out of memory.
constexpr std::array<int, 5> kExitPrecedence = {kExitOutOfMemory, kExitRefused, kExitWorkerDied,
                                                kExitOutputFailed, kExitArithmetic};

/// Of two exit codes, the one a command ends with when both apply.
int Worse(int a, int b);

/// A failure of a command: what the user must read, and the exit code it ends the program
/// with. RunCommand reports it.
class Failure : public std::runtime_error {
  public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

/// A message on standard error: "valtrune: " and the text.
void Say(const std::string& text);
/// An arithmetic error's message with its cause, when the setup gives one of the known ones.
std::string WithCause(const std::string& message, const parts::Setup& setup);
/// The warnings for a setup that runs but cannot mean what the user wants, one line each on
/// standard error; `prefix` says which case of a sweep they are for.
void Warn(const std::vector<std::string>& warnings, const std::string& prefix = "");
std::vector<std::string> WarningsOf(const parts::Setup& setup);
/// Writes to standard output; false when it cannot be written.
bool Print(const std::string& text);
/// The paths of the outputs asked for.
std::vector<std::string> OutputPaths(const CommandLine& c);
/// Before any work: every output can be written where it is asked for (exit code 4 at once).
void CheckOutputs(const CommandLine& c);

/// A command's outputs: every one that can be written is written; a failure of any is
/// reported and makes the exit code 4. The printout goes to standard output unless an output
/// does ("-"); then it is left out, so that it does not mix with that output.
class Outputs {
  public:
    explicit Outputs(const CommandLine& c) {
        for (const std::string& path : OutputPaths(c))
            printout_ &= path != "-";
    }
    /// Writes the printout to standard output.
    void Print(const std::string& text);
    /// Runs `write` for an output asked for (a path given); false when it failed.
    template <class Write>
    bool Save(const std::string& path, Write write) {
        if (path.empty()) return false;
        try {
            write();
            return true;
        } catch (const std::bad_alloc&) {
            Say("out of memory while writing \"" + path + "\"");
            Add(kExitOutOfMemory);
        } catch (const std::exception& e) {
            Say(e.what());
            Add(kExitOutputFailed);
        }
        return false;
    }
    /// Something else that went wrong, with its exit code.
    void Add(int code) { code_ = Worse(code_, code); }
    int Code() const { return code_; }

  private:
    bool printout_ = true;
    int code_ = 0;
};

/// Writes a run's electrons CSV, its rows made as they are written.
void SaveElectrons(const std::string& path, const parts::Part& run);

}  // namespace cli
