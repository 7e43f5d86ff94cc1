// Studies cut into blocks of electrons: a case or a step's run cut so gives, byte for byte, the
// part its single run gives (an arithmetic error in a middle block ends it there, given-up
// flights count alike), and a run whose blocks fail is failed by its first failing block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "params/params.h"
#include "runs/executor.h"
#include "runs/fly.h"
#include "studies/blocks.h"
#include "studies/fake_executor.h"
#include "studies/stepcheck_study.h"
#include "studies/sweep_study.h"
#include "support/setups.h"

namespace {

/// An executor in this process that claims `workers` workers, so that a study cuts finer.
/// `given` counts the tasks it was given, at the start and added later.
class ManyHere final : public runs::Executor {
  public:
    explicit ManyHere(int workers) : workers_(workers), here_("t") {}
    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                       parts::Frame frame) override {
        given = tasks.size();
        return std::make_unique<Counted>(*this, here_.Start(std::move(tasks), frame));
    }
    int Workers() const override { return workers_; }
    std::size_t given = 0;

  private:
    class Counted final : public runs::Batch {
      public:
        Counted(ManyHere& owner, std::unique_ptr<runs::Batch> batch)
            : owner_(owner), batch_(std::move(batch)) {}
        bool Poll(int timeoutMs, const parts::TaskDone& done) override {
            return batch_->Poll(timeoutMs, done);
        }
        void Add(std::vector<parts::Task> tasks) override {
            owner_.given += tasks.size();
            batch_->Add(std::move(tasks));
        }
        void Stop() override { batch_->Stop(); }
        std::size_t Finished() const override { return batch_->Finished(); }

      private:
        ManyHere& owner_;
        std::unique_ptr<runs::Batch> batch_;
    };
    int workers_;
    runs::InProcessExecutor here_;
};

/// An executor in this process that flies, at each poll, the costliest task waiting (of equal
/// costs, the last given), as a pool of many workers may end them, and says each took the
/// seconds `timeOf` gives: a study's blocks end out of order, cut by those times.
class CostliestFirst final : public runs::Executor {
  public:
    using Seconds = std::function<double(const parts::Task&)>;
    CostliestFirst(int workers, Seconds timeOf) : workers_(workers), timeOf_(std::move(timeOf)) {}
    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                       parts::Frame frame) override {
        return std::make_unique<Batch>(*this, std::move(tasks), frame);
    }
    int Workers() const override { return workers_; }
    std::vector<parts::Task> flown;  ///< in the order they flew, without their parts
    std::vector<std::size_t> order;  ///< their indices, in that order

  private:
    class Batch final : public runs::Batch {
      public:
        Batch(CostliestFirst& owner, std::vector<parts::Task> tasks, parts::Frame frame)
            : owner_(owner), tasks_(std::move(tasks)), frame_(frame) {
            for (std::size_t i = 0; i < tasks_.size(); ++i)
                waiting_.push_back(i);
        }
        bool Poll(int, const parts::TaskDone& done) override {
            if (waiting_.empty()) return false;
            auto pick = waiting_.begin();
            for (auto w = waiting_.begin(); w != waiting_.end(); ++w)
                if (tasks_[*w].cost >= tasks_[*pick].cost) pick = w;
            const std::size_t i = *pick;
            waiting_.erase(pick);
            const parts::Task& t = tasks_[i];
            parts::TaskResult r{parts::FlyBlock(t.setup, t.block, frame_, "t", t.electrons),
                                {},
                                0,
                                owner_.timeOf_(t)};
            owner_.flown.push_back(t);
            owner_.order.push_back(i);
            done(i, r);
            return !waiting_.empty();
        }
        void Add(std::vector<parts::Task> tasks) override {
            for (parts::Task& t : tasks) {
                waiting_.push_back(tasks_.size());
                tasks_.push_back(std::move(t));
            }
        }
        void Stop() override { waiting_.clear(); }
        std::size_t Finished() const override { return owner_.order.size(); }

      private:
        CostliestFirst& owner_;
        std::vector<parts::Task> tasks_;
        std::vector<std::size_t> waiting_;
        parts::Frame frame_;
    };
    int workers_;
    Seconds timeOf_;
};

TEST(Blocks, BlockSizeEvensOutTheWorkersButStaysAboveTheLeast) {
    EXPECT_EQ(studies::BlockSize(41000, 8), 81);
    EXPECT_EQ(studies::BlockSize(41000, 1), 641);
    EXPECT_EQ(studies::BlockSize(100000, 8), 196);
    EXPECT_EQ(studies::BlockSize(10, 8), studies::kLeastBlock);
}

TEST(Blocks, ASweepCutIntoBlocksGivesItsCasesSingleRuns) {
    // Straight flights (no fields): with a huge step, 27 land and the 28th ends the run with an
    // arithmetic error (see the parts' tests); at the default step, some given up. And the
    // defaults' 100 electrons.
    const parts::Setup error = SetupWith({{"electrons", "60"},
                                          {"acceleration_voltage_v", "0"},
                                          {"deflection_voltage_v", "0"},
                                          {"time_step_ns", "1e15"},
                                          {"sensitivity_rad", "0.155"}});
    const parts::Setup givenUp = SetupWith({{"electrons", "40"},
                                            {"acceleration_voltage_v", "0"},
                                            {"deflection_voltage_v", "0"},
                                            {"sensitivity_rad", "0.05"}},
                                           300);
    const int row = params::RowOfKey("electrons");
    const struct {
        const char* name;
        parts::Setup base;
        std::vector<std::string> electrons;
    } sweeps[] = {
        {"an error in a middle block", error, {"60", "45", "17"}},
        {"given-up flights", givenUp, {"40", "3"}},
        {"the defaults, a slow case among fast", SetupWith({}), {"100", "1", "2"}},
    };
    const parts::Frame frame{540, 359, 2000};
    for (const auto& s : sweeps)
        for (const int workers : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << workers << " workers");
            studies::SweepStudy study(s.base, {{"electrons", row, s.electrons}});
            ManyHere executor(workers);
            const std::size_t cases = s.electrons.size();
            study.Run(executor, studies::SweepStudy::CasesOf({0, static_cast<std::int64_t>(cases)}),
                      frame, false);
            EXPECT_GT(executor.given, cases);  // some case was cut
            for (std::size_t i = 0; i < cases; ++i) {
                const parts::Setup& setup = study.Result().cases[i].setup;
                const parts::Part whole =
                    parts::FlyBlock(setup, {0, parts::ElectronsOf(setup)}, frame, "t");
                const parts::CaseResult& r = study.Result().results[i];
                ASSERT_TRUE(r.ran) << i;
                EXPECT_EQ(r.error, whole.error) << i;
                EXPECT_EQ(parts::WritePart(r.run), parts::WritePart(whole)) << i;
            }
        }
}

TEST(Blocks, ASlowCaseIsCutFinerAndItsBlocksEndOutOfOrderYetMergeExactly) {
    // The deflection voltage 0 V makes slow flights; the times the executor reports make that
    // case a hundred times as slow an electron as the others, so its rest is cut finer, and
    // the costliest blocks fly first: its blocks end before the fast cases' and out of block
    // order (of equal costs the last given flies first).
    const int deflection = params::RowOfKey("deflection_voltage_v");
    const parts::Setup base = SetupWith({{"electrons", "200"}}, 3000);
    const parts::Frame frame{540, 359, 2000};
    const auto slow = [&](const parts::Setup& s) { return s.texts[deflection] == "0"; };
    for (const int workers : {2, 8}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        studies::SweepStudy study(base, {{"deflection_voltage_v", deflection, {"5", "0", "10"}}});
        CostliestFirst executor(workers, [&](const parts::Task& t) {
            return static_cast<double>(t.block.count) * (slow(t.setup) ? 1.0 : 0.01);
        });
        study.Run(executor, studies::SweepStudy::CasesOf({0, 3}), frame, false);
        std::size_t slowBlocks = 0, fastBlocks = 0;
        std::int64_t lastFirst = -1;
        bool backwards = false;
        for (const parts::Task& t : executor.flown) {
            (slow(t.setup) ? slowBlocks : fastBlocks) += 1;
            if (slow(t.setup) && t.block.first > 0) {
                backwards |= t.block.first < lastFirst;
                lastFirst = t.block.first;
            }
        }
        EXPECT_GT(slowBlocks, fastBlocks / 2 + 1);  // each fast case is its pilot and a block
        EXPECT_TRUE(backwards);
        for (std::size_t i = 0; i < 3; ++i) {
            const parts::Setup& setup = study.Result().cases[i].setup;
            const parts::Part whole = parts::FlyBlock(setup, {0, 200}, frame, "t");
            const parts::CaseResult& r = study.Result().results[i];
            ASSERT_TRUE(r.ran) << i;
            EXPECT_EQ(parts::WritePart(r.run), parts::WritePart(whole)) << i;
        }
        EXPECT_EQ(study.ElectronsFinished(), 600);
    }
}

TEST(Blocks, APilotBlockThatFailsEndsItsRun) {
    // On several workers a run's rest waits for its pilot block: a pilot that fails is the
    // run's failure, its rest is never cut, and its electrons count as taken.
    studies::Blocks blocks(INT64_MAX, 4);
    std::vector<parts::Task> tasks;
    blocks.Add(3, SetupWith({}), 100, false, tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].block.count, studies::kPilotBlock);
    std::size_t run = 0;
    parts::TaskResult whole;
    EXPECT_TRUE(blocks.Take(0, testing_support::FailedTask("was killed"), run, whole));
    EXPECT_EQ(run, 3u);
    EXPECT_EQ(whole.failure.Text(), "was killed");
    EXPECT_TRUE(blocks.Next().empty());
    EXPECT_EQ(blocks.ElectronsTaken(), 100);
}

TEST(Blocks, AStepCheckCutIntoBlocksKeepsEveryRecord) {
    const parts::Setup setup = SetupWith({{"electrons", "40"}}, 5000);
    studies::StepCheckStudy study(setup);
    ManyHere executor(4);
    study.Run(executor, {0, 0, 2000});
    EXPECT_GT(executor.given, 3u);
    const auto setups = parts::StepCheckSetups(setup);
    for (std::size_t k = 0; k < 3; ++k) {
        const parts::Part whole = parts::FlyBlock(setups[k], {0, 40}, {0, 0, 2000}, "t", true);
        EXPECT_EQ(parts::WritePart(study.Result().runs[k]), parts::WritePart(whole)) << k;
    }
    EXPECT_EQ(study.ElectronsFinished(), 120);
}

TEST(Blocks, ARunIsFailedByItsFirstFailingBlock) {
    studies::Blocks blocks(10);
    std::vector<parts::Task> tasks;
    blocks.Add(7, SetupWith({}), 40, false, tasks);
    ASSERT_EQ(tasks.size(), 4u);
    // The blocks end out of order; the second and the fourth fail.
    const struct {
        std::size_t task;
        const char* failure;
    } ends[] = {{3, "was killed (last)"}, {0, ""}, {1, "was killed (second)"}, {2, ""}};
    std::size_t run = 0;
    parts::TaskResult whole;
    for (std::size_t e = 0; e < 4; ++e) {
        const auto& end = ends[e];
        const parts::TaskResult r = *end.failure ? testing_support::FailedTask(end.failure)
                                                 : testing_support::RanTask(tasks[end.task]);
        EXPECT_EQ(blocks.Take(end.task, r, run, whole), e == 3);
    }
    EXPECT_EQ(run, 7u);
    EXPECT_EQ(whole.failure.Text(), "was killed (second)");
    EXPECT_EQ(blocks.ElectronsTaken(), 40);
}

}  // namespace
