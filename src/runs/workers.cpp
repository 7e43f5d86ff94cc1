// Worker processes: started with fork (and exec of the program itself where this process has
// threads), each serving a list of tasks: a task's block and setup written to its standard
// input, its part file read from its standard output, then the next task.
#include "runs/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "engine/records.h"
#include "files/sweep_part.h"
#include "params/paramfile.h"

namespace parts {

namespace {

std::vector<std::string> workerCommand = {"/proc/self/exe", "--worker"};

constexpr int kMaxWorkers = 1024;
/// Tasks a worker that answers quickly is given at a time, so that it never waits for this
/// process between two tasks and this process wakes for several answers at once; it is given
/// more when it has half of them left. A worker whose tasks take long has one at a time, so
/// that no long task waits behind another while a worker is idle.
constexpr std::size_t kAhead = 8;
/// A task answered within this time is a quick one.
constexpr auto kQuick = std::chrono::milliseconds(50);
/// What starting a worker costs the run, measured on 8 processors (AMD EPYC): the fork, the
/// worker's first time slice and its end (fitted to the wall times of 4000 electrons on 1 to 8
/// workers). Beyond a few workers, one more costs more than it saves on a short run.
constexpr auto kWorkerStart = std::chrono::milliseconds(3);
/// The electrons a run whose workers are chosen flies first, in this process, to time them.
constexpr std::int64_t kPilotElectrons = 16;
/// The fewest electrons of a run's block on several workers (but where the run has fewer than
/// this for each worker).
constexpr std::int64_t kLeastRunBlock = 16;
/// The most bytes the pixels of a run's block parts may take together before they are merged.
constexpr std::int64_t kPartPixelsBytes = std::int64_t{64} << 20;
/// How long a run with a progress sink waits for its workers at most before it looks again.
constexpr int kPollProgress = 250;

// How a worker's records reach the program: not in its part file's text but in a record file
// the program gives the worker, unlinked, where the worker writes every record's row as the
// run goes (so the rows are made side by side in the workers). Its answer to a task names
// where that task's rows lie in the file; the program takes them from there where the
// electrons CSV is written.

/// The descriptor a worker writes its records to.
constexpr int kRecordsFd = 3;

/// The workers alive now, for the signal handler: it kills them when the program is told to
/// end (Ctrl+C, kill), so that none outlives it. A worker is taken out of the list before it
/// is reaped, so the handler never signals a process id that may have been given again; where
/// the kernel has process file descriptors, the handler signals through them, which name the
/// one process and no other.
struct LiveWorker {
    volatile sig_atomic_t pid;
    volatile sig_atomic_t pidfd;  // -1 where the kernel has none
};
/// The list grows as more workers live at once (every pool has up to kMaxWorkers, and any
/// number of pools may live): a larger array takes the entries and is published before the
/// count that needs it, and an array once published is never freed, so a handler that read
/// the pointer before it changed still reads valid entries.
std::atomic<LiveWorker*> live{nullptr};
std::atomic<int> liveCount{0};
int liveCapacity = 0;
static_assert(std::atomic<LiveWorker*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler reads the list without a lock");

/// Room for one more worker in the list, made before it starts (signals held).
void ReserveLive() {
    const int count = liveCount.load();
    if (count < liveCapacity) return;
    const int capacity = std::max(64, 2 * liveCapacity);
    // Kept reachable from here, for the life of the process.
    static std::vector<std::unique_ptr<LiveWorker[]>>* const kept =
        new std::vector<std::unique_ptr<LiveWorker[]>>;
    kept->reserve(kept->size() + 1);
    LiveWorker* const bigger = new LiveWorker[static_cast<std::size_t>(capacity)]();
    kept->emplace_back(bigger);
    LiveWorker* const old = live.load();
    for (int i = 0; i < count; ++i) {
        bigger[i].pid = old[i].pid;
        bigger[i].pidfd = old[i].pidfd;
    }
    live.store(bigger);
    liveCapacity = capacity;
}

/// The signals on which the workers end with the program.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

int SignalWorker(pid_t pid, int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#endif
    return kill(pid, signal);
}

/// A descriptor that names the worker process itself, or -1 where the kernel has none.
int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

/// What an Interruption says when a signal ends the program, or null while none exists.
const char* volatile interruptMessage = nullptr;
volatile std::size_t interruptLength = 0;

/// Whether a SignalCatch exists, the signal it caught, and whether one came.
volatile sig_atomic_t catching = 0, caughtSignal = 0;
std::atomic<bool> caught{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

void EndWorkersAndDie(int signal) {
    if (catching != 0 && !caught.load()) {
        caughtSignal = signal;
        caught.store(true);
        return;
    }
    // The count first: the array it counts in was published before it.
    const int count = liveCount.load();
    LiveWorker* const list = live.load();
    for (int i = 0; i < count; ++i)
        if (list[i].pid > 0) SignalWorker(static_cast<pid_t>(list[i].pid), list[i].pidfd, SIGKILL);
    if (interruptMessage != nullptr) {
        // Gone before the program is: none outlives it, not even for a moment.
        for (int i = 0; i < count; ++i)
            if (list[i].pid > 0) waitpid(static_cast<pid_t>(list[i].pid), nullptr, 0);
        [[maybe_unused]] auto n = write(2, interruptMessage, interruptLength);
        _exit(128 + signal);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

/// The signals that end the workers held back while the list changes or a worker starts.
class HoldSignals {
  public:
    HoldSignals() {
        sigset_t hold;
        sigemptyset(&hold);
        for (int s : kEndSignals)
            sigaddset(&hold, s);
        pthread_sigmask(SIG_BLOCK, &hold, &before_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
    const sigset_t& Before() const { return before_; }

  private:
    sigset_t before_;
};

/// In a new worker, before anything else: the handlers this program installed are not the
/// worker's (a worker told to end just ends, by that signal), and the program's workers are
/// not its own to end. Signals this program ignores stay ignored. Only calls that are safe
/// between fork and exec.
void BecomeWorker(const sigset_t& mask) {
    liveCount.store(0);
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) == 0 &&
            (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN))
            continue;
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(s, &plain, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

/// Closes every descriptor from `first` up.
void CloseFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    const long last = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (last > 0 ? last : 1024); ++fd)
        close(static_cast<int>(fd));
}

void AddLive(pid_t pid, int pidfd) {
    LiveWorker* const list = live.load();
    const int count = liveCount.load();
    list[count].pid = pid;
    list[count].pidfd = pidfd;
    liveCount.store(count + 1);
}

void RemoveLive(pid_t pid) {
    HoldSignals hold;
    LiveWorker* const list = live.load();
    const int count = liveCount.load();
    for (int i = 0; i < count; ++i)
        if (list[i].pid == pid) {
            // The last entry takes its place.
            list[i].pidfd = list[count - 1].pidfd;
            list[i].pid = list[count - 1].pid;
            liveCount.store(count - 1);
            break;
        }
}

/// A task's setup as a parameter file's "KEY = TEXT" lines, its texts as they are.
std::string SetupText(const Setup& setup) {
    std::string text;
    for (const params::SetupEntry& e : params::SetupEntries(setup.texts, setup.integrator))
        text += std::string(e.key) + " = " + e.text + '\n';
    return text;
}

/// What a task's ELECTRONS number says: 1 added for every electron's record, 2 for the hit's
/// columns with the model's integrator.
std::string ElectronsCode(bool electrons, const Setup& setup) {
    return std::to_string((electrons ? 1 : 0) + (setup.hitPoints ? 2 : 0));
}

/// A task's setup from its parameter file text and its numbers.
Setup TaskSetup(const std::string& text, const char* name, std::int64_t maxSteps,
                std::int64_t electronsCode) {
    const params::ParameterFile file = params::ReadParameterFile(text, name);
    return {file.texts, maxSteps, file.integrator, (electronsCode & 2) != 0};
}

/// Whether this process runs one thread only: then a forked copy of it may go on as it is.
bool SingleThreaded() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8)) == 1;
    return false;
}

/// Writes all of `text` to a file descriptor; false when it cannot.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

/// Reads a file descriptor by lines and by counts of bytes.
class FdReader {
  public:
    explicit FdReader(int fd) : fd_(fd) {}
    /// The next line without its end; false at the end of the input.
    bool Line(std::string& line) {
        for (;;) {
            const auto end = buffer_.find('\n', at_);
            if (end != std::string::npos) {
                line.assign(buffer_, at_, end - at_);
                at_ = end + 1;
                return true;
            }
            if (!More()) return false;
        }
    }
    /// The next `count` bytes; false when the input ends before.
    bool Bytes(std::size_t count, std::string& bytes) {
        while (buffer_.size() - at_ < count)
            if (!More()) return false;
        bytes.assign(buffer_, at_, count);
        at_ += count;
        return true;
    }

  private:
    bool More() {
        buffer_.erase(0, at_);
        at_ = 0;
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }
    int fd_;
    std::string buffer_;
    std::size_t at_ = 0;
};

/// The shortest text that reads back as `v`.
std::string DoubleText(double v) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc() ? end : text);
}

/// A task as a worker is given it: "task FIRST COUNT MAX_STEPS ELECTRONS BYTES", and when it
/// keeps paths " MAX_PATHS TOLERANCE" (the tolerance as the shortest text that reads back as
/// it), then the setup's `key = value` lines, BYTES of them (ELECTRONS: see ElectronsCode).
std::string TaskText(const Task& task) {
    const std::string setup = SetupText(task.setup);
    std::string paths;
    if (task.paths.Asked())
        paths = ' ' + std::to_string(task.paths.maxPaths) + ' ' + DoubleText(task.paths.tolerance);
    return "task " + std::to_string(task.block.first) + ' ' + std::to_string(task.block.count) +
           ' ' + std::to_string(task.setup.maxSteps) + ' ' +
           ElectronsCode(task.electrons, task.setup) + ' ' + std::to_string(setup.size()) + paths +
           '\n' + setup;
}

/// A task of runs as a worker is given it: "runs COUNT MAX_STEPS ELECTRONS SECONDS ROWS
/// ROW... SETUP_BYTES VALUE_BYTES", then the setup's `key = value` lines, then a line a run of
/// its values, separated by spaces (a value holds no white space: a number or an integrator's
/// name).
std::string RunsText(const Task& task) {
    const TaskRuns& runs = task.runs;
    const std::string setup = SetupText(task.setup);
    std::string values;
    const std::size_t width = runs.rows.size();
    for (std::size_t k = 0; k < runs.count; ++k) {
        for (std::size_t a = 0; a < width; ++a) {
            if (a > 0) values += ' ';
            values += runs.values[k * width + a];
        }
        values += '\n';
    }
    std::string head = "runs " + std::to_string(runs.count) + ' ' +
                       std::to_string(task.setup.maxSteps) + ' ' +
                       ElectronsCode(false, task.setup) + ' ' + DoubleText(runs.seconds) + ' ' +
                       std::to_string(width);
    for (int row : runs.rows)
        head += ' ' + std::to_string(row);
    head += ' ' + std::to_string(setup.size()) + ' ' + std::to_string(values.size()) + '\n';
    return head + setup + values;
}

/// A run's tally as a line of a worker's "tallies" answer: "PLATES EMITTED STOPPED GIVEN_UP
/// LINES", for each line "LINE ELECTRONS IN_RING SUM", then "ELECTRONS IN_RING SUM" of the
/// other line, and the error's message when the run ended with one (sums as ExactSum's text).
void AppendTally(std::string& text, const engine::Tally& t, const core::Failure& error) {
    const auto count = [&](const engine::LineCount& c) {
        text += ' ' + std::to_string(c.electrons) + ' ' + std::to_string(c.inRing) + ' ' +
                c.energySum.ToText();
    };
    text += std::to_string(t.plates) + ' ' + std::to_string(t.emitted) + ' ' +
            std::to_string(t.stopped) + ' ' + std::to_string(t.notLanded) + ' ' +
            std::to_string(t.lines.size());
    for (const auto& [line, c] : t.lines) {
        text += ' ' + std::to_string(line);
        count(c);
    }
    count(t.other);
    if (t.endedWithError) text += ' ' + error.Text();
    text += '\n';
}

/// A whole number of a text, from `at` to the next space or its end; raises
/// std::invalid_argument.
std::int64_t NextNumber(std::string_view line, std::size_t& at) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), v);
    if (ec != std::errc()) throw std::invalid_argument("");
    at = static_cast<std::size_t>(end - line.data());
    if (at < line.size()) {
        if (line[at] != ' ') throw std::invalid_argument("");
        ++at;
    }
    return v;
}

/// Reads AppendTally's line; raises std::invalid_argument.
RunTally ReadTally(std::string_view line) {
    RunTally r;
    engine::Tally& t = r.tally;
    std::size_t at = 0;
    const auto count = [&](engine::LineCount& c) {
        c.electrons = NextNumber(line, at);
        c.inRing = NextNumber(line, at);
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::optional<engine::ExactSum> sum =
            engine::ExactSum::FromText(std::string(line.substr(at, end - at)));
        if (!sum || c.electrons < 0 || c.inRing < 0 || c.inRing > c.electrons)
            throw std::invalid_argument("");
        c.energySum = *sum;
        at = end < line.size() ? end + 1 : end;
    };
    const std::int64_t plates = NextNumber(line, at);
    if (plates < 0 || plates > INT32_MAX) throw std::invalid_argument("");
    t.plates = static_cast<std::int32_t>(plates);
    t.emitted = NextNumber(line, at);
    t.stopped = NextNumber(line, at);
    t.notLanded = NextNumber(line, at);
    const std::int64_t lines = NextNumber(line, at);
    if (lines < 0 || lines > 2 * plates) throw std::invalid_argument("");
    std::int64_t previous = -1;
    for (std::int64_t k = 0; k < lines; ++k) {
        const std::int64_t b = NextNumber(line, at);
        if (b <= previous || b >= 2 * plates) throw std::invalid_argument("");
        count(t.lines[b]);
        previous = b;
    }
    count(t.other);
    if (at < line.size()) {
        r.error = core::Failure::OfMathText(line.substr(at));
        if (r.error.empty()) throw std::invalid_argument("");
    }
    t.endedWithError = !r.error.empty();
    if (t.emitted < 0 || t.stopped < 0 || t.notLanded < 0) throw std::invalid_argument("");
    return r;
}

/// A task's paths from the words that follow its BYTES.
PathRequest TaskPaths(const std::string& maxPaths, const std::string& tolerance) {
    PathRequest paths;
    if (maxPaths.empty()) return paths;
    paths.maxPaths = std::stoll(maxPaths);
    const auto [end, ec] =
        std::from_chars(tolerance.data(), tolerance.data() + tolerance.size(), paths.tolerance);
    if (ec != std::errc() || end != tolerance.data() + tolerance.size() || paths.maxPaths < 1 ||
        !(paths.tolerance > 0))
        throw core::SystemError("a task's paths are \"MAX_PATHS TOLERANCE\"");
    return paths;
}

std::int64_t WholeNumber(const std::string& text) {
    std::size_t used = 0;
    const std::int64_t v = std::stoll(text, &used);
    if (used != text.size()) throw core::SystemError("\"" + text + "\" is not a whole number");
    return v;
}

/// A worker says how many electrons of the task it flies it has flown: "done COUNT", at most
/// every kReportEvery, so that it costs nothing measurable.
constexpr auto kReportEvery = std::chrono::milliseconds(200);

/// A worker's task of runs (RunsText's `head` read, the rest from `reader`): flies them in
/// order and answers "tallies COUNT BYTES" and a line a run (AppendTally), COUNT of them, fewer
/// than given when the time given ran out; while it flies them, "done COUNT" lines with the
/// electrons of them flown so far. Raises core::SystemError for a task that cannot be read.
void ServeRuns(FdReader& reader, const std::string& head, int out, Frame frame,
               const std::string& program) {
    TaskRuns runs;
    Setup setup;
    std::int64_t maxSteps = 0, code = 0;
    std::string setupText, valuesText;
    try {
        std::istringstream words(head.substr(5));
        std::string count, steps, electrons, seconds, width, rest;
        words >> count >> steps >> electrons >> seconds >> width;
        runs.count = static_cast<std::size_t>(WholeNumber(count));
        maxSteps = WholeNumber(steps);
        code = WholeNumber(electrons);
        runs.seconds = std::stod(seconds);
        const std::int64_t n = WholeNumber(width);
        if (n < 0 || n > 2) throw std::invalid_argument("");
        for (std::int64_t a = 0; a < n; ++a) {
            std::string row;
            words >> row;
            runs.rows.push_back(static_cast<int>(WholeNumber(row)));
        }
        std::string setupBytes, valueBytes;
        words >> setupBytes >> valueBytes;
        if (valueBytes.empty() || (words >> rest) || (code & 1) != 0)
            throw std::invalid_argument("");
        if (!reader.Bytes(static_cast<std::size_t>(WholeNumber(setupBytes)), setupText) ||
            !reader.Bytes(static_cast<std::size_t>(WholeNumber(valueBytes)), valuesText))
            throw core::SystemError("a task's runs cut short");
    } catch (const std::invalid_argument&) {
        throw core::SystemError(
            "a worker's task of runs is \"runs COUNT MAX_STEPS ELECTRONS SECONDS ROWS ROW... "
            "SETUP_BYTES VALUE_BYTES\", the setup and the values");
    } catch (const std::out_of_range&) {
        throw core::SystemError("a worker's task of runs holds a number out of range");
    }
    for (int row : runs.rows)
        if (row != kIntegratorAxis && (row < 0 || row >= params::kRowCount))
            throw core::SystemError("a task's runs set a row that is none");
    setup = TaskSetup(setupText, "the task's setup", maxSteps, code);
    {
        std::istringstream values(valuesText);
        for (std::string v; values >> v;)
            runs.values.push_back(std::move(v));
    }
    if (runs.values.size() != runs.count * runs.rows.size())
        throw core::SystemError("a task's runs have other values than their rows");
    const auto start = std::chrono::steady_clock::now();
    auto said = start;
    std::int64_t before = 0;  // the electrons of the runs flown
    auto report = [&](std::int64_t flown) {
        const auto now = std::chrono::steady_clock::now();
        if (now - said < kReportEvery) return;
        said = now;
        WriteAll(out, "done " + std::to_string(before + flown) + '\n');
    };
    std::string tallies;
    std::size_t done = 0;
    while (done < runs.count) {
        const Setup run = RunSetup(setup, runs, done);
        const Part part =
            FlyBlock(run, {0, ElectronsOf(run)}, frame, program, false, nullptr, report);
        AppendTally(tallies, part.tally, part.error);
        before += part.block.count;
        ++done;
        if (runs.seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
                runs.seconds)
            break;
    }
    if (!WriteAll(out, "tallies " + std::to_string(done) + ' ' + std::to_string(tallies.size()) +
                           '\n' + tallies))
        throw core::SystemError(std::string("cannot write the tallies: ") + std::strerror(errno));
}

/// The worker's loop: flies each task it reads from `in` and writes its part to `out` as
/// "part BYTES" and the part file, until its input ends; while it flies it, "done COUNT" lines.
/// With a record file, a task that keeps records writes their rows there, and its answer is "part
/// BYTES AT ROW_BYTES COUNT": COUNT rows, ROW_BYTES of them from byte AT of the file, and after
/// them each electron's end (report::kEndBytes each), so that its end is never read back from
/// its row; the part file then holds none. Returns the exit code: 0, or 2 with a message on
/// standard error.
int ServeTasks(int in, int out, Frame frame, const std::string& program,
               const std::shared_ptr<engine::RecordFile>& records) {
    try {
        FdReader reader(in);
        for (std::string line; reader.Line(line);) {
            if (line.rfind("runs ", 0) == 0) {
                ServeRuns(reader, line, out, frame, program);
                continue;
            }
            std::istringstream words(line);
            std::string word, first, count, maxSteps, electrons, bytes, maxPaths, tolerance, rest;
            words >> word >> first >> count >> maxSteps >> electrons >> bytes >> maxPaths >>
                tolerance;
            if (word != "task" || bytes.empty() || maxPaths.empty() != tolerance.empty() ||
                (words >> rest))
                throw core::SystemError(
                    "a worker's task is \"task FIRST COUNT MAX_STEPS ELECTRONS "
                    "BYTES [MAX_PATHS TOLERANCE]\" and the setup");
            std::string text;
            if (!reader.Bytes(static_cast<std::size_t>(WholeNumber(bytes)), text))
                throw core::SystemError("a task's setup cut short");
            const std::int64_t code = WholeNumber(electrons);
            const Setup setup = TaskSetup(text, "the task's setup", WholeNumber(maxSteps), code);
            const bool keep = (code & 1) != 0;
            const std::int64_t rowsAt = keep && records ? records->Size() : 0;
            // A task done sooner says nothing but its answer.
            auto said = std::chrono::steady_clock::now();
            auto report = [&](std::int64_t flown) {
                const auto now = std::chrono::steady_clock::now();
                if (now - said < kReportEvery) return;
                said = now;
                // A report that cannot be written is no failure: the answer's write says so.
                WriteAll(out, "done " + std::to_string(flown) + '\n');
            };
            Part part =
                FlyBlock(setup, {WholeNumber(first), WholeNumber(count)}, frame, program, keep,
                         keep ? records : nullptr, report, TaskPaths(maxPaths, tolerance));
            std::string rows;
            if (keep && records) {
                // The rows, and after them their ends.
                const std::int64_t kept = part.electrons.Count();
                rows = ' ' + std::to_string(rowsAt) + ' ' +
                       std::to_string(records->Size() - rowsAt -
                                      kept * std::int64_t{report::kEndBytes}) +
                       ' ' + std::to_string(kept);
                part.hasElectrons = false;
                part.electrons = {};
            }
            const std::string answer = WritePart(part);
            if (!WriteAll(out, "part " + std::to_string(answer.size()) + rows + '\n' + answer))
                throw core::SystemError(std::string("cannot write the part: ") +
                                        std::strerror(errno));
        }
        return 0;
    } catch (const std::exception& e) {
        WriteAll(2, std::string(e.what()) + "\n");
        return 2;
    }
}

}  // namespace

Setup RunSetup(const Setup& setup, const TaskRuns& runs, std::size_t k) {
    Setup run = setup;
    const std::size_t width = runs.rows.size();
    for (std::size_t a = 0; a < width; ++a) {
        const std::string& v = runs.values[k * width + a];
        if (runs.rows[a] == kIntegratorAxis)
            run.integrator = sweepvalues::IntegratorValue(v);
        else
            run.texts[static_cast<std::size_t>(runs.rows[a])] = v;
    }
    return run;
}

void SetWorkerCommand(std::vector<std::string> command) {
    workerCommand = std::move(command);
}

std::vector<std::string> WorkerArguments(engine::RunBlock block, std::int64_t maxSteps, Frame frame,
                                         bool electrons) {
    return {std::to_string(block.first), std::to_string(block.count),  std::to_string(maxSteps),
            std::to_string(frame.width), std::to_string(frame.height), std::to_string(frame.zoom),
            electrons ? "1" : "0"};
}

std::vector<std::string> WorkerArguments(Frame frame) {
    return {std::to_string(frame.width), std::to_string(frame.height), std::to_string(frame.zoom)};
}

int ServeWorker(const std::vector<std::string>& arguments, const std::string& program) {
    try {
        // Three numbers: the frame, and tasks on standard input; a fourth, 1, when it writes
        // records to descriptor 3. Six numbers, and a seventh (1: keep every electron's
        // record) that may be left out: one block, the setup on standard input.
        if (arguments.size() < 3 || arguments.size() > 7 || arguments.size() == 5)
            throw core::SystemError("a worker takes three, four, six or seven numbers");
        std::int64_t v[7] = {0, 0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            std::size_t used = 0;
            v[i] = std::stoll(arguments[i], &used);
            if (used != arguments[i].size())
                throw core::SystemError("a worker takes three, four, six or seven numbers");
        }
        if (arguments.size() <= 4) {
            std::shared_ptr<engine::RecordFile> records;
            if (v[3] == 1) {
                if (fcntl(kRecordsFd, F_GETFD) < 0)
                    throw core::SystemError("a worker that writes records needs descriptor 3");
                records = std::make_shared<engine::RecordFile>(kRecordsFd);
            }
            std::fflush(stdout);
            return ServeTasks(
                0, 1, {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])},
                program, records);
        }
        const std::string text(std::istreambuf_iterator<char>(std::cin), {});
        const Setup setup = TaskSetup(text, "standard input", v[2], v[6]);
        const Frame frame{static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5])};
        const Part part = FlyBlock(setup, {v[0], v[1]}, frame, program, (v[6] & 1) != 0);
        const std::string out = WritePart(part);
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() ||
            std::fflush(stdout) != 0)
            throw core::SystemError(std::string("cannot write the part: ") + std::strerror(errno));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

int ProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

/// The pools alive now: the signal handlers are ours while any is.
int poolCount = 0;
struct sigaction oldInt {
}, oldTerm{}, oldHup{};

}  // namespace

/// A worker process of the pool: its descriptors, what it was sent and what it answered.
struct TaskPool::Worker {
    pid_t pid = -1;
    int pidfd = -1;
    int ordinal = 0;  // 1 for the pool's first worker
    int in = -1, out = -1, err = -1;
    std::string sending;            // the tasks' text not yet taken by the worker
    std::string answer, messages;   // what it wrote so far
    std::deque<std::size_t> tasks;  // sent and not answered, in order: the first it flies
    std::string broken;             // why its answers cannot be read, once they cannot
    int status = 0;
    std::int64_t flown = 0;  // the electrons of its first task flown, as it last said
    std::size_t ahead = 1;   // the tasks it is given at a time
    bool filling = false;
    std::chrono::steady_clock::time_point began;  // when its first task began
    std::shared_ptr<engine::RecordFile> records;  // where its tasks' records' rows go, or null
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

namespace {

/// Starts a worker that serves tasks. A program of one thread forks a copy of itself that
/// serves them at once; a program with other threads (the windows) must start itself afresh.
/// Either way the worker is started once, however many tasks it flies.
void Start(TaskPool::Worker& w, Frame frame, const std::string& program, bool electrons,
           bool copy) {
    if (electrons) {
        try {
            w.records = engine::RecordFile::Make();
        } catch (const core::SystemError& e) {
            throw WorkerError(std::string("cannot start a worker: ") + e.what());
        }
    }
    int in[2], out[2], err[2];
    // The tasks go through a socket: a send to a worker that died fails rather than raising
    // SIGPIPE here.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno));
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        const int why = errno;
        close(in[0]), close(in[1]);
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(why));
    }
    std::vector<std::string> args = workerCommand;
    for (std::string& a : WorkerArguments(frame))
        args.push_back(std::move(a));
    if (w.records) args.push_back("1");  // its records to descriptor 3
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = -1;
    {
        HoldSignals hold;  // until the worker is in the list, and its handlers are plain
        try {
            ReserveLive();
        } catch (const std::bad_alloc&) {
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            throw;
        }
        pid = fork();
        if (pid == 0) {
            BecomeWorker(hold.Before());
            // The worker ends with the program, however the program ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(in[1], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (w.records) {
                dup2(w.records->Fd(), kRecordsFd);
                fcntl(kRecordsFd, F_SETFD, 0);  // kept through exec, also when it was 3 already
            }
            if (copy) {
                // None of this program's other descriptors: above all not the other workers'
                // inputs, which would then never end.
                CloseFrom(w.records ? kRecordsFd + 1 : kRecordsFd);
                _exit(ServeTasks(
                    0, 1, frame, program,
                    w.records ? std::make_shared<engine::RecordFile>(kRecordsFd) : nullptr));
            }
            execv(argv[0], argv.data());
            const char* why = "valtrune: cannot start a worker\n";
            [[maybe_unused]] auto n = write(2, why, std::strlen(why));
            _exit(127);
        }
        if (pid > 0) {
            w.pidfd = OpenPidfd(pid);
            AddLive(pid, w.pidfd);
        }
    }
    const int why = errno;
    close(in[1]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[0]), close(out[0]), close(err[0]);
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(why));
    }
    w.pid = pid;
    w.in = in[0];
    fcntl(w.in, F_SETFL, fcntl(w.in, F_GETFL) | O_NONBLOCK);
    w.out = out[0];
    w.err = err[0];
}

/// Sends what waits for the worker, as much as it takes now.
void Send(TaskPool::Worker& w) {
    while (!w.sending.empty() && w.in >= 0) {
        const ssize_t n = send(w.in, w.sending.data(), w.sending.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // It died: its exit status says how.
            w.sending.clear();
            return;
        }
        w.sending.erase(0, static_cast<std::size_t>(n));
    }
}

void Kill(TaskPool::Worker& w) {
    if (w.pid > 0) SignalWorker(w.pid, w.pidfd, SIGKILL);
}

/// Waits for the worker's end (it has ended, or is killed) and forgets it at once.
void Reap(TaskPool::Worker& w) {
    for (int* fd : {&w.in, &w.out, &w.err})
        if (*fd >= 0) close(*fd), *fd = -1;
    if (w.pid <= 0) return;
    RemoveLive(w.pid);
    while (waitpid(w.pid, &w.status, 0) < 0 && errno == EINTR) {
    }
    if (w.pidfd >= 0) close(w.pidfd), w.pidfd = -1;
    w.pid = -1;
}

/// The rows a worker's answer names, from its record file, into its part; why not, or "".
std::string TakeRows(const TaskPool::Worker& w, Part& part, std::int64_t at, std::int64_t bytes,
                     std::int64_t count) {
    try {
        if (!w.records || at < 0 || bytes < 0 || count != part.tally.emitted ||
            bytes + count * std::int64_t{report::kEndBytes} > w.records->Size() - at)
            return "answered records that are not its part's";
        part.hasElectrons = true;
        part.electrons = {};
        part.electrons.AddFileRows(w.records, at, bytes, count, part.block.first);
        part.electrons.SetHitColumns(HitColumnsOf(part.setup));
    } catch (const core::SystemError& e) {
        return std::string("answered no records: ") + e.what();
    }
    return "";
}

/// Why a worker failed, or "" when it did not.
std::string Failure(const TaskPool::Worker& w) {
    if (!w.broken.empty()) return w.broken;
    if (WIFSIGNALED(w.status))
        return "was killed by signal " + std::to_string(WTERMSIG(w.status)) + " (" +
               strsignal(WTERMSIG(w.status)) + ")";
    if (WIFEXITED(w.status) && WEXITSTATUS(w.status) != 0) {
        std::string text = "ended with exit code " + std::to_string(WEXITSTATUS(w.status));
        std::string said = w.messages;
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        if (!said.empty()) text += ": " + said;
        return text;
    }
    return "ended before it answered";
}

}  // namespace

TaskPool::TaskPool(std::vector<Task> tasks, Frame frame, int jobs, std::string program)
    : tasks_(std::move(tasks)),
      frame_(frame),
      jobs_(std::clamp(jobs, 1, kMaxWorkers)),
      program_(std::move(program)) {
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        Wait(i);
        electrons_ |= tasks_[i].electrons;
    }
    if (poolCount++ == 0) {
        struct sigaction action {};
        action.sa_handler = EndWorkersAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        sigaction(SIGHUP, &action, &oldHup);
    }
}

TaskPool::~TaskPool() {
    Stop();
    if (--poolCount == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
    }
}

void TaskPool::Wait(std::size_t t, bool first) {
    const auto costlier = [this](std::size_t a, std::size_t b) {
        return tasks_[a].cost > tasks_[b].cost;
    };
    const auto at = first ? std::lower_bound(waiting_.begin(), waiting_.end(), t, costlier)
                          : std::upper_bound(waiting_.begin(), waiting_.end(), t, costlier);
    waiting_.insert(at, t);
}

void TaskPool::Add(std::vector<Task> tasks) {
    for (Task& t : tasks) {
        electrons_ |= t.electrons;
        tasks_.push_back(std::move(t));
        Wait(tasks_.size() - 1);
    }
}

void TaskPool::StartWorkers() {
    const bool copy = workers_.size() < static_cast<std::size_t>(jobs_) && SingleThreaded();
    while (workers_.size() < static_cast<std::size_t>(jobs_)) {
        workers_.emplace_back().ordinal = ++started_;
        Start(workers_.back(), frame_, program_, electrons_, copy);
    }
}

void TaskPool::Stop() {
    for (Worker& w : workers_)
        Kill(w);
    for (Worker& w : workers_)
        Reap(w);
    workers_.clear();
    waiting_.clear();  // nothing more starts
}

bool TaskPool::Poll(int timeoutMs, const TaskDone& done) {
    try {
        Step(timeoutMs, done);
    } catch (...) {
        Stop();
        throw;
    }
    return !waiting_.empty() || !workers_.empty();
}

void TaskPool::Step(int timeoutMs, const TaskDone& done) {
    // Workers for the tasks waiting, at most `jobs`; the tasks to them in turn, in their
    // order, at most kAhead to each. A worker with nothing left to do is told so and ends.
    std::size_t idle = 0;
    for (const Worker& w : workers_)
        idle += w.tasks.empty() && w.in >= 0;
    // All of them are started before any is given a task, so they start side by side.
    const bool copy = waiting_.size() > idle && workers_.size() < static_cast<std::size_t>(jobs_) &&
                      SingleThreaded();
    while (waiting_.size() > idle && workers_.size() < static_cast<std::size_t>(jobs_)) {
        workers_.emplace_back().ordinal = ++started_;
        Start(workers_.back(), frame_, program_, electrons_, copy);
        ++idle;
    }
    for (Worker& w : workers_)
        w.filling =
            w.in >= 0 && w.broken.empty() && w.tasks.size() <= std::min(w.ahead, mostAhead_) / 2;
    for (std::size_t round = 1; round <= kAhead; ++round)
        for (Worker& w : workers_)
            if (!waiting_.empty() && w.filling &&
                w.tasks.size() < std::min({round, w.ahead, mostAhead_})) {
                if (w.tasks.empty()) w.began = std::chrono::steady_clock::now();
                w.tasks.push_back(waiting_.front());
                const Task& task = tasks_[waiting_.front()];
                w.sending += task.runs.count > 0 ? RunsText(task) : TaskText(task);
                waiting_.pop_front();
            }
    for (Worker& w : workers_) {
        Send(w);
        if (waiting_.empty() && w.tasks.empty() && w.in >= 0) close(w.in), w.in = -1;
    }
    if (workers_.empty()) return;
    // Read what the workers write until one of them has answered or ended, or the time is up.
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, int>> owners;  // the worker, and which descriptor
    for (std::size_t k = 0; k < workers_.size(); ++k) {
        const Worker& w = workers_[k];
        if (w.out >= 0) fds.push_back({w.out, POLLIN, 0}), owners.push_back({k, 1});
        if (w.err >= 0) fds.push_back({w.err, POLLIN, 0}), owners.push_back({k, 2});
        if (w.in >= 0 && !w.sending.empty())
            fds.push_back({w.in, POLLOUT, 0}), owners.push_back({k, 0});
    }
    if (!fds.empty()) {
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            throw WorkerError(std::string("cannot read the workers: ") + std::strerror(errno));
        if (ready <= 0) return;
    }
    std::vector<std::pair<std::size_t, TaskResult>> ended;
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        Worker& w = workers_[owners[k].first];
        const int which = owners[k].second;
        if (which == 0) {
            Send(w);
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            (which == 1 ? w.answer : w.messages).append(buffer, static_cast<std::size_t>(n));
            if (which == 1) Answers(w, ended);
            continue;
        }
        close(fds[k].fd);
        (which == 1 ? w.out : w.err) = -1;
    }
    // A worker that closed both its outputs has ended: it fails the task it flew, and the
    // tasks it had not started go back to wait for another.
    for (std::size_t k = 0; k < workers_.size();) {
        Worker& w = workers_[k];
        if (w.out >= 0 || w.err >= 0) {
            ++k;
            continue;
        }
        const pid_t pid = w.pid;
        Reap(w);
        if (!w.tasks.empty()) {
            TaskResult r;
            r.failure = core::Failure::OfWorker(Failure(w));
            r.process = pid;
            r.worker = w.ordinal;
            ended.push_back({w.tasks.front(), r});
            w.tasks.pop_front();
            for (auto t = w.tasks.rbegin(); t != w.tasks.rend(); ++t)
                Wait(*t, true);
        }
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (auto& [i, r] : ended) {
        if (r.failure.empty() && tasks_[i].runs.count > 0)
            for (const RunTally& run : r.runs)
                flown_ += run.tally.emitted;
        else if (r.failure.empty())
            flown_ += tasks_[i].block.count;
        tasks_[i] = {};  // done: its setup is not needed again
        ++finished_;
        if (done) done(i, r);
    }
}

void TaskPool::Answers(Worker& w, std::vector<std::pair<std::size_t, TaskResult>>& ended) {
    std::size_t at = 0;
    while (w.broken.empty()) {
        const auto end = w.answer.find('\n', at);
        if (end == std::string::npos) break;
        const std::string head = w.answer.substr(at, end - at);
        if (head.rfind("done ", 0) == 0) {
            try {
                w.flown = WholeNumber(head.substr(5));
            } catch (const std::exception&) {
                w.broken = "answered no part";
                Kill(w);
                break;
            }
            at = end + 1;
            continue;
        }
        if (head.rfind("tallies ", 0) == 0) {
            if (!Tallies(w, head, end, at, ended)) break;
            continue;
        }
        std::size_t bytes = 0;
        std::int64_t rowsAt = -1, rowBytes = 0, rowCount = 0;
        try {
            if (head.rfind("part ", 0) != 0) throw std::invalid_argument("");
            std::istringstream words(head.substr(5));
            std::string b, from, n, count, rest;
            words >> b >> from >> n >> count;
            if (b.empty() || (!from.empty() && count.empty()) || (words >> rest))
                throw std::invalid_argument("");
            bytes = static_cast<std::size_t>(WholeNumber(b));
            if (!from.empty()) {
                rowsAt = WholeNumber(from);
                rowBytes = WholeNumber(n);
                rowCount = WholeNumber(count);
            }
        } catch (const std::exception&) {
            w.broken = "answered no part";
        }
        if (w.tasks.empty() || tasks_[w.tasks.front()].runs.count > 0)
            w.broken = "answered a task it was not given";
        if (!w.broken.empty()) {
            Kill(w);
            break;
        }
        if (w.answer.size() - (end + 1) < bytes) break;
        TaskResult r;
        try {
            r.part =
                ReadPart(std::string_view(w.answer).substr(end + 1, bytes), "the worker's part");
            if (rowsAt >= 0) {
                std::string why = TakeRows(w, r.part, rowsAt, rowBytes, rowCount);
                if (!why.empty()) r.failure = core::Failure::OfWorker(std::move(why));
            }
        } catch (const PartError& e) {
            r.failure = core::Failure::OfWorker(std::string("answered no part: ") + e.what());
        }
        r.process = w.pid;
        r.worker = w.ordinal;
        const auto now = std::chrono::steady_clock::now();
        w.ahead = now - w.last < kQuick ? kAhead : 1;
        w.last = now;
        r.seconds = std::chrono::duration<double>(now - w.began).count();
        w.began = now;  // the next task it was given began as this one ended
        ended.push_back({w.tasks.front(), std::move(r)});
        w.tasks.pop_front();
        w.flown = 0;
        at = end + 1 + bytes;
    }
    w.answer.erase(0, at);
}

bool TaskPool::Tallies(Worker& w, const std::string& head, std::size_t end, std::size_t& at,
                       std::vector<std::pair<std::size_t, TaskResult>>& ended) {
    std::size_t count = 0, bytes = 0;
    try {
        std::size_t from = 8;
        count = static_cast<std::size_t>(NextNumber(head, from));
        bytes = static_cast<std::size_t>(NextNumber(head, from));
        if (from != head.size()) throw std::invalid_argument("");
    } catch (const std::exception&) {
        w.broken = "answered no tallies";
    }
    if (w.broken.empty() &&
        (w.tasks.empty() || count < 1 || count > tasks_[w.tasks.front()].runs.count))
        w.broken = "answered a task it was not given";
    if (!w.broken.empty()) {
        Kill(w);
        return false;
    }
    if (w.answer.size() - (end + 1) < bytes) return false;
    TaskResult r;
    r.runs.reserve(count);
    const std::string_view text = std::string_view(w.answer).substr(end + 1, bytes);
    try {
        std::size_t from = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t stop = text.find('\n', from);
            if (stop == std::string_view::npos) throw std::invalid_argument("");
            r.runs.push_back(ReadTally(text.substr(from, stop - from)));
            from = stop + 1;
        }
        if (from != text.size()) throw std::invalid_argument("");
    } catch (const std::exception&) {
        r.runs.clear();
        r.failure = core::Failure::OfWorker("answered no tallies");
    }
    r.process = w.pid;
    r.worker = w.ordinal;
    const auto now = std::chrono::steady_clock::now();
    w.ahead = now - w.last < kQuick ? kAhead : 1;
    w.last = now;
    r.seconds = std::chrono::duration<double>(now - w.began).count();
    w.began = now;
    ended.push_back({w.tasks.front(), std::move(r)});
    w.tasks.pop_front();
    w.flown = 0;
    at = end + 1 + bytes;
    return true;
}

namespace {
struct sigaction interruptOld[std::size(kEndSignals)];
}  // namespace

Interruption::Interruption(std::string message) : message_(std::move(message)) {
    HoldSignals hold;
    interruptLength = message_.size();
    interruptMessage = message_.c_str();
    struct sigaction action {};
    action.sa_handler = EndWorkersAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals)
        sigaddset(&action.sa_mask, s);  // one signal says it, not two
    for (std::size_t k = 0; k < std::size(kEndSignals); ++k)
        sigaction(kEndSignals[k], &action, &interruptOld[k]);
}

Interruption::~Interruption() {
    HoldSignals hold;
    for (std::size_t k = 0; k < std::size(kEndSignals); ++k)
        sigaction(kEndSignals[k], &interruptOld[k], nullptr);
    interruptMessage = nullptr;
    interruptLength = 0;
}

SignalCatch::SignalCatch() {
    HoldSignals hold;
    caughtSignal = 0;
    caught.store(false);
    catching = 1;
    struct sigaction action {};
    action.sa_handler = EndWorkersAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals)
        sigaddset(&action.sa_mask, s);
    for (std::size_t k = 0; k < std::size(kEndSignals); ++k)
        sigaction(kEndSignals[k], &action, &interruptOld[k]);
}

SignalCatch::~SignalCatch() {
    HoldSignals hold;
    for (std::size_t k = 0; k < std::size(kEndSignals); ++k)
        sigaction(kEndSignals[k], &interruptOld[k], nullptr);
    catching = 0;
}

const std::atomic<bool>& SignalCatch::Caught() {
    return caught;
}

int SignalCatch::Signal() {
    return caught.load() ? static_cast<int>(caughtSignal) : 0;
}

std::int64_t TaskPool::Flown() const {
    std::int64_t flown = flown_;
    for (const Worker& w : workers_)
        flown += w.flown;
    return flown;
}

std::vector<TaskResult> FlyTasks(const std::vector<Task>& tasks, Frame frame, int jobs,
                                 const std::string& program, const TaskDone& done) {
    std::vector<TaskResult> results(tasks.size());
    TaskPool pool(tasks, frame, jobs, program);
    while (pool.Poll(-1, [&](std::size_t i, const TaskResult& r) {
        results[i] = r;
        if (done) done(i, r);
    })) {
    }
    return results;
}

int JobsFor(std::int64_t electrons, double secondsPerElectron, int processors) {
    const double work = static_cast<double>(electrons) * secondsPerElectron;
    const double start = std::chrono::duration<double>(kWorkerStart).count();
    int best = 1;
    double bestSeconds = work;  // in this process: no worker to start
    const int most = static_cast<int>(
        std::min<std::int64_t>({processors, electrons, static_cast<std::int64_t>(kMaxWorkers)}));
    for (int jobs = 2; jobs <= most; ++jobs) {
        const double seconds = jobs * start + work / jobs;
        if (seconds < bestSeconds) best = jobs, bestSeconds = seconds;
    }
    return best;
}

std::vector<engine::RunBlock> RunBlocks(std::int64_t count, int jobs, std::size_t most) {
    std::vector<engine::RunBlock> blocks;
    const std::int64_t n = std::max(jobs, 1);
    if (count < n * kLeastRunBlock || most <= static_cast<std::size_t>(n)) {
        for (std::int64_t k = 0; k < n; ++k)
            blocks.push_back(BlockOf(k, n, count));
        return blocks;
    }
    // The least size doubled until the blocks are few enough.
    for (std::int64_t least = kLeastRunBlock;; least *= 2) {
        blocks.clear();
        for (std::int64_t first = 0; first < count;) {
            const std::int64_t left = count - first;
            // What would be left after it is no least block: it goes with this one.
            const std::int64_t wanted = std::max(least, (left + 2 * n - 1) / (2 * n));
            const std::int64_t size = left - wanted < least ? left : wanted;
            blocks.push_back({first, size});
            first += size;
        }
        if (blocks.size() <= most) return blocks;
    }
}

Part FlyOnWorkers(const Setup& setup, engine::RunBlock block, Frame frame, int jobs,
                  const std::string& program, bool electrons, const Flown& flown,
                  const PathRequest& paths) {
    if (jobs <= 0) {
        // The first electrons in this process, timed: they say what the rest will cost, and
        // the rest goes to as many workers as fly it soonest. The two parts merge exactly.
        const engine::RunBlock pilot{block.first, std::min(block.count, kPilotElectrons)};
        const auto start = std::chrono::steady_clock::now();
        Part first = FlyBlock(setup, pilot, frame, program, electrons, {}, flown, paths);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!first.error.empty() || pilot.count == block.count) {
            // An error ends the run there: the pilot's part is the block's.
            first.block = block;
            return first;
        }
        const engine::RunBlock rest{pilot.first + pilot.count, block.count - pilot.count};
        const int restJobs =
            JobsFor(rest.count, seconds / static_cast<double>(pilot.count), ProcessorCount());
        Part second = FlyOnWorkers(
            setup, rest, frame, restJobs, program, electrons,
            flown ? Flown([&](std::int64_t n) { flown(pilot.count + n); }) : Flown(), paths);
        return Merge({{"the first " + ElectronsText(pilot), std::move(first)},
                      {ElectronsText(rest), std::move(second)}},
                     program, block);
    }
    // No more workers than electrons, and at least one.
    if (jobs > block.count) jobs = static_cast<int>(block.count);
    if (jobs > kMaxWorkers) jobs = kMaxWorkers;
    if (jobs <= 1) return FlyBlock(setup, block, frame, program, electrons, {}, flown, paths);
    params::Accept(setup.texts, '.');  // its errors before any worker starts

    std::vector<Task> tasks;
    // Every block's part holds a picture's pixels until the merge: no more of them than fit in
    // kPartPixelsBytes.
    const std::int64_t maskBytes = std::int64_t{frame.width} * frame.height / 8;
    const std::size_t most = maskBytes > 0 ? static_cast<std::size_t>(kPartPixelsBytes / maskBytes)
                                           : std::numeric_limits<std::size_t>::max();
    for (const engine::RunBlock& sub : RunBlocks(block.count, jobs, most))
        tasks.push_back({setup, {block.first + sub.first, sub.count}, electrons, 0, paths});
    // A worker that dies ends the others at once.
    std::vector<TaskResult> results(tasks.size());
    std::string failed;
    TaskPool pool(tasks, frame, jobs, program);
    pool.LimitAhead(2);  // the next block waits at the worker, no more
    auto take = [&](std::size_t k, const TaskResult& r) {
        if (!r.failure.empty() && failed.empty())
            failed = "worker " + std::to_string(r.worker) + " of " + std::to_string(jobs) + " (" +
                     ElectronsText(tasks[k].block) +
                     (r.process > 0 ? ", process " + std::to_string(r.process) : "") + ") " +
                     r.failure.Text();
        results[k] = r;
    };
    // With a progress sink, the workers' reports wake this process; without, only answers.
    std::int64_t said = 0;
    while (failed.empty() && pool.Poll(flown ? kPollProgress : -1, take))
        if (flown && failed.empty() && pool.Flown() != said) flown(said = pool.Flown());
    if (flown && failed.empty() && pool.Flown() != said) flown(pool.Flown());
    pool.Stop();
    if (!failed.empty()) throw WorkerError(failed);
    std::vector<NamedPart> named;
    for (std::size_t k = 0; k < results.size(); ++k)
        named.push_back({"worker " + std::to_string(results[k].worker) + " of " +
                             std::to_string(jobs) + " (" + ElectronsText(tasks[k].block) + ")",
                         std::move(results[k].part)});
    return Merge(named, program, block);
}

}  // namespace parts
