// Where a study's tasks fly: an executor starts a batch of tasks and the batch is polled until
// every task has ended. The worker processes are one executor, this process is another, and a
// test may give its own (one that fails tasks on demand). Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "files/part.h"
#include "runs/workers.h"

namespace runs {

/// Tasks under way.
class Batch {
  public:
    virtual ~Batch() = default;
    /// Waits up to `timeoutMs` (-1: until a task ends) and calls `done` for every task that
    /// ended, with its index. False when no task is left to run or wait for.
    virtual bool Poll(int timeoutMs, const parts::TaskDone& done) = 0;
    /// More tasks, numbered on from the last given; a Poll that returned false runs again.
    virtual void Add(std::vector<parts::Task> tasks) = 0;
    /// Ends the tasks still running at once; they are dropped.
    virtual void Stop() = 0;
    /// The tasks ended so far.
    virtual std::size_t Finished() const = 0;
};

/// Starts batches of tasks, each plotted on `frame`.
class Executor {
  public:
    virtual ~Executor() = default;
    virtual std::unique_ptr<Batch> Start(std::vector<parts::Task> tasks, parts::Frame frame) = 0;
    /// The tasks it flies at once: what a study cuts its work for.
    virtual int Workers() const { return 1; }
    /// Whether its batches fly tasks of many runs (parts::TaskRuns), each answered with the
    /// runs' tallies.
    virtual bool TakesRuns() const { return false; }
    /// Readies what its next batch of tasks plotted on `frame` flies on (worker processes)
    /// now, before the caller grows: a process forked from a small one starts sooner, and
    /// shares none of what the caller builds afterwards. Nothing by default.
    virtual void Prepare(parts::Frame frame) { (void)frame; }
};

/// The tasks on at most `jobs` worker processes of this program (see parts::TaskPool): a worker
/// that dies fails its task only.
class WorkerExecutor final : public Executor {
  public:
    WorkerExecutor(int jobs, std::string program);
    ~WorkerExecutor() override;
    std::unique_ptr<Batch> Start(std::vector<parts::Task> tasks, parts::Frame frame) override;
    int Workers() const override { return jobs_; }
    bool TakesRuns() const override { return true; }
    /// Starts the workers of the next batch on `frame` now (a batch on another frame starts
    /// its own, these end).
    void Prepare(parts::Frame frame) override;

  private:
    int jobs_;
    std::string program_;
    std::unique_ptr<parts::TaskPool> ready_;  // the pool Prepare started, for the next batch
    parts::Frame readyFrame_;
};

/// The tasks in this process, one a poll, in order (parts::FlyBlock), each timed (a task of runs
/// too, though a study gives it none). What FlyBlock raises comes out of Poll.
class InProcessExecutor final : public Executor {
  public:
    explicit InProcessExecutor(std::string program) : program_(std::move(program)) {}
    std::unique_ptr<Batch> Start(std::vector<parts::Task> tasks, parts::Frame frame) override;

  private:
    std::string program_;
};

/// Worker processes for `jobs` above 1, else this process.
std::unique_ptr<Executor> ExecutorFor(int jobs, const std::string& program);

}  // namespace runs
