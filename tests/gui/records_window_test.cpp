// Every electron's record and the time step check from the results window, headless: the
// saved records are the run's, the summary line names the flight in progress, and the check
// runs on real worker processes, reports what three runs by hand give, and ends with its window.
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/records.h"
#include "forms/results.h"
#include "forms/stepcheck.h"
#include "gui_fixture.h"
#include "picture/picture.h"
#include "report/electrons.h"
#include "runs/fly.h"
#include "studies/stepcheck.h"
#include "workers_fixture.h"

namespace {

class RecordsWindowTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        UseTheProgramAsWorker();
        ASSERT_TRUE(dir.isValid());
        platform::SetFileDialogFunctions(
            [this](const std::string&, const std::string&, const std::string&) { return answer; },
            {});
    }
    void TearDown() override {
        GuiTest::TearDown();
        UseThisProcessAsWorker();
    }
    /// A setup typed in the parameter window and accepted.
    static void Accept(const char* electrons) {
        SetRow("electrons", electrons);
        Click(inputsForm->acceptButton);
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    QTemporaryDir dir;
    std::string answer;
};

/// The setup the parameter window holds with the given electron count, as files write it.
parts::Setup SetupOf(const char* electrons, std::int64_t maxSteps) {
    parts::Setup setup{params::DefaultTexts('.'), maxSteps};
    setup.texts[params::RowOfKey("electrons")] = electrons;
    return setup;
}

TEST_F(RecordsWindowTest, SavedRecordsAreTheRunsAsTheCommandLineWritesThem) {
    Accept("25");
    Click(drawForm->compButton);
    OpenResults();
    answer = dir.filePath("electrons.csv").toStdString();
    resultsForm->saveElectronsClick();
    EXPECT_TRUE(boxes.empty());
    const parts::Part own = parts::FlyBlock(SetupOf("25", 0), {0, 25}, StoredFrame(), "", true);
    EXPECT_EQ(Read(answer), report::ElectronsCsv(own.electrons));
}

TEST_F(RecordsWindowTest, ARunKeepsAtMostItsLimitInMemoryAndSavesThemAll) {
    // The rest in the run's record file, which the save reads back.
    engine::records.inMemory = 16;
    Accept("100");
    Click(drawForm->compButton);
    EXPECT_EQ(engine::records.Count(), 100);
    EXPECT_LE(engine::records.list.capacity(), 16u);
    EXPECT_EQ(engine::records.onFile, 96);
    OpenResults();
    answer = dir.filePath("electrons.csv").toStdString();
    resultsForm->saveElectronsClick();
    EXPECT_TRUE(boxes.empty());
    const std::string saved = Read(answer);
    // The next run starts afresh.
    Accept("3");
    Click(drawForm->compButton);
    EXPECT_EQ(engine::records.Count(), 3);
    EXPECT_EQ(engine::records.onFile, 0);
    const parts::Part own = parts::FlyBlock(SetupOf("100", 0), {0, 100}, StoredFrame(), "", true);
    EXPECT_EQ(saved, report::ElectronsCsv(own.electrons));
}

TEST_F(RecordsWindowTest, TheSummaryNamesTheFlightInProgress) {
    Accept("3");
    OpenResults();
    std::string during;
    DuringRun(
        [&] {
            resultsForm->FlushSurface();
            during = resultsForm->summaryLabel->text().toStdString();
        },
        50);
    Click(drawForm->compButton);
    EXPECT_NE(during.find("in flight, "), std::string::npos) << during;
    EXPECT_NE(during.find(" steps so far"), std::string::npos) << during;
    EXPECT_EQ(resultsForm->summaryLabel->text().toStdString(), "3 emitted, 3 on plates");
}

TEST_F(RecordsWindowTest, TheStepCheckIsThreeRunsByHandAndEndsWithItsWindow) {
    Accept("12");
    Click(drawForm->compButton);
    // The grid changes after the run: the check takes the run's own parameters.
    SetRow("electrons", "7");
    OpenResults();
    resultsForm->checkStepClick();
    ASSERT_NE(stepCheckForm, nullptr);
    EXPECT_TRUE(stepCheckForm->Running());
    ASSERT_TRUE(WaitFor([] { return !stepCheckForm->Running(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Children(), 0);
    parts::StepCheck byHand;
    const auto setups = parts::StepCheckSetups(SetupOf("12", parts::kDefaultMaxSteps));
    for (std::size_t k = 0; k < 3; ++k) {
        byHand.steps[k] = setups[k].texts[params::RowOfKey("time_step_ns")];
        byHand.runs[k] = parts::FlyBlock(setups[k], {0, 12}, StoredFrame(), "", true);
    }
    EXPECT_EQ(stepCheckForm->Report(), parts::StepCheckText(byHand));
    EXPECT_EQ(stepCheckForm->reportText->toPlainText().toStdString(), stepCheckForm->Report());
    answer = dir.filePath("check.txt").toStdString();
    stepCheckForm->saveReportClick();
    EXPECT_EQ(Read(answer), stepCheckForm->Report());

    // Closed during a check: its workers end at once.
    Accept("3000");
    Click(drawForm->compButton);
    resultsForm->checkStepClick();
    ASSERT_TRUE(WaitFor([] { return Children() > 0; }));
    stepCheckForm->close();
    Settle();
    EXPECT_FALSE(stepCheckForm->Running());
    EXPECT_EQ(Children(), 0);
}

TEST_F(RecordsWindowTest, TheStepCheckFliesTheRunsIntegratorAndShowsItsOrder) {
    ChooseIntegrator(engine::Integrator::Rk4);
    Accept("12");
    Click(drawForm->compButton);
    // The menu changes after the run: the check takes the run's integrator.
    ChooseIntegrator(engine::Integrator::Leapfrog);
    OpenResults();
    resultsForm->checkStepClick();
    ASSERT_NE(stepCheckForm, nullptr);
    EXPECT_NE(stepCheckForm->progressLabel->text().toStdString().find(" with the integrator rk4 "),
              std::string::npos);
    ASSERT_TRUE(WaitFor([] { return !stepCheckForm->Running(); }));
    EXPECT_TRUE(boxes.empty());
    parts::StepCheck byHand;
    parts::Setup setup = SetupOf("12", parts::kDefaultMaxSteps);
    setup.integrator = engine::Integrator::Rk4;
    const auto setups = parts::StepCheckSetups(setup);
    for (std::size_t k = 0; k < 3; ++k) {
        byHand.steps[k] = setups[k].texts[params::RowOfKey("time_step_ns")];
        byHand.runs[k] = parts::FlyBlock(setups[k], {0, 12}, StoredFrame(), "", true);
    }
    EXPECT_EQ(stepCheckForm->Report(), parts::StepCheckText(byHand));
    const std::string& report = stepCheckForm->Report();
    EXPECT_NE(report.find("\nthe order of convergence with the integrator rk4:\n"),
              std::string::npos);
    EXPECT_NE(report.find("  observed order p = "), std::string::npos) << report;
    // The window's line names the integrator, the order and the value at a step of zero.
    const std::string label = stepCheckForm->progressLabel->text().toStdString();
    EXPECT_EQ(label,
              "done: the same electrons at three time steps; " + parts::StepOrderSummary(byHand));
    EXPECT_EQ(label.find("done: the same electrons at three time steps; the integrator rk4; the "
                         "final energy's observed order p = "),
              0u)
        << label;
    EXPECT_NE(label.find(", extrapolated to a step of zero "), std::string::npos) << label;
}

TEST_F(RecordsWindowTest, WithoutARunThereIsNothingToCheck) {
    OpenResults();
    platform::Guard([] { resultsForm->checkStepClick(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There is no run to check yet: COMP runs one.");
    EXPECT_EQ(stepCheckForm, nullptr);
}

}  // namespace
