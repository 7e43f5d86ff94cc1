// The trajectory window's "Give up a flight after N steps…": off at start, a run that gets
// past flights that never land when it is on, the window's run unchanged when it is off; and
// what the results window's summary says of a run's error and of its setup.
#include <QAction>

#include <optional>
#include <string>

#include "engine/run.h"
#include "engine/tally.h"
#include "forms/results.h"
#include "gui_fixture.h"
#include "platform/ask.h"
#include "runs/fly.h"

using namespace engine;

namespace {

class GiveUpTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        platform::SetNumberDialogFunction([this](const platform::NumberQuestion& q) {
            asked.push_back(q);
            return answer;
        });
    }
    void TearDown() override {
        platform::SetNumberDialogFunction({});
        GuiTest::TearDown();
    }
    /// The menu entry chosen, the dialog answering `steps` (nothing: cancelled).
    void ChooseGiveUp(std::optional<std::int64_t> steps) {
        answer = steps;
        drawForm->giveUpAction->trigger();
    }
    static std::string Summary() { return resultsForm->summaryLabel->text().toStdString(); }

    std::optional<std::int64_t> answer;
    std::vector<platform::NumberQuestion> asked;
};

/// The defaults with the deflection off: electrons fly out radially, and only those that leave
/// near a plate line's angle ever reach one (the third does not).
params::Texts NoDeflection(const char* electrons) {
    params::Texts texts = params::DefaultTexts('.');
    texts[params::RowOfKey("deflection_voltage_v")] = "0";
    texts[params::RowOfKey("electrons")] = electrons;
    return texts;
}

void Type(const params::Texts& texts) {
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead()) inputsForm->inputGrid->SetCell(1, row, texts[row]);
}

TEST_F(GiveUpTest, OffAtStartAndTheDialogTurnsItOnAndOff) {
    QAction* action = drawForm->giveUpAction;
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(drawForm->actions().contains(action)) << "in the window's context menu";
    EXPECT_EQ(action->text(), "Give up a flight after N steps…");
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(drawForm->giveUpSteps, 0);

    ChooseGiveUp(std::nullopt);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value, parts::kDefaultMaxSteps) << "offers the command line's limit";
    EXPECT_EQ(asked[0].lowest, 0);
    EXPECT_FALSE(action->isChecked()) << "cancelled: still off";
    EXPECT_EQ(drawForm->giveUpSteps, 0);

    ChooseGiveUp(2500);
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text(), "Give up a flight after 2500 steps…");
    EXPECT_EQ(drawForm->giveUpSteps, 2500);
    ChooseGiveUp(std::nullopt);
    EXPECT_EQ(asked.back().value, 2500) << "offers the limit in force";
    EXPECT_TRUE(action->isChecked()) << "cancelled: still on";
    EXPECT_EQ(drawForm->giveUpSteps, 2500);

    ChooseGiveUp(0);
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(action->text(), "Give up a flight after N steps…");
    EXPECT_EQ(drawForm->giveUpSteps, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GiveUpTest, ARunGetsPastAFlightThatNeverLandsAndCountsItAsTheCommandLineDoes) {
    const params::Texts texts = NoDeflection("6");
    // What --run gives for this setup with the same step limit.
    const Tally expected = parts::FlyBlock({texts, 3000}, {0, 6}, {540, 359, 2000}, "").tally;
    ASSERT_GE(expected.notLanded, 1);
    ASSERT_GE(LandedCount(expected), 1);
    Start('.');

    Type(texts);
    Click(inputsForm->acceptButton);
    ChooseGiveUp(3000);
    OpenResults();
    Click(drawForm->compButton);  // no STOP: the run ends by itself
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(drawForm->compButton->isEnabled());
    Tally shown = tally;
    shown.changes = 0;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(tally.emitted, 6) << "every electron flew";
    EXPECT_EQ(tally.stopped, 0);
    EXPECT_EQ(runInProgress.stepLimit, 3000);
    EXPECT_EQ(Summary(), report::Summary(tally));
    EXPECT_NE(
        Summary().find(std::to_string(expected.notLanded) + " given up before reaching a plate"),
        std::string::npos)
        << Summary();
    EXPECT_EQ(LabelCaption(), "Velocity of e-: " + numtext::RealToText(VecLength(electron.vel)));
}

TEST_F(GiveUpTest, OffTheWindowsRunIsAsItWas) {
    // A flight that never lands, stopped after some hundred steps: once with the option never
    // touched, once after it was turned on and off again. Each time the window has plotted
    // exactly the engine's path for the steps it took, with no limit, and STOP ended it.
    for (const bool touched : {false, true}) {
        SCOPED_TRACE(touched ? "turned on and off" : "never touched");
        Start('.');
        if (touched) {
            ChooseGiveUp(50);
            ChooseGiveUp(0);
        }
        SetRow("sensitivity_rad", "0");
        SetRow("electrons", "2");
        Click(inputsForm->acceptButton);
        DuringRun([] { Click(drawForm->StopButton); }, 400);
        Click(drawForm->compButton);
        EXPECT_EQ(runInProgress.stepLimit, 0);
        EXPECT_EQ(tally.emitted, 1);
        EXPECT_EQ(tally.stopped, 1);
        EXPECT_EQ(tally.notLanded, 0);
        const std::int64_t steps = runInProgress.steps;
        EXPECT_GT(steps, 300) << "far beyond the limit it had once";
        EXPECT_EQ(LabelCaption(),
                  "Velocity of e-: " + numtext::RealToText(VecLength(electron.vel)));

        // The engine's own run of the first electron for as many steps, from the same start.
        struct Path : RunObserver {
            std::int32_t cx = drawForm->Width() / 2, cy = drawForm->Height() / 2;
            std::vector<engine::Pixel> pixels;
            void Stepped() override { pixels.push_back(ElectronPixel(cx, cy)); }
        } path;
        const TElectronState seen = electron;
        randSeed = 0;
        electronCount = 1;
        RunElectrons(path, WholeRun(), steps);
        EXPECT_EQ(electron.pos.x, seen.pos.x);
        EXPECT_EQ(electron.pos.y, seen.pos.y);
        ASSERT_EQ(static_cast<std::int64_t>(path.pixels.size()), steps);
        int black = 0;
        for (const engine::Pixel& p : path.pixels)
            black += Pixel(p.x, p.y) == kBlack;
        EXPECT_GT(black, 0);
        const QRect surface = drawForm->Surface().Image().rect();
        for (const engine::Pixel& p : path.pixels) {
            if (surface.contains(p.x, p.y) &&
                !drawForm->velocityLabel->geometry().contains(p.x, p.y)) {
                EXPECT_EQ(Pixel(p.x, p.y), kBlack) << p.x << ", " << p.y;
            }
        }
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(GiveUpTest, TheSummaryGivesAnErrorsKnownCauseAndTheBoxStaysAsItIs) {
    const std::string radii =
        "emitter_radius_mm (\"emitter radius [mm]\") and "
        "accelerator_radius_mm (\"accelerator radius [mm]\")";
    const struct {
        const char* name;
        std::function<void()> setup;
        const char* box;
        std::string summary;
    } cases[] = {
        {"no plate pairs", [] { SetRow("plate_pairs", "0"); }, "Floating point division by zero.",
         "1 emitted, 0 on plates; the run ended with an error: Floating point division by zero; "
         "cause: plate_pairs (\"collectors/deflectors count [pcs]\") is 0: the angle between "
         "plate lines, pi / 0, divides by zero"},
        {"radii of opposite signs", [] { SetRow("accelerator_radius_mm", "-50,5"); },
         "Invalid floating point operation.",
         "1 emitted, 0 on plates; the run ended with an error: Invalid floating point "
         "operation; cause: " +
             radii +
             " have opposite signs (25 and -50,5): the radial field takes the logarithm of "
             "their negative ratio"},
        {"equal radii, set during the run",
         [] {
             DuringRun(
                 [] {
                     SetRow("accelerator_radius_mm", "25");
                     Click(inputsForm->acceptButton);
                 },
                 5);
         },
         "Floating point division by zero.",
         "1 emitted, 0 on plates; the run ended with an error: Floating point division by zero; "
         "cause: " +
             radii +
             " are equal (25): the radial field divides by the logarithm of their ratio, ln 1 = "
             "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(',');
        OpenResults();
        SetRow("electrons", "3");
        c.setup();
        Click(inputsForm->acceptButton);
        Click(drawForm->compButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box) << "the model's text, as it was";
        EXPECT_EQ(Summary(), c.summary);
    }
}

TEST_F(GiveUpTest, TheSummaryShowsTheRunsWarnings) {
    Start(',');
    SetRow("time_step_ns", "-0,08");
    SetRow("sensitivity_rad", "0");
    SetRow("electrons", "2");
    Click(inputsForm->acceptButton);
    ChooseGiveUp(100);
    OpenResults();
    Click(drawForm->compButton);
    EXPECT_EQ(Summary(),
              "2 emitted, 0 on plates, 2 given up before reaching a plate; warning: time_step_ns "
              "(\"time step (ds=v*dt) [ns]\") is negative (-0,08): the motion runs backwards in "
              "time; warning: sensitivity_rad (\"sensitivity [rad]\") is 0: no electron can land "
              "on a plate, so every flight is given up after 100 steps");
    EXPECT_TRUE(boxes.empty()) << "warnings are no error";

    // Without the limit, the first flight goes on until STOP; the next run's setup has none.
    ChooseGiveUp(0);
    DuringRun([] { Click(drawForm->StopButton); }, 20);
    Click(drawForm->compButton);
    EXPECT_NE(Summary().find("is 0: no electron can land on a plate, so the first flight goes "
                             "on until STOP"),
              std::string::npos)
        << Summary();
    SetRow("time_step_ns", "0,08");
    SetRow("sensitivity_rad", "0,01");
    Click(inputsForm->acceptButton);
    Click(drawForm->compButton);
    EXPECT_EQ(Summary(), report::Summary(tally));
}

}  // namespace
