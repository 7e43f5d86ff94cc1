// The executors: the worker processes' task pool, and this process.
#include "runs/executor.h"

#include <algorithm>
#include <chrono>

#include "runs/fly.h"

namespace runs {

namespace {

// Puts two ways of flying tasks behind the Batch interface: PoolBatch passes its calls on to a
// pool of worker processes, while HereBatch flies one task inside each Poll. ExecutorFor picks
// between them by the job count. For workers, Prepare may start a pool early; the next Start takes
// it over if it fits, and otherwise ends it and builds another.
class PoolBatch final : public Batch {
  public:
    explicit PoolBatch(std::unique_ptr<parts::TaskPool> pool) : pool_(std::move(pool)) {}
    bool Poll(int timeoutMs, const parts::TaskDone& done) override {
        return pool_->Poll(timeoutMs, done);
    }
    void Add(std::vector<parts::Task> tasks) override { pool_->Add(std::move(tasks)); }
    void Stop() override { pool_->Stop(); }
    std::size_t Finished() const override { return pool_->Finished(); }

  private:
    std::unique_ptr<parts::TaskPool> pool_;
};

class HereBatch final : public Batch {
  public:
    HereBatch(std::vector<parts::Task> tasks, parts::Frame frame, std::string program)
        : tasks_(std::move(tasks)), frame_(frame), program_(std::move(program)) {}
    // The timeout has no effect, as the flight happens within the call. With two tasks the first
    // Poll returns true and the second false. If FlyBlock raises, next_ stays put, so another Poll
    // would fly the same task again.
    bool Poll(int, const parts::TaskDone& done) override {
        if (next_ < tasks_.size()) {
            parts::Task& t = tasks_[next_];
            const auto start = std::chrono::steady_clock::now();
            parts::TaskResult r;
            if (t.runs.count == 0)
                r.part = parts::FlyBlock(t.setup, t.block, frame_, program_, t.electrons);
            for (std::size_t k = 0; k < t.runs.count; ++k) {
                // A run's values replace texts of the shared setup, so its electrons are counted
                // from its own setup.
                const parts::Setup run = parts::RunSetup(t.setup, t.runs, k);
                parts::Part part =
                    parts::FlyBlock(run, {0, parts::ElectronsOf(run)}, frame_, program_);
                r.runs.push_back({std::move(part.tally), std::move(part.error)});
            }
            r.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            t = {};  // done: its setup is not needed again
            ++next_;
            // The task is already cleared and counted, so `done` may call Add, which can move
            // tasks_ in memory: `t` must not be used after this.
            if (done) done(next_ - 1, r);
        }
        return next_ < tasks_.size();
    }
    void Add(std::vector<parts::Task> tasks) override {
        // Otherwise tasks added after Stop would lie past next_ and the next Poll would fly them.
        if (stopped_) return;
        for (parts::Task& t : tasks)
            tasks_.push_back(std::move(t));
    }
    void Stop() override { next_ = tasks_.size(), stopped_ = true; }
    std::size_t Finished() const override { return next_; }

  private:
    std::vector<parts::Task> tasks_;
    parts::Frame frame_;
    std::string program_;
    std::size_t next_ = 0;
    bool stopped_ = false;
};

}  // namespace

WorkerExecutor::WorkerExecutor(int jobs, std::string program)
    : jobs_(jobs), program_(std::move(program)) {}

WorkerExecutor::~WorkerExecutor() = default;

void WorkerExecutor::Prepare(parts::Frame frame) {
    // Ends an earlier prepared pool's workers before new ones start.
    ready_.reset();
    auto pool =
        std::make_unique<parts::TaskPool>(std::vector<parts::Task>{}, frame, jobs_, program_);
    pool->StartWorkers();
    ready_ = std::move(pool);
    readyFrame_ = frame;
}

std::unique_ptr<Batch> WorkerExecutor::Start(std::vector<parts::Task> tasks, parts::Frame frame) {
    std::unique_ptr<parts::TaskPool> pool = std::move(ready_);
    // Prepared workers started from an empty task list, so they have no record file; tasks keeping
    // every electron's record need a pool built with them.
    const bool keeps =
        std::any_of(tasks.begin(), tasks.end(), [](const parts::Task& t) { return t.electrons; });
    if (pool && readyFrame_ == frame && !keeps) {
        pool->Add(std::move(tasks));
    } else {
        pool.reset();
        // These workers start at the batch's first Poll.
        pool = std::make_unique<parts::TaskPool>(std::move(tasks), frame, jobs_, program_);
    }
    return std::make_unique<PoolBatch>(std::move(pool));
}

std::unique_ptr<Batch> InProcessExecutor::Start(std::vector<parts::Task> tasks,
                                                parts::Frame frame) {
    return std::make_unique<HereBatch>(std::move(tasks), frame, program_);
}

std::unique_ptr<Executor> ExecutorFor(int jobs, const std::string& program) {
    if (jobs <= 1) return std::make_unique<InProcessExecutor>(program);
    return std::make_unique<WorkerExecutor>(jobs, program);
}

}  // namespace runs
