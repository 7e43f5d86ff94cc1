// An executor for tests: each task's result comes from a function of the test, one task a poll,
// in an order the test may give, so a test decides which task fails, what a run gives and
// which ends first, without any process.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "runs/executor.h"

namespace testing_support {

class FakeExecutor final : public runs::Executor {
  public:
    using Answer = std::function<parts::TaskResult(std::size_t, const parts::Task&)>;
    explicit FakeExecutor(Answer answer) : answer_(std::move(answer)) {}

    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                       parts::Frame frame) override {
        given = tasks;
        frames.push_back(frame);
        return std::make_unique<FakeBatch>(*this, std::move(tasks), order);
    }

    std::vector<parts::Task> given;    ///< the tasks of the last batch, as they were given
    std::vector<parts::Task> added;    ///< the tasks added to batches since
    std::vector<parts::Frame> frames;  ///< every batch's frame
    int stops = 0;                     ///< batches stopped
    /// The order the tasks of the next batches end in (their indices), when not in theirs.
    std::vector<std::size_t> order;

  private:
    class FakeBatch final : public runs::Batch {
      public:
        FakeBatch(FakeExecutor& owner, std::vector<parts::Task> tasks,
                  std::vector<std::size_t> order)
            : owner_(owner), tasks_(std::move(tasks)), order_(std::move(order)) {}
        bool Poll(int, const parts::TaskDone& done) override {
            if (next_ < tasks_.size()) {
                const std::size_t i = order_.empty() ? next_ : order_[next_];
                ++next_;
                done(i, owner_.answer_(i, tasks_[i]));
            }
            return next_ < tasks_.size();
        }
        void Add(std::vector<parts::Task> tasks) override {
            for (parts::Task& t : tasks) {
                owner_.added.push_back(t);
                tasks_.push_back(std::move(t));
            }
        }
        void Stop() override {
            ++owner_.stops;
            next_ = tasks_.size();
        }
        std::size_t Finished() const override { return next_; }

      private:
        FakeExecutor& owner_;
        std::vector<parts::Task> tasks_;
        std::vector<std::size_t> order_;
        std::size_t next_ = 0;
    };
    Answer answer_;
};

/// A run of a task as a worker would answer it: its setup and block, its electrons emitted
/// and all landed on line 0, or ended by `error`.
inline parts::TaskResult RanTask(const parts::Task& task, const std::string& error = "") {
    parts::TaskResult r;
    r.part.setup = task.setup;
    r.part.total = task.block.count;
    r.part.block = task.block;
    r.part.tally.emitted = task.block.count;
    r.part.tally.lines[0].electrons = task.block.count;
    r.part.error = core::Failure::OfMathText(error);
    if (r.part.error.empty() && !error.empty()) r.part.error = core::Failure::OfSystem(error);
    r.part.tally.endedWithError = !error.empty();
    return r;
}

inline parts::TaskResult FailedTask(const std::string& why) {
    parts::TaskResult r;
    r.failure = core::Failure::OfWorker(why);
    r.process = 4242;
    return r;
}

}  // namespace testing_support
