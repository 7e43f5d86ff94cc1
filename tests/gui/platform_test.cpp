// The desktop layer: the surface's drawing rules, the error guard and its box.
#include <stdexcept>

#include "gui_fixture.h"
#include "platform/canvas.h"

namespace {

// Checks the canvas's pixel rules on a bare 60 by 40 surface, then the error guard and its box
// through the window fixture. The canvas tests draw in black on white and compare single pixels,
// the number of black ones or whole image copies. The guard tests throw inside a guarded call, or
// cause a failed Accept in the middle of a run, and read the collected boxes.
class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        canvas.Resize(QSize(60, 40), Qt::white);
        // Resize keeps the pixels that still fit, so it would not clear a canvas of the same size;
        // the tests that call SetUp again between drawings need this erase.
        canvas.Erase(Qt::white);
        canvas.SetPenColour(Qt::black);
    }
    bool Set(int x, int y) const { return canvas.PixelAt(x, y) == kBlack; }
    int Count() const {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                n += Set(x, y);
        return n;
    }
    platform::Canvas canvas;
};

TEST_F(CanvasTest, LineExcludesItsEndPoint) {
    const struct {
        const char* name;
        int x0, y0, x1, y1;
        int count;
    } cases[] = {
        {"horizontal", 2, 5, 12, 5, 10},   {"vertical up", 3, 30, 3, 20, 10},
        {"diagonal", 0, 0, 8, 8, 8},       {"shallow", 10, 10, 40, 20, 30},
        {"leftwards", 50, 30, 20, 35, 30}, {"a point", 7, 7, 7, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each line, since Count takes in the whole surface. The expected count
        // is the larger of the two distances: 30 across and 10 down gives 30 pixels.
        SetUp();
        canvas.MoveTo(c.x0, c.y0);
        canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(Count(), c.count);
        if (c.count > 0) {
            EXPECT_TRUE(Set(c.x0, c.y0));
            EXPECT_FALSE(Set(c.x1, c.y1));
        }
    }
}

TEST_F(CanvasTest, ClippedLineKeepsItsPixels) {
    // Two lines of the same slope (30/59 = 30030/59059) through the origin: one starts on
    // the image, the other far off it. Where both cross the image they set the same pixels.
    canvas.MoveTo(0, 0);
    canvas.LineTo(118, 60);
    // copy makes an image of its own, which outlives the SetUp below. It leaves out column 59,
    // which the first line sets but the second excludes as its end point; columns 0 to 58 give the
    // 59 pixels counted.
    const QImage near = canvas.Image().copy(0, 0, 59, 40);
    SetUp();
    canvas.MoveTo(-59000, -30000);
    canvas.LineTo(59, 30);
    EXPECT_EQ(canvas.Image().copy(0, 0, 59, 40), near);
    EXPECT_EQ(Count(), 59);
}

TEST_F(CanvasTest, EllipseCoversItsBoxLessRightAndBottom) {
    canvas.Ellipse(10, 5, 30, 25);  // a circle of radius 10 around (20, 15)
    // The box from 10 to 30 and 5 to 25 covers columns 10 to 29 and rows 5 to 24.
    EXPECT_TRUE(Set(10, 15));
    EXPECT_TRUE(Set(29, 15));
    EXPECT_FALSE(Set(30, 15));
    EXPECT_TRUE(Set(20, 5));
    EXPECT_TRUE(Set(20, 24));
    EXPECT_FALSE(Set(20, 25));
    EXPECT_FALSE(Set(20, 15)) << "the brush is clear: the inside stays";
    canvas.Ellipse(40, 20, 40, 20);  // an empty box draws nothing
    EXPECT_FALSE(Set(40, 20));
}

TEST_F(CanvasTest, PixelsOutsideAreClipped) {
    // The three points lie one step beyond the left, right and bottom edges; (59, 39) is the last
    // pixel inside.
    canvas.SetPixel(-1, 0, Qt::black);
    canvas.SetPixel(60, 39, Qt::black);
    canvas.SetPixel(0, 40, Qt::black);
    EXPECT_EQ(Count(), 0);
    canvas.SetPixel(59, 39, Qt::black);
    EXPECT_EQ(Count(), 1);
}

TEST(ErrorBox, CaptionFromTheExecutableName) {
    // The directory is dropped and the name cut at its first dot, so Project1.exe.old gives
    // Project1, while the dot in /a.b does not count. A name all in capitals keeps only the first
    // one; other names stay as they are.
    const struct {
        const char* path;
        const char* caption;
    } cases[] = {
        {"/usr/bin/valtrune", "valtrune"},
        {"/opt/x/VALTRUNE.EXE", "Valtrune"},
        {"Project1.exe.old", "Project1"},
        {"/a.b/Tool", "Tool"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ErrorBoxCaption(c.path), c.caption) << c.path;
}

TEST_F(GuiTest, GuardShowsOneBoxAndGoesOn) {
    platform::Guard([] { throw core::MathError(core::MathError::Kind::Overflow); });
    // Reached only if the first exception did not leave Guard.
    platform::Guard([] { throw std::runtime_error("Out of memory."); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Floating point overflow.");
    EXPECT_EQ(boxes[1].text, "Out of memory.");
}

TEST_F(GuiTest, AnErrorDuringARunsPumpDoesNotEndTheRun) {
    Click(inputsForm->acceptButton);
    // Set after Accept, which puts the default of 100 into the same variable.
    engine::electronCount = 1;
    // Must be in place before COMP is clicked, because the action runs while that click is still
    // being handled.
    DuringRun([] {
        SetRow("plate_pairs", "ten");
        Click(inputsForm->acceptButton);
    });
    Click(drawForm->compButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'ten' is not a valid integer value.");
    EXPECT_TRUE(engine::NearPlate(engine::VecAngle(engine::electron.pos)))
        << "the run went on to the plate";
}

}  // namespace
