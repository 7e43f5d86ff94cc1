// A read-only table of text that writes a row only when it shows it.
#pragma once

#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace platform {

class TextRowsModel;

/// A read-only table of text over rows that a function writes: the view asks for a row's
/// cells when it paints the row, keeps them, and asks again only once it is told that the row
/// changed. A table of many rows costs what its visible rows cost. Numbers (cells that start
/// with a digit or '-') are right-aligned. The columns fit their texts: a column whose new text
/// needs more room than it has widens once the painting that wrote it is done, and after a
/// reset the columns take the width of the header and the rows written next.
class TTextTable : public QTableView {
  public:
    /// The cells of a row, left to right, as many as the header has. It is called while the
    /// view paints: an exception it raises leaves that row empty and is shown in the error box
    /// once the painting is done.
    using RowFunction = std::function<std::vector<std::string>(int row)>;

    TTextTable(std::vector<std::string> header, RowFunction rows, QWidget* parent);

    /// Every row is new; the table has `rows` of them.
    void ResetRows(int rows);
    /// Rows first ... first + count - 1 are new; the rows from `first` on move down.
    void InsertRows(int first, int count);
    /// Rows first ... first + count - 1 show new figures.
    void ChangeRows(int first, int count);
    /// Fits the columns to the header and to the rows in view now, as the view measures them,
    /// while the table is shown (a hidden table would have to write every row to measure it).
    void FitColumns();

    int RowCount() const;
    /// A cell's text (row 0 is the first row under the header), written if it was not.
    std::string Cell(int column, int row) const;

    /// Calls `watch` with every row as it is written (empty: none).
    void WatchWrites(std::function<void(int row)> watch);

  private:
    friend class TextRowsModel;
    /// Takes the widths a written row's texts need; a column they do not fit is widened later.
    void Measure(const std::vector<QString>& cells);
    void ApplyWidths();

    TextRowsModel* model_;
    /// By column: the width that the texts written since the last reset need.
    std::vector<int> needed_;
    /// Since the last reset no widths were applied: they may get narrower too.
    bool refit_ = true;
    bool applyPosted_ = false;
};

}  // namespace platform
