// The parameter window from the keyboard: Tab leaves the grid for the buttons, the fixed label
// column is never current, typed characters always reach a value cell, Esc in the editor
// puts the cell's text back.
#include <QLineEdit>

#include <vector>

#include "gui_fixture.h"

namespace {

// Drives the parameter window, and in one test the trajectory window, with synthetic key and mouse
// events, then checks the focus, the current cell, the cell texts and the engine values that
// Accept sets. A test puts the grid in a known state with GridAt or EditorAt, sends keys through
// Press and Type, and reads the outcome back. Keys go to whichever widget has the focus at that
// moment, so one list can open the editor, leave it and press a button. The tables of cases call
// Start before each case, so that a case does not inherit the cell texts or focus of the one
// before.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Shift+Tab can reach a widget as Key_Backtab or as Key_Tab with the Shift modifier. Both forms
// are kept because the tests expect both to move the focus backwards.
const Key kTab{Qt::Key_Tab}, kBacktab{Qt::Key_Backtab, Qt::ShiftModifier};
const Key kShiftTab{Qt::Key_Tab, Qt::ShiftModifier};
const Key kLeft{Qt::Key_Left}, kRight{Qt::Key_Right}, kUp{Qt::Key_Up}, kDown{Qt::Key_Down};
const Key kHome{Qt::Key_Home}, kEnd{Qt::Key_End}, kEsc{Qt::Key_Escape}, kF2{Qt::Key_F2};
const Key kCtrlHome{Qt::Key_Home, Qt::ControlModifier};
const Key kCtrlEnd{Qt::Key_End, Qt::ControlModifier};
const Key kShiftCtrlHome{Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier};
const Key kBackspace{Qt::Key_Backspace};

class KeyboardTest : public GuiTest {
  protected:
    platform::TStringGrid* grid() const { return inputsForm->inputGrid; }

    /// Each key goes where the user's would: to the widget with the keyboard focus.
    static void Press(const std::vector<Key>& keys) {
        // The focus is looked up again for each key, since the key before may have moved it: in
        // Tab, Space the Tab goes to the grid or its editor and the Space to the button reached. A
        // failed assertion leaves only this helper; the calling test goes on.
        for (const Key& k : keys) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
            QTest::keyClick(target, k.key, k.modifiers);
        }
    }
    // Sends one character at a time because the first one typed on a closed cell opens the editor
    // and takes the focus there: of "30", the 3 goes to the grid and the 0 to the editor. Each
    // char becomes one QChar, so the text must be plain ASCII. An empty text sends nothing, which
    // some cases rely on.
    static void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClicks(target, QString(QChar(*p)));
        }
    }

    // The editor pointer may be null, so it is tested first; an editor that exists but is hidden
    // counts as closed.
    bool EditorOpen() const { return grid()->Editor() && grid()->Editor()->isVisible(); }

    /// The editor closed, the grid with the focus and its current cell on the row's value.
    void GridAt(int row) {
        grid()->setFocus();
        // setCurrentCell takes the row first, while Cell takes the column first: the value of row
        // 3 is (3, 1) here and Cell(1, 3) in the checks.
        grid()->setCurrentCell(row, 1);
        Settle();
        ASSERT_FALSE(EditorOpen());
    }
    /// The editor open on the row's value cell, as after a click and F2.
    void EditorAt(int row) {
        GridAt(row);
        Press({kF2});
        ASSERT_TRUE(EditorOpen());
    }

    /// No label cell is current or selected.
    void NoLabelTaken() const {
        // The current cell and the selection are separate states in Qt, so a label could be
        // selected while the current cell is still in column 1; both are checked.
        EXPECT_EQ(grid()->currentColumn(), 1);
        for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
            EXPECT_NE(index.column(), 0) << "row " << index.row() << ": a label is selected";
    }
    void LabelsIntact() const {
        for (int row = 0; row < params::kRowCount; ++row)
            EXPECT_EQ(grid()->Cell(0, row), params::kRows[row].label);
    }
};

TEST_F(KeyboardTest, TabMovesTheFocusThroughTheWindowsControls) {
    // The enumerators index the controls array in the loop below, so the two orders must agree.
    // Within this test the name grid means the enumerator and hides the fixture's grid(), which is
    // why the array spells out inputsForm->inputGrid.
    enum Control { grid, accept, graphOut };
    const struct {
        const char* name;
        bool fromEditor;
        std::vector<Key> keys;
        Control focus;
    } cases[] = {
        {"Tab from the grid", false, {kTab}, accept},
        {"Tab twice from the grid", false, {kTab, kTab}, graphOut},
        {"Tab round to the grid", false, {kTab, kTab, kTab}, grid},
        {"Shift+Tab from the grid", false, {kBacktab}, graphOut},
        {"Tab with Shift from the grid", false, {kShiftTab}, graphOut},
        {"Tab from the editor", true, {kTab}, accept},
        {"Shift+Tab from the editor", true, {kBacktab}, graphOut},
        {"Tab with Shift from the editor", true, {kShiftTab}, graphOut},
        {"Tab, then Shift+Tab back", true, {kTab, kBacktab}, grid},
        {"arrows in the grid, then Tab", false, {kDown, kDown, kTab}, accept},
    };
    // The expected ring is grid, Accept, GraphOutBtn and back to the grid. An open editor counts
    // as the grid's place in it: Tab from the editor goes to Accept, and Shift+Tab from there
    // returns to the grid with the editor closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        if (c.fromEditor)
            EditorAt(3);
        else
            GridAt(3);
        Press(c.keys);
        Settle();
        const QWidget* controls[] = {inputsForm->inputGrid, inputsForm->acceptButton,
                                     inputsForm->GraphOutBtn};
        EXPECT_EQ(QApplication::focusWidget(), controls[c.focus]);
        EXPECT_FALSE(EditorOpen());
        NoLabelTaken();
    }
}

TEST_F(KeyboardTest, EditorAtStartTabAndSpaceAccepts) {
    // At start the editor is open beside the heading: Tab reaches Accept, Space presses it.
    ASSERT_TRUE(EditorOpen());
    // The Tab is sent to the open editor and the Space to the button it leads to; no mouse event
    // or direct call to Accept is involved.
    Press({kTab, {Qt::Key_Space}});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(engine::electronCount, 100);
    // The cell holds millimetres and the engine metres, so 25 becomes 0.025. The comparison is
    // exact, hence the long double quotient.
    EXPECT_EQ(engine::emitterRadius, 25.0L / 1000);
}

TEST_F(KeyboardTest, TextTypedBeforeTabReachesTheCellAndAccept) {
    GridAt(1);
    Type("30");
    ASSERT_TRUE(EditorOpen());
    // Tab has to close the editor with its text kept in the cell before Space presses Accept;
    // otherwise Accept would read the old 25 instead of 30.
    Press({kTab, {Qt::Key_Space}});
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(grid()->Cell(1, 1), "30");
    EXPECT_EQ(engine::emitterRadius, 30.0L / 1000);
}

TEST_F(KeyboardTest, TheTrajectoryWindowWithoutAMouse) {
    // Tab walks the zoom bar, COMP and STOP; Space on COMP runs.
    params::LoadDefaults();
    // One electron keeps the run short, as the run takes place within the Space key press below.
    engine::electronCount = 1;
    drawForm->Activate();
    drawForm->zoomBar->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), drawForm->zoomBar);
    Press({kRight});
    EXPECT_EQ(drawForm->zoomBar->value(), 11);
    Press({kTab});
    EXPECT_EQ(QApplication::focusWidget(), drawForm->compButton);
    Press({kTab});
    EXPECT_EQ(QApplication::focusWidget(), drawForm->StopButton);
    Press({kTab});
    EXPECT_EQ(QApplication::focusWidget(), drawForm->zoomBar);
    // From the zoom bar the first step back wraps to STOP and the second reaches COMP.
    Press({kBacktab, kBacktab});
    ASSERT_EQ(QApplication::focusWidget(), drawForm->compButton);
    // Emitting an electron draws from the random sequence, so a changed seed shows that Space
    // started a run and not just that the button had the focus.
    const std::uint32_t seed = engine::randSeed;
    Press({{Qt::Key_Space}});
    EXPECT_NE(engine::randSeed, seed) << "the run emitted its electron";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(KeyboardTest, TheCurrentCellStaysInTheValueColumn) {
    const struct {
        const char* name;
        int startRow;
        bool fromEditor;
        std::vector<Key> keys;
        int row;  ///< the current row after the keys; the column is always the values'
    } cases[] = {
        {"Left", 3, false, {kLeft}, 3},
        {"Left twice", 3, false, {kLeft, kLeft}, 3},
        {"Home", 3, false, {kHome}, 3},
        {"End", 3, false, {kEnd}, 3},
        {"Right", 3, false, {kRight}, 3},
        {"Ctrl+Home", 3, false, {kCtrlHome}, 0},
        {"Ctrl+End", 3, false, {kCtrlEnd}, 14},
        {"Shift+Ctrl+Home", 5, false, {kShiftCtrlHome}, 0},
        {"Up", 3, false, {kUp}, 2},
        {"Down", 3, false, {kDown}, 4},
        {"Up at the top", 0, false, {kUp}, 0},
        {"Left then Down", 3, false, {kLeft, kDown}, 4},
        {"Up from the editor", 3, true, {kUp}, 2},
        {"Down from the editor", 3, true, {kDown}, 4},
        {"Home and Left in the editor", 3, true, {kHome, kLeft}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        if (c.fromEditor)
            EditorAt(c.startRow);
        else
            GridAt(c.startRow);
        Press(c.keys);
        EXPECT_EQ(grid()->currentRow(), c.row);
        NoLabelTaken();
        // A letter typed now lands in the current value cell, not on a label beginning with it.
        const std::string before = grid()->Cell(1, c.row);
        // The letter is a probe for where typing goes. Cell gives the new text while the editor is
        // still open, so nothing has to be closed before the checks.
        Type("d");
        EXPECT_EQ(grid()->currentRow(), c.row);
        NoLabelTaken();
        // With the editor still open on its starting row, Home and Left moved only the caret, so
        // the d is inserted into the old text. In the other cases the cell was closed when the d
        // arrived, and typing replaces the whole text.
        if (c.fromEditor && c.row == c.startRow) {
            EXPECT_NE(grid()->Cell(1, c.row).find('d'), std::string::npos)
                << "typed into the open editor: " << grid()->Cell(1, c.row);
        } else {
            EXPECT_EQ(grid()->Cell(1, c.row), "d") << "was " << before;
        }
        LabelsIntact();
    }
}

TEST_F(KeyboardTest, AClickOnALabelKeepsTheCurrentCell) {
    const struct {
        const char* name;
        bool fromEditor;
        bool doubleClick;
    } cases[] = {
        {"click", false, false},
        {"double click", false, true},
        {"click with the editor open", true, false},
        {"double click with the editor open", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        GridAt(3);
        if (c.fromEditor) Type("7");
        // Taken after the typing, as a copy, so that the comparison below sees only what the click
        // changed.
        const QItemSelection selected = grid()->selectionModel()->selection();
        QWidget* viewport = grid()->viewport();
        // visualRect gives viewport coordinates, so the mouse events must go to the viewport and
        // not to the grid itself.
        const QPoint label = grid()->visualRect(grid()->model()->index(7, 0)).center();
        if (c.doubleClick)
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, label);
        else
            QTest::mouseClick(viewport, Qt::LeftButton, {}, label);
        Settle();
        EXPECT_EQ(grid()->currentRow(), 3);
        NoLabelTaken();
        EXPECT_EQ(grid()->selectionModel()->selection(), selected);
        // The editor's text reached its cell; a typed letter goes to row 3's value, not row 7's.
        if (c.fromEditor) {
            EXPECT_EQ(grid()->Cell(1, 3), "7");
        }
        Type("d");
        EXPECT_EQ(grid()->currentRow(), 3);
        // Row 7 starts with the value 5; had the click made its row current, the d would have
        // replaced it.
        EXPECT_EQ(grid()->Cell(1, 7), "5");
        LabelsIntact();
    }
}

TEST_F(KeyboardTest, ADragFromALabelChangesNothing) {
    GridAt(5);
    const QItemSelection selected = grid()->selectionModel()->selection();
    QWidget* viewport = grid()->viewport();
    const QPoint from = grid()->visualRect(grid()->model()->index(7, 0)).center();
    // The drag ends on a value cell, which a click of its own could make current. Because the
    // press was on a label, row 5 must stay current and selected.
    const QPoint to = grid()->visualRect(grid()->model()->index(3, 1)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    EXPECT_EQ(grid()->currentRow(), 5);
    EXPECT_EQ(grid()->selectionModel()->selection(), selected);
    NoLabelTaken();
}

TEST_F(KeyboardTest, EscPutsBackTheTextTheCellHadWhenTheEditorOpened) {
    const struct {
        const char* name;
        const char* typedBefore;  ///< typed into row 1 and left with Down, then Up again
        std::vector<Key> open;    ///< how the editor opens on row 1
        const char* typed;
        std::vector<Key> keys;  ///< after typing, before Esc
        const char* restored;
    } cases[] = {
        {"typed over", "", {}, "7", {}, "25"},
        {"edited in place", "", {kF2}, "", {kBackspace, kBackspace}, "25"},
        {"opened and left alone", "", {kF2}, "", {}, "25"},
        {"typed and moved in", "", {}, "12", {kHome, kRight}, "25"},
        {"a cell edited before", "30", {}, "4", {}, "30"},
        {"markup", "<b>x</b>", {kF2}, "&lt;", {}, "<b>x</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start('.');
        GridAt(1);
        // Down and Up close the editor with the typed text kept, so for "30" the text to restore
        // is 30 and not the default 25. An empty string skips this step.
        if (*c.typedBefore) {
            Type(c.typedBefore);
            Press({kDown, kUp});
            ASSERT_EQ(grid()->Cell(1, 1), c.typedBefore);
            ASSERT_FALSE(EditorOpen());
        }
        // With no opening keys the first typed character opens the editor and replaces the text;
        // F2 opens it on the existing text.
        Press(c.open);
        Type(c.typed);
        Press(c.keys);
        ASSERT_TRUE(EditorOpen());
        Press({kEsc});
        Settle();
        // Typing has already changed what Cell returns, so Esc must write the earlier text back,
        // character for character: the markup case would show any conversion of tags or entities.
        EXPECT_EQ(grid()->Cell(1, 1), c.restored);
        EXPECT_FALSE(EditorOpen());
        EXPECT_EQ(QApplication::focusWidget(), grid());
        EXPECT_EQ(grid()->currentRow(), 1);
        Click(inputsForm->acceptButton);
        // Accept must see the restored text too. A restored 25 gives 0.025 m; for 30 and for the
        // markup both sides are false, as the radius must not be 0.025.
        EXPECT_EQ(engine::emitterRadius == 25.0L / 1000, std::string(c.restored) == "25");
    }
}

}  // namespace

namespace {

TEST_F(KeyboardTest, AfterAFailedAcceptTheTypingCorrectsTheCulprit) {
    // x1 in the emitter radius, Tab, Space presses Accept: the box; once it is closed, the
    // editor is open on the culprit with its text selected, and typing replaces it.
    GridAt(params::RowOfKey("emitter_radius_mm"));
    Type("x1");
    Press({kTab});
    ASSERT_EQ(QApplication::focusWidget(), inputsForm->acceptButton);
    Press({Key{Qt::Key_Space}});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'x1' is not a valid floating point value.");
    // The editor is reopened by events that follow the closing of the box, so they must be handled
    // before it is looked for.
    Settle();
    ASSERT_TRUE(EditorOpen());
    EXPECT_EQ(grid()->currentRow(), params::RowOfKey("emitter_radius_mm"));
    Type("9");
    // Without the selection the 9 would be added to the old text, for example as x19.
    EXPECT_EQ(grid()->Cell(1, params::RowOfKey("emitter_radius_mm")), "9");
    Press({kTab, Key{Qt::Key_Space}});
    EXPECT_EQ(boxes.size(), 1u) << "the corrected value is accepted";
    EXPECT_EQ(engine::emitterRadius, 0.009L);
}

}  // namespace
