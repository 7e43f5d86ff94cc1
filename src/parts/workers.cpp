// Worker processes: started with fork and exec of the program itself, the setup written to
// their standard input, their part files read from their standard output.
#include "parts/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "engine/records.h"
#include "params/paramfile.h"

namespace parts {

namespace {

std::vector<std::string> workerCommand = {"/proc/self/exe", "--worker"};

/// The workers alive now, for the signal handler: it kills them when the program is told
/// to end (Ctrl+C, kill), so that none outlives it.
constexpr int kMaxWorkers = 1024;
volatile sig_atomic_t livePids[kMaxWorkers];
volatile sig_atomic_t liveCount = 0;

void EndWorkersAndDie(int signal) {
    for (sig_atomic_t i = 0; i < liveCount; ++i)
        if (livePids[i] > 0) kill(static_cast<pid_t>(livePids[i]), SIGKILL);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

std::string SetupText(const Setup& setup) {
    std::string text;
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead())
            text += std::string(params::kRows[row].key) + " = " + setup.texts[row] + '\n';
    return text;
}

struct Worker {
    engine::RunBlock block;
    bool electrons = false;
    pid_t pid = -1;
    int out = -1, err = -1;
    std::string part, messages;
    int status = 0;
    /// With electrons: the file the worker writes its records' rows to (as its descriptor 3),
    /// and the byte there where the task's begin.
    std::shared_ptr<engine::RecordFile> records;
    std::int64_t recordsFirst = 0;
};

// How a worker's records reach the program: not in its part file's text but in a record file
// the program gives it, unlinked, where the worker writes every record's row as the run goes
// (the rows made side by side in the workers), closed by the block's Close. The part it
// answers holds no records; the program takes the rows from the file and copies them out
// where the electrons CSV is written.

/// The descriptor a worker started afresh writes its records to.
constexpr int kRecordsFd = 3;

/// What closes a worker's rows in its record file.
struct Close {
    std::int64_t first = 0, count = 0, bytes = 0;
};

/// The worker's answer: its part file without the records, whose rows, from byte `rowsAt` of
/// `file`, it closes there.
std::string WorkerAnswer(Part part, engine::RecordFile* file, std::int64_t rowsAt) {
    if (file != nullptr && part.hasElectrons) {
        const Close close{part.block.first, part.electrons.Count(), file->Size() - rowsAt};
        file->Append(&close, sizeof close);
        part.hasElectrons = false;
        part.electrons = {};
    }
    return WritePart(part);
}

/// Gives the task a record file when it keeps records. Raises WorkerError.
void GiveRecordFile(Worker& w) {
    w.records.reset();
    if (!w.electrons) return;
    try {
        w.records = engine::RecordFile::Make();
        w.recordsFirst = w.records->Size();
    } catch (const core::SystemError& e) {
        throw WorkerError(std::string("cannot start a worker: ") + e.what());
    }
}

/// The worker's records into its part, from its record file; why not, or "".
std::string TakeRecords(const Worker& w, Part& part) {
    if (!w.records) return "";
    try {
        const std::int64_t end = w.records->Size();
        Close close;
        if (end - w.recordsFirst >= std::int64_t{sizeof close})
            w.records->Read(end - std::int64_t{sizeof close}, &close, sizeof close);
        if (end - w.recordsFirst < std::int64_t{sizeof close} || close.first != part.block.first ||
            close.count != part.tally.emitted ||
            close.bytes != end - std::int64_t{sizeof close} - w.recordsFirst)
            return "answered records that are not its part's";
        part.hasElectrons = true;
        part.electrons = {};
        part.electrons.AddFileRows(w.records, w.recordsFirst, close.bytes, close.count);
    } catch (const core::SystemError& e) {
        return std::string("answered no records: ") + e.what();
    }
    return "";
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

/// Starts a worker on the block. A program of one thread forks a copy of itself that flies
/// the block at once; a program with other threads (the windows) must start itself afresh,
/// its standard input giving the setup.
void Start(Worker& w, const Setup& setup, const std::string& setupText, Frame frame,
           const std::string& program) {
    const bool copy = SingleThreaded();
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno));
    std::vector<std::string> args = workerCommand;
    for (std::string& a : WorkerArguments(w.block, setup.maxSteps, frame, w.electrons))
        args.push_back(std::move(a));
    if (w.records) args.back() = "2";  // the records to descriptor 3
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno));
    if (pid == 0) {
        // The worker ends with the program, however the program ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (w.records && !copy) {
            dup2(w.records->Fd(), kRecordsFd);
            fcntl(kRecordsFd, F_SETFD, 0);  // kept through exec, also when it was 3 already
        }
        if (copy) {
            int code = 0;
            try {
                const std::int64_t rowsAt = w.records ? w.records->Size() : 0;
                const std::string part =
                    WorkerAnswer(FlyBlock(setup, w.block, frame, program, w.electrons, w.records),
                                 w.records.get(), rowsAt);
                if (!WriteAll(1, part)) code = 2;
            } catch (const std::exception& e) {
                WriteAll(2, std::string(e.what()) + "\n");
                code = 2;
            }
            _exit(code);
        }
        execv(argv[0], argv.data());
        const char* why = "valtrune: cannot start a worker\n";
        [[maybe_unused]] auto n = write(2, why, std::strlen(why));
        _exit(127);
    }
    w.pid = pid;
    livePids[liveCount] = pid;
    liveCount = liveCount + 1;
    close(in[0]);
    close(out[1]);
    close(err[1]);
    w.out = out[0];
    w.err = err[0];
    // The setup is a few hundred bytes: it fits the pipe, so this never waits for the worker.
    // A worker that died before reading it is told by its exit status.
    if (!copy) WriteAll(in[1], setupText);
    close(in[1]);
}

void Reap(Worker& w) {
    while (waitpid(w.pid, &w.status, 0) < 0 && errno == EINTR) {
    }
    // Out of the signal handler's list: the last entry takes its place.
    for (sig_atomic_t i = 0; i < liveCount; ++i)
        if (livePids[i] == w.pid) {
            livePids[i] = livePids[liveCount - 1];
            liveCount = liveCount - 1;
            break;
        }
    w.pid = -1;
}

/// Why a worker failed, or "" when it did not.
std::string Failure(const Worker& w) {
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
    return "";
}

}  // namespace

void SetWorkerCommand(std::vector<std::string> command) {
    workerCommand = std::move(command);
}

std::vector<std::string> WorkerArguments(engine::RunBlock block, std::int64_t maxSteps, Frame frame,
                                         bool electrons) {
    return {std::to_string(block.first), std::to_string(block.count),  std::to_string(maxSteps),
            std::to_string(frame.width), std::to_string(frame.height), std::to_string(frame.zoom),
            electrons ? "1" : "0"};
}

int ServeWorker(const std::vector<std::string>& arguments, const std::string& program) {
    try {
        // Six numbers, and a seventh that may be left out: 1 keeps every electron's record in
        // the part, 2 writes them to descriptor 3 instead.
        if (arguments.size() != 6 && arguments.size() != 7)
            throw core::SystemError("a worker takes six or seven numbers");
        std::int64_t v[7] = {0, 0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            std::size_t used = 0;
            v[i] = std::stoll(arguments[i], &used);
            if (used != arguments[i].size())
                throw core::SystemError("a worker takes six or seven numbers");
        }
        const std::string text(std::istreambuf_iterator<char>(std::cin), {});
        Setup setup{params::ParseParameterFile(text, "standard input"), v[2]};
        const Frame frame{static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5])};
        std::shared_ptr<engine::RecordFile> records;
        if (v[6] == 2) records = std::make_shared<engine::RecordFile>(dup(kRecordsFd));
        if (records && records->Fd() < 0)
            throw core::SystemError("a worker that writes records needs descriptor 3");
        const std::int64_t rowsAt = records ? records->Size() : 0;
        const std::string out =
            WorkerAnswer(FlyBlock(setup, {v[0], v[1]}, frame, program, v[6] != 0, records),
                         records.get(), rowsAt);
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

struct TaskPool::Workers {
    std::vector<Worker> all;
};

TaskPool::TaskPool(std::vector<Task> tasks, Frame frame, int jobs, std::string program)
    : tasks_(std::move(tasks)),
      frame_(frame),
      jobs_(std::clamp(jobs, 1, kMaxWorkers)),
      program_(std::move(program)),
      workers_(std::make_unique<Workers>()) {
    workers_->all.resize(tasks_.size());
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

void TaskPool::Stop() {
    for (std::size_t i : active_) {
        Worker& w = workers_->all[i];
        if (w.pid > 0) kill(w.pid, SIGKILL);
        if (w.out >= 0) close(w.out), w.out = -1;
        if (w.err >= 0) close(w.err), w.err = -1;
        if (w.pid > 0) Reap(w);
    }
    active_.clear();
    next_ = tasks_.size();  // nothing more starts
}

bool TaskPool::Poll(int timeoutMs, const TaskDone& done) {
    try {
        Step(timeoutMs, done);
    } catch (...) {
        Stop();
        throw;
    }
    return next_ < tasks_.size() || !active_.empty();
}

void TaskPool::Step(int timeoutMs, const TaskDone& done) {
    std::vector<Worker>& workers = workers_->all;
    while (next_ < tasks_.size() && active_.size() < static_cast<std::size_t>(jobs_)) {
        workers[next_].block = tasks_[next_].block;
        workers[next_].electrons = tasks_[next_].electrons;
        GiveRecordFile(workers[next_]);
        Start(workers[next_], tasks_[next_].setup, SetupText(tasks_[next_].setup), frame_,
              program_);
        active_.push_back(next_++);
    }
    if (active_.empty()) return;
    // Read what the workers write until one of them has closed both its outputs, or the
    // time is up.
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, bool>> owners;  // the task, and stdout or not
    for (std::size_t i : active_) {
        const Worker& w = workers[i];
        if (w.out >= 0) fds.push_back({w.out, POLLIN, 0}), owners.push_back({i, true});
        if (w.err >= 0) fds.push_back({w.err, POLLIN, 0}), owners.push_back({i, false});
    }
    if (!fds.empty()) {
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            throw WorkerError(std::string("cannot read the workers: ") + std::strerror(errno));
        if (ready <= 0) return;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        Worker& w = workers[owners[k].first];
        const bool isOut = owners[k].second;
        char buffer[65536];
        const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            (isOut ? w.part : w.messages).append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        close(fds[k].fd);
        (isOut ? w.out : w.err) = -1;
    }
    for (std::size_t a = 0; a < active_.size();) {
        const std::size_t i = active_[a];
        Worker& w = workers[i];
        if (w.out >= 0 || w.err >= 0) {
            ++a;
            continue;
        }
        Reap(w);
        TaskResult r;
        r.failure = Failure(w);
        if (r.failure.empty()) {
            try {
                r.part = ReadPart(w.part, "the worker's part");
                r.failure = TakeRecords(w, r.part);
            } catch (const PartError& e) {
                r.failure = std::string("answered no part: ") + e.what();
            }
        }
        w.records.reset();
        w.part.clear();
        w.part.shrink_to_fit();
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(a));
        ++finished_;
        if (done) done(i, r);
    }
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

Part FlyOnWorkers(const Setup& setup, engine::RunBlock block, Frame frame, int jobs,
                  const std::string& program, bool electrons) {
    // No more workers than electrons, and at least one.
    if (jobs > block.count) jobs = static_cast<int>(block.count);
    if (jobs > kMaxWorkers) jobs = kMaxWorkers;
    if (jobs <= 1) return FlyBlock(setup, block, frame, program, electrons);
    params::Accept(setup.texts, '.');  // its errors before any worker starts

    std::vector<Task> tasks;
    for (int k = 0; k < jobs; ++k) {
        const engine::RunBlock sub = BlockOf(k, jobs, block.count);
        tasks.push_back({setup, {block.first + sub.first, sub.count}, electrons});
    }
    const std::vector<TaskResult> results = FlyTasks(tasks, frame, jobs, program);
    std::vector<NamedPart> named;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::string name = "worker " + std::to_string(k + 1) + " of " + std::to_string(jobs) +
                                 " (" + ElectronsText(tasks[k].block) + ")";
        if (!results[k].failure.empty()) throw WorkerError(name + " " + results[k].failure);
        named.push_back({name, results[k].part});
    }
    return Merge(named, program, block);
}

}  // namespace parts
