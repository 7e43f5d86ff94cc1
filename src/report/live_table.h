// The results table as a window follows a run: which row shows what, the tally as the rows
// were last brought up to it, and which rows a change of the tally touched. A display writes
// a row only when it shows it, with Cells, and writes it again only when Follow says it
// changed. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/tally.h"
#include "report/report.h"

namespace report {

/// What a change of the tally did to the table's rows (under the header). A display applies
/// the changes Follow returns in their order; row numbers are those after the change.
struct RowChange {
    enum class Kind {
        Reset,     ///< every row is new: the table has Rows() rows
        Inserted,  ///< rows first ... first + count - 1 are new, the rows from first moved down
        Changed,   ///< rows first ... first + count - 1 have new figures
    };
    Kind kind;
    std::int64_t first = 0;
    std::int64_t count = 0;

    bool operator==(const RowChange&) const = default;
};

class LiveTable {
  public:
    /// Brings the rows up to `tally` and says which of them changed since the last call. The
    /// first call, a new plate count and a listed line or "other" row that is gone (a new run)
    /// reset the table. It formats nothing.
    std::vector<RowChange> Follow(const engine::Tally& tally);

    /// The rows under the header: the listed lines, "other" when it is listed, the totals.
    std::int64_t Rows() const;
    /// The cells of a row, as ResultsTable writes them for the tally of the last Follow.
    Row Cells(std::int64_t row, char separator) const;

  private:
    std::vector<RowChange> Reset(const engine::Tally& tally);
    std::int64_t LineRows() const;

    bool started_ = false;
    bool everyLine_ = true;  ///< rows are lines 0 ... 2N - 1; else the lines in listed_
    bool otherListed_ = false;
    std::vector<std::int64_t> listed_;
    /// The tally as of the last Follow: its plates, lines, other and emitted.
    engine::Tally shown_;
    /// The totals row's figures, once asked for since they last changed.
    mutable std::optional<engine::LineCount> total_;
};

}  // namespace report
