// Studies cut into blocks of electrons: a case or a step's run cut so gives, byte for byte, the
// part its single run gives (an arithmetic error in a middle block ends it there, given-up
// flights count alike), and a run whose blocks fail is failed by its first failing block.
#include <gtest/gtest.h>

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
class ManyHere final : public runs::Executor {
  public:
    explicit ManyHere(int workers) : workers_(workers), here_("t") {}
    std::unique_ptr<runs::Batch> Start(std::vector<parts::Task> tasks,
                                       parts::Frame frame) override {
        given = tasks.size();
        return here_.Start(std::move(tasks), frame);
    }
    int Workers() const override { return workers_; }
    std::size_t given = 0;

  private:
    int workers_;
    runs::InProcessExecutor here_;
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
