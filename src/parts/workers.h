// Worker processes: a block of a run split over several processes of this same program, each
// flying its share from the state a fresh process has and returning its part, merged here
// exactly. POSIX processes and pipes; no Qt.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parts/fly.h"
#include "parts/part.h"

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
/// The worker's side: reads its arguments (after the command's) and the setup from standard
/// input as `key = value` lines, flies the block and writes its part file to standard output.
/// `program` is this program's version. Returns the exit code: 0, or 2 with a message on
/// standard error.
int ServeWorker(const std::vector<std::string>& arguments, const std::string& program);

/// The block flown on `jobs` worker processes (in this process when jobs is 1): exactly the
/// part FlyBlock would give. A worker that dies ends them all and raises WorkerError;
/// Accept's errors are raised before any worker starts.
Part FlyOnWorkers(const Setup& setup, engine::RunBlock block, Frame frame, int jobs,
                  const std::string& program, bool electrons = false);

/// One run's worth of work for a worker: a block of a setup's electrons.
struct Task {
    Setup setup;
    engine::RunBlock block;
    bool electrons = false;  ///< the part holds every electron's record
};
/// What a worker gave: its part, or why it gave none ("" when it did).
struct TaskResult {
    Part part;
    std::string failure;
};
/// Called as each task is done, in the order they finish, with its index.
using TaskDone = std::function<void(std::size_t, const TaskResult&)>;

/// Tasks flown on worker processes, at most `jobs` at a time, started in the order of the
/// tasks, without waiting: a window polls it from its event loop. Destroying it, or Stop, ends
/// every worker at once. While a pool exists, Ctrl+C and the termination signals end its
/// workers before they end the program.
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
    /// Ends every worker at once; the tasks not done are dropped.
    void Stop();
    /// The tasks done so far, and all of them.
    std::size_t Finished() const { return finished_; }
    std::size_t Count() const { return tasks_.size(); }

  private:
    struct Workers;
    void Step(int timeoutMs, const TaskDone& done);
    std::vector<Task> tasks_;
    Frame frame_;
    int jobs_;
    std::string program_;
    std::unique_ptr<Workers> workers_;
    std::vector<std::size_t> active_;  // the tasks whose workers run
    std::size_t next_ = 0, finished_ = 0;
};

/// Flies each task on a worker process of its own, at most `jobs` at a time, in the order of
/// the tasks; the results in that order. A worker that dies fails its task only.
std::vector<TaskResult> FlyTasks(const std::vector<Task>& tasks, Frame frame, int jobs,
                                 const std::string& program, const TaskDone& done = {});

/// The processors this process may run on (at least 1).
int ProcessorCount();

}  // namespace parts
