// Following the tally row by row: the lines walked in order beside the tally last shown.
#include "report/live_table.h"

#include <algorithm>
#include <utility>

namespace report {

namespace {

/// Consecutive rows (ascending) as ranges of one kind.
void AddRanges(std::vector<RowChange>& changes, RowChange::Kind kind,
               const std::vector<std::int64_t>& rows) {
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1)
            ++j;
        changes.push_back({kind, rows[i], static_cast<std::int64_t>(j - i)});
        i = j;
    }
}

}  // namespace

std::vector<RowChange> LiveTable::Reset(const engine::Tally& tally) {
    started_ = true;
    shown_ = engine::Tally{};
    shown_.plates = tally.plates;
    shown_.lines = tally.lines;
    shown_.other = tally.other;
    shown_.emitted = tally.emitted;
    everyLine_ = ListsEveryLine(tally);
    otherListed_ = tally.other.electrons > 0;
    listed_.clear();
    if (!everyLine_)
        for (const auto& [b, count] : tally.lines)
            listed_.push_back(b);
    total_.reset();
    return {{RowChange::Kind::Reset, 0, Rows()}};
}

std::vector<RowChange> LiveTable::Follow(const engine::Tally& tally) {
    if (!started_ || tally.plates != shown_.plates) return Reset(tally);
    const std::int64_t lines = 2 * static_cast<std::int64_t>(tally.plates);
    // A line's share of the emitted changes with every emission once it has electrons; the
    // share is empty while nothing is emitted, so the first emission writes every row's.
    const bool emittedChanged = tally.emitted != shown_.emitted;
    const bool everyShare = (tally.emitted == 0) != (shown_.emitted == 0);

    std::vector<std::int64_t> changed, inserted;  // rows after the change, ascending
    std::vector<std::int64_t> listed;             // the listed lines after it
    bool countsChanged = false;
    auto mark = [&](std::int64_t row) {
        // Every line is listed: a line beyond them (a tally made by hand) has no row.
        if (!everyLine_ || (row >= 0 && row < lines)) changed.push_back(row);
    };

    // Both maps are in line order: one walk finds the lines that are new, gone or changed.
    auto was = shown_.lines.begin();
    auto now = tally.lines.begin();
    while (was != shown_.lines.end() || now != tally.lines.end()) {
        if (now == tally.lines.end() || (was != shown_.lines.end() && was->first < now->first)) {
            // Gone: only a new run clears a line.
            if (!everyLine_) return Reset(tally);
            countsChanged = true;
            mark(was->first);
            was = shown_.lines.erase(was);
            continue;
        }
        const std::int64_t row = everyLine_ ? now->first : static_cast<std::int64_t>(listed.size());
        if (!everyLine_) listed.push_back(now->first);
        if (was == shown_.lines.end() || now->first < was->first) {
            shown_.lines.emplace_hint(was, *now);
            countsChanged = true;
            if (everyLine_)
                mark(row);
            else
                inserted.push_back(row);
        } else {
            if (was->second != now->second) {
                was->second = now->second;
                countsChanged = true;
                mark(row);
            } else if (emittedChanged && now->second.electrons > 0) {
                mark(row);
            }
            ++was;
        }
        ++now;
    }

    const bool otherNow = tally.other.electrons > 0;
    if (otherListed_ && !otherNow) return Reset(tally);
    const std::int64_t otherRow = everyLine_ ? lines : static_cast<std::int64_t>(listed.size());
    if (shown_.other != tally.other) {
        shown_.other = tally.other;
        countsChanged = true;
        if (otherListed_) changed.push_back(otherRow);
    } else if (otherListed_ && emittedChanged) {
        changed.push_back(otherRow);
    }
    if (!otherListed_ && otherNow) {
        otherListed_ = true;
        inserted.push_back(otherRow);
    }
    if (countsChanged || emittedChanged) changed.push_back(otherRow + (otherListed_ ? 1 : 0));

    if (countsChanged) total_.reset();
    shown_.emitted = tally.emitted;
    if (!everyLine_) listed_ = std::move(listed);

    std::vector<RowChange> changes;
    AddRanges(changes, RowChange::Kind::Inserted, inserted);
    if (everyShare)
        changes.push_back({RowChange::Kind::Changed, 0, Rows()});
    else
        AddRanges(changes, RowChange::Kind::Changed, changed);
    return changes;
}

std::int64_t LiveTable::LineRows() const {
    return everyLine_ ? std::max<std::int64_t>(2 * static_cast<std::int64_t>(shown_.plates), 0)
                      : static_cast<std::int64_t>(listed_.size());
}

std::int64_t LiveTable::Rows() const {
    return started_ ? LineRows() + (otherListed_ ? 1 : 0) + 1 : 0;
}

Row LiveTable::Cells(std::int64_t row, char separator) const {
    if (row < 0 || row >= Rows()) return {};
    const std::int64_t lineRows = LineRows();
    if (row < lineRows) {
        const std::int64_t b = everyLine_ ? row : listed_[static_cast<std::size_t>(row)];
        return LineCells(shown_, LineRowOf(shown_, b), separator);
    }
    if (otherListed_ && row == lineRows)
        return CountCells("other", shown_.other, shown_.emitted, separator);
    if (!total_) total_ = Total(shown_);
    return CountCells("total", *total_, shown_.emitted, separator);
}

}  // namespace report
