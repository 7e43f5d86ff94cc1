// The sweep study's cheap cases on an executor that takes tasks of many runs: each case flies
// once, in tasks that grow with what the answered ones took and are made only as the batch
// needs them; a worker that answers part of a task leaves the rest for another task, and a
// task that fails fails exactly the cases it held.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "params/params.h"
#include "runs/executor.h"
#include "studies/sweep_study.h"

namespace {

/// Answers a task of runs with all its runs, but every third task of more than one with the
/// first half of them only, each run emitting its electrons onto line 0; a task holding the
/// value `fail` fails instead.
class RunsExecutor final : public runs::Executor {
  public:
    explicit RunsExecutor(std::string fail = "") : fail_(std::move(fail)) {}
    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks, parts::Frame) override {
        firstBatch = tasks.size();
        return std::make_unique<RunsBatch>(*this, std::move(tasks));
    }
    int Workers() const override { return 4; }
    bool TakesRuns() const override { return true; }

    std::size_t firstBatch = 0;                    ///< the tasks Start was given
    std::size_t most = 0;                          ///< the most tasks given and not ended at once
    std::map<std::string, int> flown;              ///< how often each value was flown
    std::vector<std::vector<std::string>> failed;  ///< the values of the tasks failed
    std::size_t largest = 0;                       ///< the most runs of a task

  private:
    class RunsBatch final : public runs::Batch {
      public:
        RunsBatch(RunsExecutor& owner, std::vector<parts::Task> tasks)
            : owner_(owner), tasks_(std::move(tasks)) {}
        bool Poll(int, const parts::TaskDone& done) override {
            owner_.most = std::max(owner_.most, tasks_.size() - next_);
            if (next_ < tasks_.size()) {
                const std::size_t i = next_++;
                done(i, Answer(tasks_[i]));
            }
            return next_ < tasks_.size();
        }
        void Add(std::vector<parts::Task> tasks) override {
            for (parts::Task& t : tasks)
                tasks_.push_back(std::move(t));
        }
        void Stop() override { next_ = tasks_.size(); }
        std::size_t Finished() const override { return next_; }

      private:
        parts::TaskResult Answer(const parts::Task& t) {
            EXPECT_GT(t.runs.count, 0u) << "a cheap case as a task of runs";
            owner_.largest = std::max(owner_.largest, t.runs.count);
            parts::TaskResult r;
            for (const std::string& v : t.runs.values)
                if (v == owner_.fail_) {
                    owner_.failed.push_back(t.runs.values);
                    r.failure = core::Failure::OfWorker("was killed by signal 9 (Killed)");
                    return r;
                }
            const bool half = t.runs.count > 1 && ++answers_ % 3 == 0;
            const std::size_t answered = half ? t.runs.count / 2 : t.runs.count;
            for (std::size_t k = 0; k < answered; ++k) {
                const parts::Setup run = parts::RunSetup(t.setup, t.runs, k);
                ++owner_.flown[t.runs.values[2 * k] + ' ' + t.runs.values[2 * k + 1]];
                parts::RunTally tally;
                tally.tally.emitted = parts::ElectronsOf(run);
                tally.tally.lines[0].electrons = tally.tally.emitted;
                r.runs.push_back(tally);
            }
            r.seconds = 1e-5 * static_cast<double>(answered);
            return r;
        }
        RunsExecutor& owner_;
        std::vector<parts::Task> tasks_;
        std::size_t next_ = 0, answers_ = 0;
    };
    std::string fail_;
};

/// A sweep of the electron counts 1 ... 16 repeated over `count` cases, the deflection voltage
/// swept with them so that each case's values are its own.
studies::SweepStudy StudyOf(std::size_t count) {
    parts::Setup base{params::DefaultTexts('.'), 1000};
    std::vector<std::string> volts;
    for (std::size_t i = 0; i < count; ++i)
        volts.push_back(std::to_string(i));
    return studies::SweepStudy(
        base, {{"deflection_voltage_v", params::RowOfKey("deflection_voltage_v"), volts},
               {"electrons", params::RowOfKey("electrons"), {"1", "16"}}});
}

TEST(SweepRuns, EveryCaseFliesOnceInTasksMadeAsTheBatchNeedsThem) {
    studies::SweepStudy study = StudyOf(1500);
    RunsExecutor executor;
    std::vector<int> heard(3000, 0);
    study.Run(executor, studies::SweepStudy::CasesOf({0, 3000}), {0, 0, 2000}, true,
              [&](std::size_t i, const parts::CaseResult&) { ++heard[i]; });

    EXPECT_EQ(heard, std::vector<int>(3000, 1));
    // Not every case at once: no more tasks than a few a worker wait at a time.
    EXPECT_LE(executor.firstBatch, studies::kGivenPerWorker * 4);
    EXPECT_LE(executor.most, studies::kGivenPerWorker * 4);
    EXPECT_GT(executor.largest, 16u) << "the tasks grow";
    EXPECT_LE(executor.largest, studies::kMostGroup);
    const parts::Sweep& s = study.Result();
    for (std::size_t i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(s.results[i].ran);
        EXPECT_EQ(s.results[i].run.tally.emitted, i % 2 == 0 ? 1 : 16);
        EXPECT_EQ(s.results[i].run.block.count, i % 2 == 0 ? 1 : 16);
        EXPECT_EQ(s.cases[i].values[0], std::to_string(i / 2));
    }
    ASSERT_EQ(executor.flown.size(), 3000u);
    for (const auto& [values, times] : executor.flown)
        EXPECT_EQ(times, 1) << values;
    EXPECT_EQ(study.TasksFinished(), 3000u);
    EXPECT_EQ(study.ElectronsFinished(), study.Electrons());
    EXPECT_EQ(study.Electrons(), 1500 * 17);
}

TEST(SweepRuns, ATaskThatFailsFailsExactlyItsCases) {
    studies::SweepStudy study = StudyOf(1500);
    RunsExecutor executor("1200");  // a case late, once the tasks have grown
    study.Run(executor, studies::SweepStudy::CasesOf({0, 3000}), {0, 0, 2000}, true);

    ASSERT_EQ(executor.failed.size(), 1u);
    const std::vector<std::string>& held = executor.failed.front();
    EXPECT_GT(held.size(), 2u) << "a task of many cases";
    std::map<std::string, int> failedVolts;
    for (std::size_t k = 0; k < held.size(); k += 2)
        ++failedVolts[held[k]];
    const parts::Sweep& s = study.Result();
    std::size_t failed = 0;
    for (std::size_t i = 0; i < 3000; ++i) {
        const parts::CaseResult& r = s.results[i];
        if (!r.failure.empty()) {
            ++failed;
            EXPECT_FALSE(r.ran);
            EXPECT_EQ(r.failure.Text(), "the worker was killed by signal 9 (Killed)");
            EXPECT_EQ(failedVolts.count(s.cases[i].values[0]), 1u) << i;
        } else {
            EXPECT_TRUE(r.ran) << i;
        }
    }
    EXPECT_EQ(failed, held.size() / 2);
    EXPECT_EQ(study.TasksFinished(), 3000u);
}

TEST(SweepRuns, AWholeStudyOrOneOfPixelsKeepsItsTasksOfOneCase) {
    // Cases whose setups or pixels a study keeps fly one a task, as before.
    for (const bool lean : {false, true}) {
        studies::SweepStudy study = StudyOf(3);
        const parts::Frame frame = lean ? parts::Frame{20, 20, 2000} : parts::Frame{0, 0, 2000};
        std::size_t given = 0;
        class Counting final : public runs::Executor {
          public:
            explicit Counting(std::size_t& given) : runs_(given) {}
            std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                               parts::Frame) override {
                for (const parts::Task& t : tasks)
                    runs_ += t.runs.count;
                return runs::InProcessExecutor("test").Start({}, {});
            }
            int Workers() const override { return 4; }
            bool TakesRuns() const override { return true; }

          private:
            std::size_t& runs_;
        } counting(given);
        study.Start(counting, studies::SweepStudy::CasesOf({0, 6}), frame, lean, {});
        study.Stop();
        EXPECT_EQ(given, 0u) << (lean ? "pixels" : "whole");
    }
}

}  // namespace
