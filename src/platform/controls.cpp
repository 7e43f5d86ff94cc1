// Controls as the forms use them: guarded handlers, scroll-bar keys, label captions and the
// string grid with its live in-place editor.
#include "platform/controls.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <utility>

#include "platform/guard.h"

namespace platform {

void OnClick(QAbstractButton* button, std::function<void()> handler) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, handler = std::move(handler)] { Guard(handler, button); });
}

void OnChange(QScrollBar* bar, std::function<void()> handler) {
    QObject::connect(bar, &QScrollBar::valueChanged, bar,
                     [bar, handler = std::move(handler)] { Guard(handler, bar); });
}

namespace {

class ScrollKeys : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* bar = static_cast<QScrollBar*>(watched);
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return true;
            case Qt::Key_Right:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                return true;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return true;
            case Qt::Key_Home:
                bar->triggerAction(QAbstractSlider::SliderToMinimum);
                return true;
            case Qt::Key_End:
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

void TakeKeys(QScrollBar* bar) {
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->installEventFilter(new ScrollKeys(bar));
}

void SetCaption(QLabel* label, const std::string& caption) {
    label->setText(QString::fromStdString(caption));
    label->adjustSize();
}

namespace {

// The text the cell had when its editor opened, kept on the editor for Esc.
constexpr const char* kOpeningText = "openingText";

// Commits the editor's text to its cell on every change, not only when the editor closes.
class LiveDelegate : public QStyledItemDelegate {
  public:
    explicit LiveDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setFrame(false);
            grid_->SetEditor(line);
            line->setProperty(kOpeningText, index.data(Qt::EditRole).toString());
            connect(line, &QLineEdit::textEdited, this,
                    [this, line] { emit const_cast<LiveDelegate*>(this)->commitData(line); });
        }
        return editor;
    }

    // Each keystroke writes the cell, and the view hands the cell back to the open editor:
    // where the texts already agree, the editor keeps its cursor, selection and undo.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            if (line->text() == index.data(Qt::EditRole).toString()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

  protected:
    // The editor stays open while its window is in the background; it closes when the focus
    // moves to another control. Tab and Shift+Tab move the focus on to the window's next or
    // previous control; Esc writes the opening text back to the cell before the editor closes.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        auto* line = qobject_cast<QLineEdit*>(object);
        if (line && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                grid_->LeaveByTab(key->key() == Qt::Key_Tab &&
                                  !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                line->setText(line->property(kOpeningText).toString());
                emit commitData(line);
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    TStringGrid* grid_;
};

// Keeps the current cell out of the fixed columns, however it is set: by a key, a click, a
// drag or the program.
class FixedColumnsSelection : public QItemSelectionModel {
  public:
    FixedColumnsSelection(QAbstractItemModel* model, int fixedColumns, QObject* parent)
        : QItemSelectionModel(model, parent), fixedColumns_(fixedColumns) {}
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (index.isValid() && index.column() < fixedColumns_) return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

  private:
    int fixedColumns_;
};

}  // namespace

TStringGrid::TStringGrid(int columns, int rows, int fixedColumns, QWidget* parent)
    : QTableWidget(parent), fixedColumns_(fixedColumns) {
    QItemSelectionModel* standard = selectionModel();
    setSelectionModel(new FixedColumnsSelection(model(), fixedColumns, this));
    delete standard;
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setItemDelegate(new LiveDelegate(this));
    setWordWrap(false);
    // The cells come only now that the headers are hidden: a shown header measures every
    // section's caption whenever the count changes, which only slows the start.
    setColumnCount(columns);
    setRowCount(rows);
    const QBrush fixedBrush = palette().button();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem();
            if (c < fixedColumns) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedBrush);
            }
            setItem(r, c, item);
        }
    }
    if (columns > fixedColumns) setCurrentCell(0, fixedColumns);
}

std::string TStringGrid::Cell(int column, int row) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text().toStdString() : std::string();
}

void TStringGrid::SetCell(int column, int row, const std::string& text) {
    item(row, column)->setText(QString::fromStdString(text));
}

void TStringGrid::SetDefaultColumnWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, width);
}

void TStringGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
}

void TStringGrid::LeaveByTab(bool next) {
    // From the editor, the grid takes the focus first: the editor closes as it does when the
    // focus leaves by mouse, and the window's tab order goes on from the grid.
    if (editor_ && editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    focusNextPrevChild(next);
}

QModelIndex TStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex index = QTableWidget::moveCursor(cursorAction, modifiers);
    if (index.isValid() && index.column() < fixedColumns_)
        return model()->index(index.row(), fixedColumns_);
    return index;
}

bool TStringGrid::InFixedColumn(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() && index.column() < fixedColumns_;
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    pressInFixedColumn_ = InFixedColumn(event->position().toPoint());
    if (pressInFixedColumn_)
        event->accept();
    else
        QTableWidget::mousePressEvent(event);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (pressInFixedColumn_ && (event->buttons() & Qt::LeftButton))
        event->accept();
    else
        QTableWidget::mouseMoveEvent(event);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (std::exchange(pressInFixedColumn_, false))
        event->accept();
    else
        QTableWidget::mouseReleaseEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (InFixedColumn(event->position().toPoint()))
        event->accept();
    else
        QTableWidget::mouseDoubleClickEvent(event);
}

void TStringGrid::EditCell(int column, int row) {
    setCurrentCell(row, column);
    setFocus(Qt::OtherFocusReason);
    editorOpenedOnce_ = edit(currentIndex(), QAbstractItemView::AllEditTriggers, nullptr);
    if (editor_) {
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->selectAll();
    }
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    if (editorMode_ && !editorOpenedOnce_ && currentIndex().isValid()) {
        editorOpenedOnce_ = edit(currentIndex(), QAbstractItemView::AllEditTriggers, event);
        if (editor_) editor_->selectAll();
    }
}

}  // namespace platform
