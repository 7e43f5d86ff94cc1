// Controls as the forms use them: guarded handlers, scroll-bar keys, label captions and the
// string grid with its live in-place editor.
#include "platform/controls.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/guard.h"

namespace platform {

void OnClick(QAbstractButton* button, std::function<void()> handler) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { Guard(handler); });
}

void OnChange(QScrollBar* bar, std::function<void()> handler) {
    QObject::connect(bar, &QScrollBar::valueChanged, bar,
                     [handler = std::move(handler)] { Guard(handler); });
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
    // moves to another control.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    TStringGrid* grid_;
};

}  // namespace

TStringGrid::TStringGrid(int columns, int rows, int fixedColumns, QWidget* parent)
    : QTableWidget(rows, columns, parent) {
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

void TStringGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    if (editorMode_ && !editorOpenedOnce_ && currentIndex().isValid()) {
        editorOpenedOnce_ = edit(currentIndex(), QAbstractItemView::AllEditTriggers, event);
        if (editor_) editor_->selectAll();
    }
}

TTextTable::TTextTable(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setWordWrap(false);
}

void TTextTable::SetTable(const std::vector<std::vector<std::string>>& table) {
    const int rows = table.empty() ? 0 : static_cast<int>(table.size()) - 1;
    const int columns = table.empty() ? 0 : static_cast<int>(table.front().size());
    setColumnCount(columns);
    setRowCount(rows);
    for (int c = 0; c < columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(table[0][c])));
    for (int r = 0; r < rows; ++r) {
        const auto& cells = table[static_cast<std::size_t>(r) + 1];
        for (int c = 0; c < columns && c < static_cast<int>(cells.size()); ++c) {
            QTableWidgetItem* it = item(r, c);
            if (!it) {
                it = new QTableWidgetItem();
                setItem(r, c, it);
            }
            const QString text = QString::fromStdString(cells[static_cast<std::size_t>(c)]);
            if (it->text() != text) it->setText(text);
            const bool number = !text.isEmpty() && (text[0].isDigit() || text[0] == '-');
            it->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
    }
    resizeColumnsToContents();
}

std::string TTextTable::Cell(int column, int row) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text().toStdString() : std::string();
}

}  // namespace platform
