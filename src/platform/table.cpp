// The text table: a model that writes rows as the view asks for them and keeps what it wrote
// until a row changes, and the view over it.
#include "platform/table.h"

#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMetaObject>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include "platform/guard.h"

namespace platform {

class TextRowsModel final : public QAbstractTableModel {
  public:
    TextRowsModel(std::vector<std::string> header, TTextTable::RowFunction rows, TTextTable* table)
        : QAbstractTableModel(table), table_(table), rowFunction_(std::move(rows)) {
        for (const std::string& caption : header)
            header_.push_back(QString::fromStdString(caption));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(header_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
            return {};
        const QString& text = Written(index.row())[static_cast<std::size_t>(index.column())];
        if (role == Qt::DisplayRole) return text;
        const bool number = !text.isEmpty() && (text[0].isDigit() || text[0] == '-');
        return static_cast<int>(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= columnCount())
            return {};
        return header_[static_cast<std::size_t>(section)];
    }

    void Reset(int rows) {
        beginResetModel();
        rows_ = rows;
        written_.clear();
        endResetModel();
    }

    void Insert(int first, int count) {
        if (count <= 0 || first < 0 || first > rows_) return;
        beginInsertRows({}, first, first + count - 1);
        rows_ += count;
        // The rows written from `first` on keep their texts at their new places.
        std::map<int, Cells> moved;
        for (auto& [row, cells] : written_)
            moved.emplace(row < first ? row : row + count, std::move(cells));
        written_ = std::move(moved);
        endInsertRows();
    }

    void Change(int first, int count) {
        if (count <= 0 || first < 0 || first >= rows_ || columnCount() == 0) return;
        const int last = std::min(first + count, rows_) - 1;
        written_.erase(written_.lower_bound(first), written_.upper_bound(last));
        emit dataChanged(index(first, 0), index(last, columnCount() - 1),
                         {Qt::DisplayRole, Qt::TextAlignmentRole});
    }

    void Watch(std::function<void(int)> watch) { watch_ = std::move(watch); }

  private:
    using Cells = std::vector<QString>;
    /// The rows kept: more than a screenful or two, and the rows written are dropped again.
    static constexpr std::size_t kKeptRows = 4096;

    /// The texts of a row, written now if they are not kept.
    const Cells& Written(int row) const {
        if (const auto it = written_.find(row); it != written_.end()) return it->second;
        if (written_.size() >= kKeptRows) written_.clear();
        Cells cells(header_.size());
        try {
            if (watch_) watch_(row);
            const std::vector<std::string> texts = rowFunction_(row);
            for (std::size_t c = 0; c < cells.size() && c < texts.size(); ++c)
                cells[c] = QString::fromStdString(texts[c]);
        } catch (...) {
            // Not through the painting: the box is shown when the event loop takes over again.
            QMetaObject::invokeMethod(
                const_cast<TextRowsModel*>(this),
                [table = table_, error = std::current_exception()] {
                    Guard([&] { std::rethrow_exception(error); }, table);
                },
                Qt::QueuedConnection);
        }
        table_->Measure(cells);
        return written_.emplace(row, std::move(cells)).first->second;
    }

    TTextTable* table_;
    std::vector<QString> header_;
    TTextTable::RowFunction rowFunction_;
    std::function<void(int)> watch_;
    int rows_ = 0;
    mutable std::map<int, Cells> written_;
};

TTextTable::TTextTable(std::vector<std::string> header, RowFunction rows, QWidget* parent)
    : QTableView(parent), model_(new TextRowsModel(std::move(header), std::move(rows), this)) {
    setModel(model_);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Fitting a column measures the rows in view, not the rows around them.
    horizontalHeader()->setResizeContentsPrecision(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setWordWrap(false);
}

void TTextTable::ResetRows(int rows) {
    model_->Reset(rows);
    needed_.assign(static_cast<std::size_t>(model_->columnCount()), 0);
    refit_ = true;
}

void TTextTable::InsertRows(int first, int count) {
    model_->Insert(first, count);
}

void TTextTable::ChangeRows(int first, int count) {
    model_->Change(first, count);
}

void TTextTable::FitColumns() {
    if (!isVisible()) return;
    // The rows in view as they are after the changes.
    executeDelayedItemsLayout();
    resizeColumnsToContents();
    refit_ = false;
}

void TTextTable::Measure(const std::vector<QString>& cells) {
    // As the style lays out an item's text: a margin each side, and the grid line.
    const QFontMetricsF metrics(font());
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                       (showGrid() ? 1 : 0);
    needed_.resize(cells.size());
    bool wider = false;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const int need = static_cast<int>(std::ceil(metrics.horizontalAdvance(cells[c]))) + margin;
        needed_[c] = std::max(needed_[c], need);
        wider = wider || need > columnWidth(static_cast<int>(c));
    }
    // Not during the painting that writes the row: once it is done.
    if ((wider || refit_) && !applyPosted_) {
        applyPosted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { Guard([this] { ApplyWidths(); }, this); }, Qt::QueuedConnection);
    }
}

void TTextTable::ApplyWidths() {
    applyPosted_ = false;
    for (int c = 0; c < static_cast<int>(needed_.size()); ++c) {
        const int width =
            std::max(needed_[static_cast<std::size_t>(c)], horizontalHeader()->sectionSizeHint(c));
        if (refit_ ? width != columnWidth(c) : width > columnWidth(c)) setColumnWidth(c, width);
    }
    refit_ = false;
}

int TTextTable::RowCount() const {
    return model_->rowCount();
}

std::string TTextTable::Cell(int column, int row) const {
    return model_->index(row, column).data().toString().toStdString();
}

void TTextTable::WatchWrites(std::function<void(int row)> watch) {
    model_->Watch(std::move(watch));
}

}  // namespace platform
