// The parameter window: the grid, Accept, Graph Out, resizing.
#include <QLineEdit>

#include "gui_fixture.h"

using namespace engine;

namespace {

/// The parameters as one comparable record.
struct Params {
    // Snapshot fills these by position, so the order here must match its list; two swapped members
    // of the same type would still compile.
    extended eR, aR, cS, cE, aV, dV, dt, en, se, sp;
    std::int32_t n, count;
    // Compares each member exactly, with no tolerance, so a parameter that was recomputed to a
    // slightly different value counts as changed.
    bool operator==(const Params&) const = default;
};
Params Snapshot() {
    return {emitterRadius,       acceleratorRadius, collectorStart, collectorEnd,
            accelerationVoltage, deflectionVoltage, timeStep,       emissionEnergy,
            sensitivity,         emissionSpeed,     collectorCount, electronCount};
}

/// Opens the in-place editor on a row's value cell, as a click and F2 would.
QLineEdit* OpenEditor(int row) {
    // The focus and the current cell are set before editing starts, as a user's click would do.
    // The result can be null when no editor opened, so callers assert on it before typing.
    auto* grid = inputsForm->inputGrid;
    grid->setFocus();
    grid->setCurrentCell(row, 1);
    grid->editItem(grid->item(row, 1));
    return grid->Editor();
}

// GuiTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AcceptTest : public GuiTest, public ::testing::WithParamInterface<char> {};

TEST_P(AcceptTest, DefaultsLoadEveryRow) {
    const char sep = GetParam();
    // SetUp has already opened the windows with a point. They are opened again because the
    // separator has to be in place before the grid's default texts are made.
    Start(sep);
    // Cell takes the column first and the row second, the reverse of Qt's item(row, column).
    EXPECT_EQ(inputsForm->inputGrid->Cell(1, 9), std::string("0") + sep + "08");
    Click(inputsForm->acceptButton);
    EXPECT_TRUE(boxes.empty());
    // Exact equality works because the expected value is the same long double division, from
    // millimetres to metres: 25 / 1000 = 0.025.
    EXPECT_EQ(emitterRadius, 25.0L / 1000);
    EXPECT_EQ(acceleratorRadius, 50.0L / 1000);
    EXPECT_EQ(collectorStart, 27.0L / 1000);
    EXPECT_EQ(collectorEnd, 48.0L / 1000);
    EXPECT_EQ(collectorCount, 10);
    EXPECT_EQ(accelerationVoltage, 5);
    EXPECT_EQ(deflectionVoltage, 5);
    EXPECT_EQ(timeStep, 0.08L / 1e9L);
    EXPECT_EQ(electronCount, 100);
    EXPECT_EQ(emissionEnergy, 0.5L);
    EXPECT_EQ(sensitivity, 0.01L);
    // Accept alone updates the label, before any run, and the number follows the chosen separator.
    EXPECT_EQ(LabelCaption(), std::string("Velocity of e-: 424264") + sep + "068711929");
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, AcceptTest, ::testing::Values(',', '.'),
                         [](const auto& p) {
                             return std::string(p.param == ',' ? "Comma" : "Point");
                         });

TEST_F(GuiTest, GridLabelsAndLayout) {
    auto* grid = inputsForm->inputGrid;
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->Cell(0, 0), "INPUTS:(please see HELP.TXT)");
    EXPECT_EQ(grid->Cell(0, 1), "emitter radius [mm]");
    EXPECT_EQ(grid->Cell(0, 8), "--------");
    EXPECT_EQ(grid->Cell(1, 8), "---------");
    EXPECT_EQ(grid->Cell(0, 12), "sensitivity [rad]");
    EXPECT_EQ(grid->Cell(1, 13), "");
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_FALSE(grid->item(1, 0)->flags() & Qt::ItemIsEditable) << "labels are fixed";
    EXPECT_TRUE(grid->item(1, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(inputsForm->windowTitle(), "inputs");
    EXPECT_EQ(drawForm->windowTitle(), "electrically accelerated and deflected Valtrune");
}

struct BadCell {
    const char* name;
    int row;
    const char* text;
    const char* message;
    int current;  ///< the grid's current row afterwards: the culprit's, where a row is to blame
};

TEST_F(GuiTest, AFailingRowChangesNothingAndBecomesCurrent) {
    const BadCell cases[] = {
        {"real with the wrong separator", 9, "0,08", "'0,08' is not a valid floating point value.",
         9},
        {"fractional count", 5, "10.5", "'10.5' is not a valid integer value.", 5},
        {"count in words", 5, "ten", "'ten' is not a valid integer value.", 5},
        {"empty cell", 1, "", "'' is not a valid floating point value.", 1},
        {"last row", 12, "x", "'x' is not a valid floating point value.", 12},
        {"negative energy: no row to blame", 11, "-0.5", "Invalid floating point operation.", 3},
    };
    // The baseline is taken once, from the defaults. Each case below starts afresh and accepts the
    // same defaults, so its parameters must equal this snapshot again after the failed Accept.
    Click(inputsForm->acceptButton);  // a full parameter set to keep
    ASSERT_TRUE(boxes.empty());
    const Params before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        Click(inputsForm->acceptButton);
        boxes.clear();
        // This text is valid, so acceleratorRadius would become 0.07 if values were stored row by
        // row instead of all together after every check.
        SetRow("accelerator_radius_mm", "70");  // a row before the failing one, changed too
        SetRow(c.row, c.text);
        // Row 3 is no case's culprit, so a jump to the failing row is visible, and staying on 3
        // shows that no row was blamed.
        inputsForm->inputGrid->setCurrentCell(3, 1);
        // A black mark that a redraw would wipe to the background colour; finding it afterwards
        // proves that the picture was left alone.
        drawForm->Surface().SetPixel(5, 200, QColor(0, 0, 0));
        Click(inputsForm->acceptButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(inputsForm->inputGrid->currentRow(), c.current);
        EXPECT_EQ(inputsForm->inputGrid->currentColumn(), 1);
        EXPECT_TRUE(Snapshot() == before) << "no parameter changed";
        EXPECT_EQ(drawForm->Surface().PixelAt(5, 200), kBlack) << "no redraw";
    }
}

TEST_F(GuiTest, AcceptDuringARunChangesTheNextStep) {
    Click(inputsForm->acceptButton);
    // Written straight to the engine, since the grid still says 100; it has to follow the Accept,
    // which would overwrite it.
    electronCount = 1;
    // Queued before the click on COMP, because that click returns only when the run is over.
    DuringRun([] {
        SetRow("sensitivity_rad", "100");  // every angle is now near a plate
        Click(inputsForm->acceptButton);
    });
    Click(drawForm->compButton);
    // The distance limit below follows from the defaults: at about 424264 m/s, a step of 0.08 ns
    // covers roughly 0.034 mm, so two steps from the 25 mm emitter reach about 0.02507 m, under
    // 0.0251.
    EXPECT_EQ(sensitivity, 100);
    // The electron ends at the first plate test after the Accept: one or two steps out.
    EXPECT_LT(VecLength(electron.pos), 0.0251);
}

TEST_F(GuiTest, ResizeMovesTheButtons) {
    inputsForm->SetOuterSize(600, 400);
    // The buttons keep their distance from the bottom right corner: 600 - 120 = 480 across, and
    // 400 - 90 = 310 and 400 - 60 = 340 down.
    EXPECT_EQ(inputsForm->acceptButton->pos(), QPoint(480, 310));
    EXPECT_EQ(inputsForm->GraphOutBtn->pos(), QPoint(480, 340));
    EXPECT_EQ(inputsForm->inputGrid->columnWidth(1), inputsForm->inputGrid->width() / 2 - 2);
}

TEST_F(GuiTest, GraphOutAfterClosingShowsAndRedraws) {
    drawForm->close();
    ASSERT_FALSE(drawForm->isVisible());
    // Drawn while the window is hidden, so the background colour found later shows that Graph Out
    // repainted the picture and did not merely show the window.
    drawForm->Surface().SetPixel(5, 200, QColor(0, 0, 0));
    Click(inputsForm->GraphOutBtn);
    EXPECT_TRUE(drawForm->isVisible());
    EXPECT_EQ(Pixel(5, 200), Background());
}

TEST_F(GuiTest, GraphOutRestoresAMinimizedTrajectoryWindow) {
    const struct {
        const char* name;
        Qt::WindowStates before, after;
    } cases[] = {
        {"minimized", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimized from maximized", Qt::WindowMinimized | Qt::WindowMaximized,
         Qt::WindowMaximized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        drawForm->setWindowState(c.before);
        Settle();
        // Without this check the test could pass on a window that was never minimized.
        ASSERT_TRUE(drawForm->isMinimized());
        Click(inputsForm->GraphOutBtn);
        Settle();
        EXPECT_FALSE(drawForm->isMinimized());
        EXPECT_TRUE(drawForm->isVisible());
        // Only the minimized bit may go; a window that was maximized before must come back
        // maximized. The active bit is masked out because either case may or may not gain it.
        EXPECT_EQ(drawForm->windowState() & ~Qt::WindowActive, c.after);
    }
}

TEST_F(GuiTest, BothWindowsShowTheProgramsIcon) {
    // The installed svg as drawn at build time: the red emitter circle of radius 11 around the
    // centre of 64.
    for (const QWidget* window :
         {static_cast<QWidget*>(inputsForm), static_cast<QWidget*>(drawForm)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        const QImage icon = window->windowIcon().pixmap(QSize(64, 64)).toImage();
        ASSERT_EQ(icon.size(), QSize(64, 64)) << "no icon";
        // The point (43, 32) lies 11 pixels right of the centre (32, 32), so it is on the circle's
        // line; the centre has another colour, so the circle is not filled.
        EXPECT_EQ(QColor(icon.pixel(43, 32)), QColor(0xe0, 0, 0));
        EXPECT_EQ(QColor(icon.pixel(32, 32)), QColor(0xf4, 0xf4, 0xf0));
    }
}

TEST_F(GuiTest, TypedTextReachesTheCellWhileTheEditorIsOpen) {
    auto* grid = inputsForm->inputGrid;
    QLineEdit* editor = OpenEditor(1);
    ASSERT_NE(editor, nullptr);
    // Selecting everything makes the typed 30 replace the default 25 instead of being inserted
    // into it.
    editor->selectAll();
    QTest::keyClicks(editor, "30");
    EXPECT_EQ(grid->Cell(1, 1), "30") << "before the editor closes";
    Click(inputsForm->acceptButton);
    EXPECT_EQ(emitterRadius, 30.0L / 1000);
}

TEST_F(GuiTest, TypingInTheMiddleOfACellKeepsTheCursor) {
    auto* grid = inputsForm->inputGrid;
    QLineEdit* editor = OpenEditor(1);
    ASSERT_NE(editor, nullptr);
    editor->setCursorPosition(1);  // between the 2 and the 5 of "25"
    // The 7 gives 275 with the cursor after it, then the 8 gives 2785. If updating the cell threw
    // the cursor to the end after each key, the result would be 2758.
    QTest::keyClicks(editor, "78");
    EXPECT_EQ(grid->Cell(1, 1), "2785");
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(grid->Cell(1, 1), "275");
    // QLineEdit::setText clears the undo history, so an available undo shows that the cell's
    // update did not write the text back into the editor.
    EXPECT_TRUE(editor->isUndoAvailable());
}

TEST_F(GuiTest, EditorIsOpenAtStart) {
    // The grid is the parameter window's first control: it takes the focus at start, and the
    // editor opens on the cell beside the heading.
    auto* grid = inputsForm->inputGrid;
    QLineEdit* editor = grid->Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
}

TEST_F(GuiTest, ClosingTheMainWindowAsksARunToStop) {
    Click(inputsForm->acceptButton);
    // The close arrives a few pump passes into the run, from inside the click below, which returns
    // only once the run has ended.
    DuringRun([] { inputsForm->close(); }, 5);
    Click(drawForm->compButton);
    EXPECT_TRUE(stopRequested);
    // The seed moves on with each random number drawn, so this exact value shows that no later
    // electron was started.
    EXPECT_EQ(randSeed, 134775814u) << "the run ended in its first electron";
}

}  // namespace
