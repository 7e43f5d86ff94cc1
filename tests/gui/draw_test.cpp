// The trajectory window: zoom, COMP, STOP and the run's plotting.
#include <QScrollBar>

#include <set>
#include <utility>

#include "engine/run.h"
#include "engine/tally.h"
#include "gui_fixture.h"

using namespace engine;

namespace {

/// The pixels a run plots for its first `electrons` electrons, by the engine's run alone,
/// without a window, so these tests check the window's plotting and pumping against it; the
/// first electron's own path is checked against an independent model in run_test. The
/// engine's state is left as it was.
std::vector<std::pair<int, int>> EnginePath(int electrons, int cx, int cy) {
    // A local struct can't use the enclosing function's parameters, so the centre is copied into
    // members of its own.
    struct Record : RunObserver {
        std::int32_t cx, cy;
        std::vector<std::pair<int, int>> path;
        void Stepped() override {
            // Only the centre is passed in; the position comes from the engine's own electron, so
            // this has to be read at each step, before the next one moves it.
            const Pixel p = ElectronPixel(cx, cy);
            path.emplace_back(p.x, p.y);
        }
    } record;
    record.cx = cx;
    record.cy = cy;
    // The run works on the engine's globals, so they are copied first and put back after.
    // Restoring the seed matters most: a COMP click that follows then draws the same random
    // numbers and flies the same path as the one recorded here.
    const TElectronState saved = electron;
    const std::uint32_t seed = randSeed;
    const Tally savedTally = tally;
    RunElectrons(record, {0, electrons});
    electron = saved;
    randSeed = seed;
    tally = savedTally;
    return record.path;
}

TEST_F(GuiTest, ZoomFollowsTheBar) {
    EXPECT_EQ(zoom, 2000);  // the stored position 10
    EXPECT_EQ(drawForm->zoomBar->toolTip(), "2000 pixels per metre (0.5 mm a pixel)");
    const struct {
        int position;
        extended zoom;
        const char* tip;
    } cases[] = {
        {0, 1000, "1000 pixels per metre (1 mm a pixel)"},
        {10, 2000, "2000 pixels per metre (0.5 mm a pixel)"},
        {100, 11000, "11000 pixels per metre (0.0909 mm a pixel)"},
        {37, 4700, "4700 pixels per metre (0.213 mm a pixel)"},
    };
    // The zoom is 1000 plus 100 per position, and the tip gives 1000 / zoom in millimetres to
    // three significant digits: position 37 makes 4700, and 1000 / 4700 is 0.213.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Setting a slider to the value it already has signals no change, so the bar is first
        // moved somewhere else: to 11 for the case of 10, otherwise to 10. The pixel is drawn
        // after this move, so only the second move can erase it.
        drawForm->zoomBar->setValue(c.position == 10 ? 11 : 10);
        drawForm->Surface().SetPixel(5, 200, QColor(0, 0, 0));
        drawForm->zoomBar->setValue(c.position);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(Pixel(5, 200), Background()) << "a zoom change redraws the window";
        EXPECT_EQ(drawForm->zoomBar->toolTip().toStdString(), c.tip);
    }
}

TEST_F(GuiTest, ZoomTipWritesTheDecimalSeparator) {
    Start(',');
    // Home goes to position 0 and Right to 1, which is 1100 pixels per metre: 1000 / 1100 is
    // 0.909, written here with a comma.
    QTest::keyClick(drawForm->zoomBar, Qt::Key_Home);
    QTest::keyClick(drawForm->zoomBar, Qt::Key_Right);
    EXPECT_EQ(drawForm->zoomBar->toolTip(), "1100 pixels per metre (0,909 mm a pixel)");
}

TEST_F(GuiTest, ARunsPixelOnTheLabelShowsUntilTheCaptionIsWritten) {
    const QPoint on = drawForm->velocityLabel->geometry().topLeft();
    // A grab renders the child widgets too, so this sees what the label leaves visible, not just
    // the window's own surface.
    auto shown = [&] { return drawForm->grab().toImage().pixel(on); };
    ASSERT_EQ(shown(), Background());
    drawForm->Surface().SetPixel(on.x(), on.y(), QColor(0, 0, 0));
    drawForm->FlushSurface();
    EXPECT_EQ(shown(), kBlack) << "the label lets the pixel through";
    drawForm->ShowVelocity(5);
    EXPECT_EQ(shown(), Background());
    EXPECT_EQ(Pixel(on.x(), on.y()), Background());
}

TEST_F(GuiTest, ArrowAtTheEndOfTheRangeChangesNothing) {
    // The move to the end comes before the pixel is drawn, because that move is itself a zoom
    // change and would erase it.
    drawForm->zoomBar->setValue(100);
    drawForm->Surface().SetPixel(5, 200, QColor(0, 0, 0));
    drawForm->zoomBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(zoom, 11000);
    EXPECT_EQ(Pixel(5, 200), kBlack) << "no change, no redraw";
}

TEST_F(GuiTest, ZoomBarKeys) {
    drawForm->zoomBar->setFocus();
    // Each position follows from the one before, starting at the stored 10. A page step is as
    // small as an arrow step, and Left at 0 stays there.
    const struct {
        Qt::Key key;
        int position;
    } keys[] = {{Qt::Key_Right, 11}, {Qt::Key_PageUp, 10}, {Qt::Key_PageDown, 11},
                {Qt::Key_End, 100},  {Qt::Key_Home, 0},    {Qt::Key_Left, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(drawForm->zoomBar, k.key);
        EXPECT_EQ(drawForm->zoomBar->value(), k.position) << k.key;
    }
    EXPECT_EQ(zoom, 1000);
}

TEST_F(GuiTest, CompWithoutElectronsOnlySetsTheLabel) {
    // A velocity of (3, 4) has length 5, so the caption shows that the label is written from the
    // electron's state even when no electron flies.
    electron.vel = {3, 4};
    Click(drawForm->compButton);
    EXPECT_EQ(LabelCaption(), "Velocity of e-: 5");
    EXPECT_TRUE(drawForm->compButton->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, NoPlatesRaiseAtTheFirstStep) {
    params::LoadDefaults();
    // Set after the defaults are loaded, so that the load does not overwrite it.
    collectorCount = 0;
    const std::string before = LabelCaption();
    Click(drawForm->compButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Floating point division by zero.");
    EXPECT_EQ(boxes[0].caption, "gui_tests");
    EXPECT_TRUE(drawForm->compButton->isEnabled());
    EXPECT_EQ(LabelCaption(), before) << "an error leaves the label alone";
}

TEST_F(GuiTest, EqualRadiiRaiseAtTheFirstStep) {
    params::LoadDefaults();
    // Makes the gap between the two radii 0, while everything else keeps its default.
    acceleratorRadius = emitterRadius;
    Click(drawForm->compButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Floating point division by zero.");
}

TEST_F(GuiTest, CompIsDisabledDuringTheRun) {
    params::LoadDefaults();
    electronCount = 1;
    // Starts as true so that the test fails if the callback never runs.
    bool enabledDuringRun = true;
    DuringRun([&] { enabledDuringRun = drawForm->compButton->isEnabled(); });
    Click(drawForm->compButton);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(drawForm->compButton->isEnabled());
}

TEST_F(GuiTest, StopEndsTheRunAfterTheCurrentStep) {
    params::LoadDefaults();
    TElectronState atStop{};
    DuringRun(
        [&] {
            Click(drawForm->StopButton);
            // Copied in the same callback as the click, so any later step would show as a
            // difference from the final position.
            atStop = electron;
        },
        20);
    Click(drawForm->compButton);
    EXPECT_TRUE(stopRequested);
    // No step after the one in whose pump STOP arrived.
    EXPECT_EQ(electron.pos.x, atStop.pos.x);
    EXPECT_EQ(electron.pos.y, atStop.pos.y);
    // Two steps of seed * 134775813 + 1 from 0 give 1 and then 134775814; a second electron would
    // have moved the seed on.
    EXPECT_EQ(randSeed, 134775814u) << "still the first electron: two draws made";
    EXPECT_EQ(LabelCaption(), "Velocity of e-: " + numtext::RealToText(VecLength(electron.vel)));
    EXPECT_TRUE(drawForm->compButton->isEnabled());
}

TEST_F(GuiTest, StopWhileIdleDoesNotAffectTheNextRun) {
    params::LoadDefaults();
    electronCount = 1;
    Click(drawForm->StopButton);
    // The request stays set while nothing runs; the next run has to clear it, or it would end
    // early.
    EXPECT_TRUE(stopRequested);
    Click(drawForm->compButton);
    EXPECT_FALSE(stopRequested);
    EXPECT_TRUE(NearPlate(VecAngle(electron.pos))) << "the electron flew to its plate";
}

TEST_F(GuiTest, FirstElectronIsPlottedThroughTheScreenMapping) {
    params::LoadDefaults();
    electronCount = 1;
    // Recorded before the click, while the seed is still the one the window's run will start from.
    const auto path = EnginePath(1, drawForm->Width() / 2, drawForm->Height() / 2);
    // Keeps the loop below from passing on an empty or very short path.
    ASSERT_GT(path.size(), 100u);
    Click(drawForm->compButton);
    for (const auto& [x, y] : path) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        ASSERT_EQ(Pixel(x, y), kBlack);
    }
}

TEST_F(GuiTest, RunsReplayAfterStartAndDifferWithinAProcess) {
    params::LoadDefaults();
    electronCount = 3;
    Click(drawForm->compButton);
    // A deep copy, since the surface is drawn on again by the second run.
    const QImage first = drawForm->Surface().Image().copy();
    // Clears the first run's paths; otherwise the images would differ merely because the second
    // holds both.
    drawForm->Refresh();
    Click(drawForm->compButton);
    const QImage second = drawForm->Surface().Image().copy();
    EXPECT_NE(first, second) << "the second run continues the random sequence";

    // Starting again resets the random sequence, and the parameters must then be loaded anew.
    Start('.');
    params::LoadDefaults();
    electronCount = 3;
    Click(drawForm->compButton);
    EXPECT_EQ(drawForm->Surface().Image(), first) << "every process start replays";
}

TEST_F(GuiTest, ResizeDuringARunKeepsItsOrigin) {
    params::LoadDefaults();
    electronCount = 1;
    // Taken before the run, as the resize changes the width and height that the centre is computed
    // from.
    const int cx = drawForm->Width() / 2, cy = drawForm->Height() / 2;
    const auto path = EnginePath(1, cx, cy);
    DuringRun([] { drawForm->SetOuterSize(700, 500); }, 3);
    Click(drawForm->compButton);
    // Makes sure the resize really happened during the run, without which the pixel checks would
    // prove nothing.
    ASSERT_EQ(drawForm->Width(), 700);
    // Pixels after the resize (which erased the window) still use the old origin.
    for (std::size_t i = path.size() - 20; i < path.size(); ++i)
        EXPECT_EQ(Pixel(path[i].first, path[i].second), kBlack) << i;
}

TEST_F(GuiTest, AnExposeKeepsThePlottedPaths) {
    drawForm->Surface().SetPixel(300, 300, QColor(0, 0, 0));
    platform::FlushSurfaces();
    // A repaint is carried out at once, not queued, so the grab comes after it.
    drawForm->repaint();  // the system asks for the whole window again
    const QImage shown = drawForm->grab().toImage();
    EXPECT_EQ(shown.pixel(300, 300), kBlack) << "the window shows its surface";
    EXPECT_EQ(Pixel(300, 300), kBlack);
}

TEST_F(GuiTest, ClosingTheTrajectoryWindowOnlyHidesIt) {
    drawForm->close();
    EXPECT_FALSE(drawForm->isVisible());
    // The same form is shown again, so closing must not destroy it.
    Click(inputsForm->GraphOutBtn);
    EXPECT_TRUE(drawForm->isVisible());
}

TEST_F(GuiTest, RunOnAHiddenWindowGoesOn) {
    params::LoadDefaults();
    electronCount = 1;
    DuringRun([] { drawForm->close(); }, 2);
    Click(drawForm->compButton);
    EXPECT_TRUE(boxes.empty());
    // Reaching a plate shows that the run was neither stopped nor cut short by the close.
    EXPECT_TRUE(NearPlate(VecAngle(electron.pos)));
}

}  // namespace

namespace {

TEST_F(GuiTest, ButtonsSayWhatTheyDoAndNameTheContextMenu) {
    const struct {
        const char* name;
        QWidget* button;
        const char* says;
    } cases[] = {
        {"COMP", drawForm->compButton, "Right-click the window for the results"},
        {"STOP", drawForm->StopButton, "Ends the run after its current step."},
        {"Accept", inputsForm->acceptButton,
         "Right-click the grid to open or save parameter files"},
        {"Graph Out", inputsForm->GraphOutBtn, "Brings the trajectory window back"},
    };
    // Only a phrase of each tip is compared, so the rest of its wording can change freely.
    for (const auto& c : cases)
        EXPECT_TRUE(c.button->toolTip().contains(c.says)) << c.name;
}

}  // namespace
