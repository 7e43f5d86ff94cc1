// The sweep window, headless: its fields, a cell that does not convert, a sweep run on real
// worker processes whose chart and tables fill case by case, Stop and closing the window
// ending every worker, the saves of what finished, and a case whose worker was killed, marked
// failed and run again.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "chart_check.h"
#include "forms/sweep.h"
#include "gui_fixture.h"
#include "picture/picture.h"
#include "runs/fly.h"
#include "runs/workers.h"
#include "workers_fixture.h"

namespace {

class SweepWindowTest : public GuiTest {
  public:
    void SetUp() override {
        GuiTest::SetUp();
        UseTheProgramAsWorker();
        ASSERT_TRUE(dir.isValid());
        platform::SetFileDialogFunctions(
            [this](const std::string&, const std::string&, const std::string&) { return answer; },
            {});
        OpenSweep();
        Settle();
        w = sweepForm;
    }
    void TearDown() override {
        GuiTest::TearDown();
        UseThisProcessAsWorker();
    }
    void Sweep(const char* key, const char* from, const char* to, const char* count) {
        w->firstParameter->setCurrentIndex(w->firstParameter->findData(params::RowOfKey(key)));
        w->firstFrom->setText(from);
        w->firstTo->setText(to);
        w->firstCount->setText(count);
    }
    std::string Read(const char* name) const {
        std::ifstream in(dir.filePath(name).toStdString());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TsweepForm* w = nullptr;
    QTemporaryDir dir;
    std::string answer;
};

// The sweep window knows the parameter window only through the two functions it is given: a
// chosen parameter's range starts from the value text given for its row, and Start takes its
// setup from the checked texts, and starts nothing when they raise.
TEST(SweepSetupTest, TheWindowReadsItsSetupOnlyThroughWhatItIsGiven) {
    int checked = 0;
    TsweepForm form({[](int row) { return "1" + std::to_string(row); },
                     [&]() -> params::Texts {
                         ++checked;
                         throw params::RowError(3, "not a number");
                     }});
    const int row = params::RowOfKey("acceleration_voltage_v");
    form.firstParameter->setCurrentIndex(form.firstParameter->findData(row));
    EXPECT_EQ(form.firstFrom->text().toStdString(), "1" + std::to_string(row));
    EXPECT_EQ(form.firstTo->text().toStdString(), "1" + std::to_string(row));
    EXPECT_THROW(form.startButtonClick(), params::RowError);
    EXPECT_EQ(checked, 1);
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(form.Cases(), 0u);
}

TEST_F(SweepWindowTest, OffersEveryParameterAndASecondOneOrNone) {
    int read = 0;
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead()) {
            EXPECT_GE(w->firstParameter->findText(params::kRows[row].label), 0) << row;
            ++read;
        }
    EXPECT_EQ(w->firstParameter->count(), read);
    EXPECT_EQ(w->secondParameter->count(), read + 1);
    EXPECT_EQ(w->secondParameter->currentData().toInt(), -1);
    EXPECT_FALSE(w->secondFrom->isEnabled());
    EXPECT_EQ(w->windowTitle().toStdString(), "sweep");

    // A second parameter chosen starts from the parameter window's value.
    SetRow("plate_pairs", "7");
    w->secondParameter->setCurrentIndex(
        w->secondParameter->findData(params::RowOfKey("plate_pairs")));
    EXPECT_TRUE(w->secondFrom->isEnabled());
    EXPECT_EQ(w->secondFrom->text().toStdString(), "7");
    EXPECT_EQ(w->secondTo->text().toStdString(), "7");
}

TEST_F(SweepWindowTest, WhatCannotBeSweptStartsNothing) {
    struct Case {
        const char* name;
        std::function<void(SweepWindowTest&)> set;
        const char* box;
    };
    const Case cases[] = {
        {"a cell that does not convert", [](SweepWindowTest&) { SetRow("emitter_radius_mm", "x"); },
         "emitter radius [mm]: 'x' is not a valid floating point value."},
        {"a count below 1", [](SweepWindowTest& t) { t.w->firstCount->setText("0"); },
         "deflection voltage [V]: the count \"0\" is not a whole number from 1 to 100000."},
        {"a fraction for a count key",
         [](SweepWindowTest& t) { t.Sweep("plate_pairs", "1", "2", "3"); },
         "collectors/deflectors count [pcs]: 1.5 is not a whole number, and plate_pairs takes "
         "whole numbers only."},
        {"the same parameter twice",
         [](SweepWindowTest& t) {
             t.w->secondParameter->setCurrentIndex(
                 t.w->secondParameter->findData(params::RowOfKey("deflection_voltage_v")));
         },
         "the second parameter is the first: choose another, or none."},
        {"a step limit of 0", [](SweepWindowTest& t) { t.w->stepLimit->setText("0"); },
         "step limit: \"0\" is not a whole number of at least 1."},
    };
    for (const Case& c : cases) {
        Start('.');
        OpenSweep();
        Settle();
        w = sweepForm;
        c.set(*this);
        Click(w->startButton);
        Settle();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.box) << c.name;
        EXPECT_FALSE(w->Running()) << c.name;
        EXPECT_EQ(w->Cases(), 0u) << c.name;
        EXPECT_EQ(Children(), 0) << c.name;
    }
    // The culprit cell is the parameter window's current one, its editor open.
    Start('.');
    OpenSweep();
    w = sweepForm;
    SetRow("emitter_radius_mm", "x");
    Click(w->startButton);
    Settle();
    EXPECT_EQ(inputsForm->inputGrid->currentRow(), params::RowOfKey("emitter_radius_mm"));
    EXPECT_NE(inputsForm->inputGrid->Editor(), nullptr);
}

TEST_F(SweepWindowTest, TheBarCountsElectronsAndMovesWhileTheOnlyCaseFlies) {
    // At no deflection few flights land: the case is slow, and cut into blocks on the workers.
    params::LoadDefaults();
    SetRow("electrons", "400");
    Sweep("deflection_voltage_v", "0", "0", "1");
    Click(w->startButton);
    ASSERT_TRUE(WaitFor([&] { return w->progressBar->value() > 0 || !w->Running(); }));
    EXPECT_TRUE(w->Running());
    EXPECT_EQ(w->CasesDone(), 0u);
    EXPECT_LT(w->progressBar->value(), w->progressBar->maximum());
    Click(w->stopButton);
    EXPECT_FALSE(w->Running());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SweepWindowTest, ASweepFillsTheChartAndLeavesTheSimulationAsItWas) {
    params::LoadDefaults();
    const engine::extended voltage = engine::deflectionVoltage;
    SetRow("electrons", "20");
    Sweep("deflection_voltage_v", "2", "8", "4");
    Click(w->startButton);
    EXPECT_TRUE(w->Running());
    ASSERT_TRUE(WaitFor([&] { return !w->Running(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(w->CasesDone(), 4u);
    EXPECT_EQ(w->Chart()->Points(), 4);
    EXPECT_EQ(engine::deflectionVoltage, voltage);
    EXPECT_EQ(engine::electronCount, 100);
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(w->progressBar->value(), w->progressBar->maximum());

    // Each case is the run of the grid's setup with the value set.
    const parts::Sweep s = w->Finished();
    ASSERT_EQ(s.cases.size(), 4u);
    parts::Setup setup{params::DefaultTexts('.'), parts::kDefaultMaxSteps};
    setup.texts[params::RowOfKey("electrons")] = "20";
    setup.texts[params::RowOfKey("deflection_voltage_v")] = "6";
    EXPECT_EQ(s.cases[2].setup, setup);
    const parts::Part own = parts::FlyBlock(setup, {0, 20}, StoredFrame(), "test");
    EXPECT_EQ(s.results[2].run.tally, own.tally);

    answer = dir.filePath("cases.csv").toStdString();
    w->saveSummaryClick();
    EXPECT_EQ(Read("cases.csv"), parts::TableCsv(parts::CaseTable(s.axes, s.cases, s.results)));
    answer = dir.filePath("long.csv").toStdString();
    w->saveTableClick();
    EXPECT_EQ(Read("long.csv"), parts::LongCsv(s.axes, s.cases, s.results));
    answer = dir.filePath("chart.png").toStdString();
    w->saveChartClick();
    EXPECT_FALSE(QImage(dir.filePath("chart.png")).isNull());
    // As drawings: the three quantities' curves in their colours.
    const QSize view = w->chartView->viewport()->size();
    const double heightMm = std::round(160.0 * view.height() / view.width() * 10) / 10;
    for (const char* kind : {"svg", "pdf"}) {
        SCOPED_TRACE(kind);
        answer = dir.filePath(QString("chart.") + kind).toStdString();
        w->saveChartClick();
        EXPECT_EQ(CheckDrawing(kind, answer, 160, heightMm, {"000000", "0000ff", "2ca02c"}), "");
    }
}

TEST_F(SweepWindowTest, StopAndClosingEndEveryWorkerAndKeepTheFinishedCases) {
    // Slow cases: many electrons, so that Stop comes while workers fly. The fast ones first
    // (a case's blocks go to every worker, in case order), so that some case has finished.
    SetRow("electrons", "3000");
    Sweep("deflection_voltage_v", "20", "1", "20");
    Click(w->startButton);
    ASSERT_TRUE(WaitFor([&] { return w->CasesDone() >= 1 || !w->Running(); }));
    ASSERT_TRUE(w->Running());
    Click(w->stopButton);
    EXPECT_FALSE(w->Running());
    EXPECT_EQ(Children(), 0);
    const std::size_t done = w->CasesDone();
    EXPECT_LT(done, 20u);
    EXPECT_EQ(w->Finished().cases.size(), done);
    answer = dir.filePath("cases.csv").toStdString();
    w->saveSummaryClick();
    const std::string saved = Read("cases.csv");
    EXPECT_EQ(static_cast<std::size_t>(std::count(saved.begin(), saved.end(), '\n')), done + 1);
    EXPECT_TRUE(w->startButton->isEnabled());

    // Started again and closed: the workers go with the window.
    Click(w->startButton);
    ASSERT_TRUE(w->Running());
    ASSERT_TRUE(WaitFor([] { return Children() > 0; }));
    w->close();
    Settle();
    EXPECT_FALSE(w->Running());
    EXPECT_EQ(Children(), 0);
}

TEST_F(SweepWindowTest, AKilledWorkerFailsItsCaseWhichRunsAgain) {
    // At a sensitivity of 0 no flight lands: that case's worker flies its two electrons to the
    // step limit, a second or so, and is the one left to kill.
    SetRow("electrons", "2");
    Sweep("sensitivity_rad", "0", "0.02", "3");
    w->stepLimit->setText("1000000");
    const QRect start = w->startButton->geometry(), place = w->progressLabel->geometry();
    Click(w->startButton);
    ASSERT_TRUE(WaitFor([&] { return w->CasesDone() == 2 || !w->Running(); }));
    ASSERT_TRUE(w->Running());
    // The workers of the cases done end once they are told that no task is left for them.
    ASSERT_TRUE(WaitFor([&] { return ChildIds().size() == 1 || !w->Running(); }));
    const std::vector<long> left = ChildIds();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(kill(static_cast<pid_t>(left[0]), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !w->Running(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(w->CasesDone(), 2u);
    EXPECT_EQ(w->CasesFailed(), 1u);
    EXPECT_EQ(w->progressBar->value(), w->progressBar->maximum()) << "every case has ended";
    const std::string why = "the worker was killed by signal 9 (Killed)";
    const std::string label = w->progressLabel->text().toStdString();
    EXPECT_EQ(label.rfind("2 of 3 cases done, 1 failed, in ", 0), 0u) << label;
    EXPECT_NE(label.find(" s: " + why), std::string::npos) << label;
    EXPECT_NE(w->progressLabel->toolTip().toStdString().find("Run failed cases again"),
              std::string::npos);
    Settle();
    EXPECT_EQ(w->startButton->geometry(), start) << "the layout as it was";
    EXPECT_EQ(w->progressLabel->geometry(), place);
    EXPECT_EQ(w->Chart()->Points(), 2);

    // The saved summary marks it.
    answer = dir.filePath("cases.csv").toStdString();
    w->saveSummaryClick();
    EXPECT_NE(Read("cases.csv").find("\n0,,,,,,,,failed: " + why + "\n"), std::string::npos)
        << Read("cases.csv");

    // Run again, it is done as the others, with the sweep's setup.
    w->runFailedClick();
    EXPECT_TRUE(w->Running());
    ASSERT_TRUE(WaitFor([&] { return !w->Running(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(w->CasesDone(), 3u);
    EXPECT_EQ(w->CasesFailed(), 0u);
    EXPECT_EQ(w->Chart()->Points(), 3);
    const std::string done = w->progressLabel->text().toStdString();
    EXPECT_EQ(done.rfind("3 of 3 cases done in ", 0), 0u) << done;
    EXPECT_NE(done.find(" s; 2 flights given up"), std::string::npos) << done;
    const parts::Sweep s = w->Finished();
    ASSERT_EQ(s.cases.size(), 3u);
    EXPECT_TRUE(s.results[0].failure.empty());
    EXPECT_EQ(s.results[0].run.tally.emitted, 2);
    EXPECT_EQ(s.results[0].run.tally.notLanded, 2);
    EXPECT_EQ(s.cases[0].setup.maxSteps, 1000000);
}

// The cases fly with the integrator the trajectory window's menu has chosen for its next run.
TEST_F(SweepWindowTest, TheCasesFlyWithTheIntegratorChosenForTheNextRun) {
    params::LoadDefaults();
    ChooseIntegrator(engine::Integrator::Rk4);
    SetRow("electrons", "10");
    Sweep("deflection_voltage_v", "6", "6", "1");
    Click(w->startButton);
    ASSERT_TRUE(WaitFor([&] { return !w->Running(); }));
    ChooseIntegrator(engine::Integrator::Model);
    EXPECT_TRUE(boxes.empty());
    const parts::Sweep s = w->Finished();
    ASSERT_EQ(s.cases.size(), 1u);
    parts::Setup setup{params::DefaultTexts('.'), parts::kDefaultMaxSteps, engine::Integrator::Rk4};
    setup.texts[params::RowOfKey("electrons")] = "10";
    setup.texts[params::RowOfKey("deflection_voltage_v")] = "6";
    EXPECT_EQ(s.cases[0].setup, setup);
    EXPECT_EQ(s.results[0].run.tally, parts::FlyBlock(setup, {0, 10}, StoredFrame(), "test").tally);
}

TEST_F(SweepWindowTest, TheStepLimitIsEveryStudysDefault) {
    EXPECT_EQ(w->stepLimit->text().toStdString(), std::to_string(parts::kDefaultMaxSteps));
}

}  // namespace
