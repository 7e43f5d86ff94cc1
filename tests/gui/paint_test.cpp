// The electrodes drawn to scale on the trajectory window.
#include "forms/results.h"
#include "gui_fixture.h"

using namespace engine;

namespace {

// Reads pixels back from the trajectory window's surface to check where the electrodes are drawn
// and which events redraw them. SetUp accepts the default parameters and pins the window to 540 by
// 359, on which the pixel positions in the tests rest. The tests then change the zoom bar, the
// size, the active window or the engine's radii directly, and look at single pixels, at the extent
// of a colour on a row, or at the error boxes. The engine's radii and zoom are globals shared with
// the window, so a value set here takes effect at the next redraw.
class PaintTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        Click(inputsForm->acceptButton);  // the defaults
        ASSERT_TRUE(boxes.empty());
        ASSERT_EQ(drawForm->Width(), 540);
        ASSERT_EQ(drawForm->Height(), 359);
    }
    /// The leftmost and rightmost columns of `colour` on a row.
    std::pair<int, int> Extent(int y, QRgb colour) const {
        // Both stay -1 when the colour is not on the row. Only the outer ends are reported: for a
        // circle's outline they are its two sides, with whatever lies between ignored.
        int lo = -1, hi = -1;
        for (int x = 0; x < drawForm->Surface().Image().width(); ++x)
            if (Pixel(x, y) == colour) {
                if (lo < 0) lo = x;
                hi = x;
            }
        return {lo, hi};
    }
};

TEST_F(PaintTest, DefaultGeometryAtZoom2000) {
    // Centre (270, 179); emitter d = 50, accelerator d = 100.
    EXPECT_EQ(Extent(179, kRed), std::make_pair(220, 319));
    EXPECT_EQ(Pixel(170, 179), kBlack);  // accelerator, left end of the centre row
    EXPECT_EQ(Pixel(369, 179), kBlack);
    EXPECT_EQ(Pixel(270, 79), kBlack);  // top of the accelerator
    EXPECT_EQ(Pixel(270, 129), kRed);   // top of the emitter
    // Collector line 0 from (324, 179) up to but excluding (366, 179).
    EXPECT_EQ(Pixel(324, 179), kBlack);
    // The collector runs from 27 to 48 mm, that is 54 to 96 pixels from the centre: 270 + 54 = 324
    // and 270 + 96 = 366.
    EXPECT_EQ(Pixel(365, 179), kBlack);
    EXPECT_EQ(Pixel(366, 179), Background());
    EXPECT_EQ(Pixel(323, 179), Background());
    // Deflector line 0 from (321, 162) towards (361, 149), the end excluded.
    EXPECT_EQ(Pixel(321, 162), kBlue);
    EXPECT_EQ(Pixel(361, 149), Background());
    EXPECT_EQ(Pixel(360, 149), kBlue);
    EXPECT_EQ(LabelCaption(), "Velocity of e-: 424264.068711929");
}

TEST_F(PaintTest, BarAtZeroDrawsAtHalfTheScale) {
    drawForm->zoomBar->setValue(0);
    // The bar's lowest position still stands for a scale of 1000, so 25 mm gives 25 pixels:
    // columns 270 - 25 = 245 to 270 + 25 - 1 = 294.
    EXPECT_EQ(zoom, 1000);
    EXPECT_EQ(Extent(179, kRed), std::make_pair(245, 294));  // d = 25
    EXPECT_EQ(Pixel(297, 179), kBlack);                      // collector 0 from radius 27
    EXPECT_EQ(Pixel(318, 179), Background());                // ... to 48, excluded
}

TEST_F(PaintTest, NothingButCirclesOfRadiusZeroBeforeAnyAccept) {
    Start('.');
    drawForm->Refresh();
    // The top 20 rows and the left 100 columns are left out of the count; the window's centre,
    // where the electrodes would be, is inside it.
    int coloured = 0;
    const QImage& img = drawForm->Surface().Image();
    for (int y = 20; y < img.height(); ++y)
        for (int x = 100; x < img.width(); ++x)
            coloured += img.pixel(x, y) != Background();
    EXPECT_EQ(coloured, 0);
    EXPECT_EQ(LabelCaption(), "Velocity of e-: 0");
}

TEST_F(PaintTest, ActivationResizeAndZoomEraseTheRunAndDrawTheElectrodes) {
    const std::function<void()> redraws[] = {
        [] { drawForm->Activate(); },
        [] { drawForm->SetOuterSize(541, 359); },
        [] { drawForm->zoomBar->setValue(11); },
    };
    int i = 0;
    for (const auto& redraw : redraws) {
        SCOPED_TRACE(i++);
        // Activate redraws only when the parameter window was the active one before, so that is
        // made active first.
        inputsForm->Activate();
        // A lone black pixel stands in for a run's trace. It lies about 177 pixels from the
        // centre, clear of the electrodes at this scale.
        drawForm->Surface().SetPixel(400, 300, QColor(0, 0, 0));
        redraw();
        EXPECT_EQ(Pixel(400, 300), Background());
        EXPECT_NE(Extent(drawForm->Height() / 2, kRed).first, -1);
    }
}

TEST_F(PaintTest, OnlyComingFromTheParameterWindowRedraws) {
    OpenResults();
    const struct {
        const char* from;
        platform::TForm* form;
        bool erased;
    } cases[] = {
        {"the results window", resultsForm, false},
        {"the parameter window", inputsForm, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        c.form->Activate();
        Settle();
        // Drawn after the other window has become active, so only the activation that follows can
        // erase it.
        drawForm->Surface().SetPixel(400, 300, QColor(0, 0, 0));
        // The window system's activation, as a click on the window's title gives it.
        drawForm->activateWindow();
        // The activation arrives as an event from the window system; without waiting, the pixel
        // would be read before the window could react.
        Settle();
        ASSERT_EQ(platform::TForm::ActiveForm(), drawForm);
        EXPECT_EQ(Pixel(400, 300) == Background(), c.erased);
    }
}

TEST_F(PaintTest, FocusMovingInsideTheWindowIsNoActivation) {
    drawForm->Activate();
    drawForm->Surface().SetPixel(400, 300, QColor(0, 0, 0));
    drawForm->compButton->setFocus();
    drawForm->StopButton->setFocus();
    Settle();
    EXPECT_EQ(Pixel(400, 300), kBlack);
}

TEST_F(PaintTest, AfterAResizeTheDrawingIsCentredOnTheNewHalfSize) {
    drawForm->SetOuterSize(700, 501);
    // The centre is now 700 / 2 = 350 and 501 / 2 = 250, rounded down, and the radius is still 50.
    EXPECT_EQ(Extent(250, kRed), std::make_pair(300, 399));
}

TEST_F(PaintTest, ScaleFaultsShowOneBox) {
    const struct {
        const char* name;
        extended* radius;
        extended value;
        const char* message;
    } cases[] = {
        {"beyond the 64-bit integer range", &emitterRadius, 1e20L,
         "Invalid floating point operation."},
        {"beyond the extended range", &collectorEnd, 1e4930L, "Floating point overflow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accept writes the radii again, which undoes the value the previous case put in directly.
        Click(inputsForm->acceptButton);  // the defaults again
        *c.radius = c.value;
        boxes.clear();
        // Qt reports a change only when the value differs, so the bar goes to whichever of 11 and
        // 12 it is not on. The redraw then scales the bad radius: 1e20 is already above the 64-bit
        // limit of about 9.2e18, and 1e4930 times even 1000 exceeds the extended maximum of about
        // 1.19e4932.
        drawForm->zoomBar->setValue(drawForm->zoomBar->value() == 11 ? 12 : 11);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
    }
}

TEST_F(PaintTest, HugeCoordinatesWrapAndAreClipped) {
    // Radii far outside the window: the lines are clipped, nothing hangs.
    collectorStart = 1e5L;
    // At a scale of 2000 the ends lie 2e8 pixels out on opposite sides, so each line crosses the
    // whole window and would have about 4e8 points if it were walked in full.
    collectorEnd = -1e5L;
    drawForm->Refresh();
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
