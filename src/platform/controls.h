// Controls as the forms use them: handlers run inside the error guard, captions set in one
// call, and a string grid with a fixed label column and an in-place editor. The read-only text
// table is in table.h.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>
#include <string>

namespace platform {

/// Runs `handler` inside the error guard whenever the button is clicked.
void OnClick(QAbstractButton* button, std::function<void()> handler);
/// Runs `handler` inside the error guard for every actual change of the bar's position.
void OnChange(QScrollBar* bar, std::function<void()> handler);

/// Gives a horizontal scroll bar the keyboard: Left and Right, Page Up and Page Down move it
/// by one step or one page, Home to its minimum, End to its maximum.
void TakeKeys(QScrollBar* bar);

/// Sets a label's caption; the label fits its width to the text.
void SetCaption(QLabel* label, const std::string& caption);

/// A grid of text cells: fixed columns on the left hold labels (drawn like a header, not
/// editable, never current or selected; a click on them changes nothing), the others are
/// edited in place. Every keystroke in the editor reaches the cell at once; Esc in the editor
/// puts back the text the cell had when the editor opened. In editor mode the editor opens on
/// the current cell, its text selected, the first time the grid receives the keyboard focus.
/// Tab and Shift+Tab move the focus to the window's next or previous control, from the grid and
/// from its editor alike; the arrow keys move between cells.
class TStringGrid : public QTableWidget {
  public:
    TStringGrid(int columns, int rows, int fixedColumns, QWidget* parent);

    std::string Cell(int column, int row) const;
    void SetCell(int column, int row, const std::string& text);
    void SetDefaultColumnWidth(int width);
    void SetDefaultRowHeight(int height);
    void SetEditorMode(bool on) { editorMode_ = on; }
    /// The in-place editor while it is open, else null.
    QLineEdit* Editor() const { return editor_; }
    void SetEditor(QLineEdit* editor) { editor_ = editor; }
    /// Makes a cell current, gives the grid the keyboard focus and opens the editor on the
    /// cell, its text selected.
    void EditCell(int column, int row);
    /// Gives the focus to the window's next (or previous) control, closing the editor.
    void LeaveByTab(bool next);
    /// Typed characters go to the cells only: no jumping to a cell by its first letters.
    void keyboardSearch(const QString&) override {}

  protected:
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool InFixedColumn(const QPoint& viewportPos) const;

    int fixedColumns_;
    bool pressInFixedColumn_ = false;
    bool editorMode_ = false;
    bool editorOpenedOnce_ = false;
    QPointer<QLineEdit> editor_;
};

}  // namespace platform
