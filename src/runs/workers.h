// Worker processes: a block of a run split over several processes of this same program, each
// flying its share from the state a fresh process has and returning its part, merged here
// exactly. POSIX processes and pipes; no Qt.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/part.h"
#include "runs/fly.h"

namespace parts {

/// A worker that died or answered nothing usable: the message says which and why.
class WorkerError : public core::SystemError {
  public:
    using SystemError::SystemError;
};

/// The program to start as a worker, with the first arguments that make it one
/// (WorkerArguments follow them). Set once at start; "/proc/self/exe --worker" by default.
void SetWorkerCommand(std::vector<std::string> command);

/// The worker's arguments for a block: first, count, the step limit, the frame, and 1 to keep
/// every electron's record (else 0).
std::vector<std::string> WorkerArguments(engine::RunBlock block, std::int64_t maxSteps, Frame frame,
                                         bool electrons);
/// The arguments of a worker that serves tasks: the frame.
std::vector<std::string> WorkerArguments(Frame frame);
/// The worker's side: reads its arguments (after the command's). With the frame alone (and a
/// fourth number, 1, when it writes its records' rows to descriptor 3), it
/// serves tasks: each is a line "task FIRST COUNT MAX_STEPS ELECTRONS BYTES" on standard input
/// and BYTES of the setup's `key = value` lines; it flies the block and writes "part BYTES" and
/// the part file to standard output, until its input ends. With a block's arguments, it reads
/// the setup from standard input to its end, flies the block and writes its part file.
/// `program` is this program's version. Returns the exit code: 0, or 2 with a message on
/// standard error.
int ServeWorker(const std::vector<std::string>& arguments, const std::string& program);

/// Told the electrons of a block flown so far, as the flight goes.
using Flown = std::function<void(std::int64_t)>;

/// The workers that fly `electrons` soonest, each taking `secondsPerElectron` in one process,
/// on `processors`: a worker's start against the time it saves; 1 is this process alone.
int JobsFor(std::int64_t electrons, double secondsPerElectron, int processors);

/// The block flown on `jobs` worker processes (in this process when jobs is 1; with jobs 0, as
/// many as JobsFor gives once the block's first few electrons, flown here, say what one
/// costs): exactly the part FlyBlock would give. A worker that dies ends them all at once and
/// raises WorkerError, naming the worker, its electrons and its process id; Accept's errors are
/// raised before any worker starts. `flown`, when given, is told the electrons flown so far as they
/// grow: after every electron in this process, a few times a second from the workers' reports.
/// With `paths` asked for, the part keeps the paths of the run's first electrons.
Part FlyOnWorkers(const Setup& setup, engine::RunBlock block, Frame frame, int jobs,
                  const std::string& program, bool electrons = false, const Flown& flown = {},
                  const PathRequest& paths = {});

/// While one exists, SIGINT, SIGTERM and SIGHUP end every worker at once, write `message` to
/// standard error and end the program with exit code 128 + the signal's number (130 for
/// Ctrl+C), instead of ending it by the signal. Nothing else is done: outputs not yet written
/// stay unwritten. One at a time.
class Interruption {
  public:
    explicit Interruption(std::string message);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

  private:
    std::string message_;
};

/// While one exists, the first SIGINT, SIGTERM or SIGHUP ends nothing at once: it sets Caught()
/// (Signal() says which came) and breaks off a wait for the workers, so that a study that polls
/// Caught() as its cancel ends with what it finished, and its caller ends the workers. A second
/// signal ends the workers and the program at once, as without it. One at a time, and not
/// beside an Interruption.
class SignalCatch {
  public:
    SignalCatch();
    ~SignalCatch();
    SignalCatch(const SignalCatch&) = delete;
    SignalCatch& operator=(const SignalCatch&) = delete;
    static const std::atomic<bool>& Caught();
    /// The signal caught, 0 while none came.
    static int Signal();
};

/// Many cheap runs in one task, each flown whole and answered with its tally only: run k is the
/// task's setup with the texts of `rows` set to values[k * rows.size() ...] (the row
/// kIntegratorAxis names the integrator). A worker flies them in order and answers once for
/// all; once it has flown for `seconds` it answers the runs flown so far (at least one), and
/// the rest is for another task.
struct TaskRuns {
    std::vector<int> rows;
    std::vector<std::string> values;
    std::size_t count = 0;  ///< the runs; 0: the task is one block of its setup
    double seconds = 0;     ///< 0: no limit
};
/// What a run of a TaskRuns gave: its tally and the arithmetic error that ended it.
struct RunTally {
    engine::Tally tally;
    core::Failure error;
};

/// One run's worth of work for a worker: a block of a setup's electrons, or (runs.count above 0)
/// many whole runs, `block` then counting their electrons in all.
struct Task {
    Setup setup;
    engine::RunBlock block;
    bool electrons = false;  ///< the part holds every electron's record
    /// What it is expected to cost against the study's other tasks: a pool hands out the
    /// costliest task waiting first, tasks of equal cost in their order.
    double cost = 0;
    PathRequest paths = {};  ///< the paths the part keeps
    TaskRuns runs = {};
};
/// What a worker gave: its part (or for a task of runs, the runs' tallies, in order), or why it
/// gave none (none when it did).
struct TaskResult {
    Part part;
    core::Failure failure;
    long process = 0;    ///< the process id of the worker that flew it; 0 in this process
    double seconds = 0;  ///< the wall time its flight took, as this process saw it
    std::vector<RunTally> runs = {};  ///< a task of runs: what each it flew gave, in order
    int worker = 0;  ///< which of the pool's workers flew it, 1 for the first started
};
/// The setup of run `k` of a task of runs.
Setup RunSetup(const Setup& setup, const TaskRuns& runs, std::size_t k);
/// Called as each task is done, in the order they finish, with its index.
using TaskDone = std::function<void(std::size_t, const TaskResult&)>;

/// Tasks flown on worker processes, at most `jobs` at a time, started costliest first (in the
/// order of the tasks where their costs are equal), without waiting: a window polls it from its
/// event loop. A worker is started once and flies task after task (it is given the next before it
/// has answered the last, so it never waits); one that dies fails the task it flew, and those it
/// had not started go to another. Destroying the pool, or Stop, ends every worker at once. While a
/// pool exists, Ctrl+C and the termination signals end its workers before they end the program; a
/// worker has none of the program's signal handlers and ends no other process.
class TaskPool {
  public:
    TaskPool(std::vector<Task> tasks, Frame frame, int jobs, std::string program);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    /// Starts workers for the tasks waiting while fewer than `jobs` run, waits up to
    /// `timeoutMs` (-1: until a worker ends) for what they write, and calls `done` for every
    /// task that ended, with its index. A worker that dies fails its task only. False when
    /// no task is left to run or wait for.
    bool Poll(int timeoutMs, const TaskDone& done);
    /// More tasks, numbered on from the last; they wait with the others by their cost.
    void Add(std::vector<Task> tasks);
    /// Starts `jobs` workers now, whatever waits (for tasks that keep no records): forked
    /// while this process is small, they start sooner and share none of what it builds later.
    /// A worker that still has nothing to do at the next Poll is told so and ends.
    void StartWorkers();
    /// At most `most` tasks (at least 1) given to a worker at a time: a run cut into blocks that
    /// shrink towards its end keeps none of its last ones queued behind another.
    void LimitAhead(std::size_t most) { mostAhead_ = std::max<std::size_t>(most, 1); }
    /// Ends every worker at once; the tasks not done are dropped.
    void Stop();
    /// The tasks done so far, and all of them.
    std::size_t Finished() const { return finished_; }
    std::size_t Count() const { return tasks_.size(); }
    /// The electrons flown so far: of the tasks done, and of those in flight as their workers
    /// last said.
    std::int64_t Flown() const;

    struct Worker;

  private:
    void Step(int timeoutMs, const TaskDone& done);
    void Answers(Worker& w, std::vector<std::pair<std::size_t, TaskResult>>& ended);
    /// Takes a worker's "tallies" answer whose head ends at `end` once all of it came (then
    /// `at` past it, and true); false when more is to come or the worker is broken.
    bool Tallies(Worker& w, const std::string& head, std::size_t end, std::size_t& at,
                 std::vector<std::pair<std::size_t, TaskResult>>& ended);
    /// Task `t` waits again: after the waiting tasks of its cost or above, or (`first`) before
    /// those of its cost.
    void Wait(std::size_t t, bool first = false);
    std::vector<Task> tasks_;
    Frame frame_;
    int jobs_;
    std::string program_;
    std::vector<Worker> workers_;      // the workers alive, in the order they started
    std::deque<std::size_t> waiting_;  // the tasks not given to a worker, costliest first
    std::size_t finished_ = 0;
    std::int64_t flown_ = 0;  // the electrons of the tasks done
    bool electrons_ = false;  // some task keeps records: each worker gets a record file
    int started_ = 0;         // the workers started so far
    std::size_t mostAhead_ = static_cast<std::size_t>(-1);
};

/// Flies the tasks on at most `jobs` worker processes, in the order of the tasks; the results
/// in that order. A worker that dies fails its task only.
std::vector<TaskResult> FlyTasks(const std::vector<Task>& tasks, Frame frame, int jobs,
                                 const std::string& program, const TaskDone& done = {});

/// A run of `count` electrons cut for `jobs` workers, in order: blocks that shrink towards the
/// end, each a share of what is left over twice the workers but none below a least size, so
/// that the workers end within a small block of each other whatever the electrons cost and
/// however late each worker started; `jobs` blocks of equal size but for one electron where
/// the run is too short for that. At most `most` blocks (where that is more than `jobs`): the
/// least size grows until they are that few.
std::vector<engine::RunBlock> RunBlocks(std::int64_t count, int jobs,
                                        std::size_t most = static_cast<std::size_t>(-1));

/// The processors this process may run on (at least 1).
int ProcessorCount();

}  // namespace parts
