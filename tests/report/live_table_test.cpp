// Following the tally row by row: a display that writes a row only when a change names it
// shows what the whole table says, after every change of the tally; and a change names only
// the rows it touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/live_table.h"
#include "report/report.h"

namespace {

using engine::LineCount;
using engine::Tally;
using report::RowChange;
using Kind = report::RowChange::Kind;

/// What a window keeps: the rows as it last wrote them.
struct Display {
    report::LiveTable live;
    // Changed only through the named changes, never rebuilt from the tally, so a row that
    // LiveTable forgets to name stays stale here and fails the comparison.
    report::Table rows;
    // Counts single rows, which lets a test show that rows already listed were not written again.
    int writes = 0;

    std::vector<RowChange> Follow(const Tally& tally) {
        const std::vector<RowChange> changes = live.Follow(tally);
        // The order matters: the row numbers are those after the whole change, so insertions have
        // to be applied from the top down before a later range points to the right rows.
        for (const RowChange& c : changes) {
            switch (c.kind) {
                case Kind::Reset:
                    // The old rows are dropped and the table gets its new size, which may be
                    // larger or smaller than before.
                    rows.assign(static_cast<std::size_t>(live.Rows()), {});
                    for (std::int64_t r = 0; r < live.Rows(); ++r)
                        Write(r);
                    break;
                case Kind::Inserted:
                    // Room is made first and filled next. Rows from this place on move down with
                    // their contents and are not written.
                    rows.insert(rows.begin() + c.first, static_cast<std::size_t>(c.count), {});
                    for (std::int64_t r = c.first; r < c.first + c.count; ++r)
                        Write(r);
                    break;
                case Kind::Changed:
                    for (std::int64_t r = c.first; r < c.first + c.count; ++r)
                        Write(r);
                    break;
            }
        }
        return changes;
    }
    void Write(std::int64_t r) {
        // The `at` makes a row number outside the table throw, so a wrong range fails the test
        // instead of writing past the end.
        rows.at(static_cast<std::size_t>(r)) = live.Cells(r, '.');
        ++writes;
    }
};

/// The table's rows under the header.
report::Table Expected(const Tally& tally) {
    report::Table table = report::ResultsTable(tally, '.');
    // The full table begins with its header, while LiveTable counts from the first row below it.
    table.erase(table.begin());
    return table;
}

// Leaves `emitted` alone, so a script can let an emission and its landing show up in separate
// changes.
void Land(Tally& t, std::int64_t line, engine::extended energy, bool inRing = true) {
    LineCount& c = line < 2 * static_cast<std::int64_t>(t.plates) ? t.lines[line] : t.other;
    ++c.electrons;
    if (inRing) ++c.inRing;
    c.energySum += energy;
}

/// An electron emitted that lands at once.
void EmitAndLand(Tally& t, std::int64_t line, engine::extended energy) {
    // Both happen before the next Follow, so the display sees an emission and a landing as one
    // change.
    ++t.emitted;
    Land(t, line, energy);
}

Tally Fresh(std::int32_t plates) {
    Tally t;
    t.plates = plates;
    return t;
}

// The steps act one after another on the same tally, which starts as a copy of `start`. Each step
// therefore builds on the ones before it.
struct Script {
    const char* name;
    Tally start;
    std::vector<std::function<void(Tally&)>> steps;
};

// After the start and after each step, the display's rows are compared with a table made afresh
// from the tally. This checks that no needed row is missing from the changes; the next test checks
// that no needless one is named.
TEST(LiveTableTest, ADisplayThatWritesTheNamedRowsShowsTheWholeTable) {
    // 60000 pairs: 120000 lines, more than are listed, so only the lines with electrons are.
    const Script scripts[] = {
        {"every line listed",
         Fresh(3),
         {[](Tally& t) { ++t.emitted; }, [](Tally& t) { Land(t, 0, 1.5L); },
          [](Tally& t) { ++t.emitted; }, [](Tally& t) { Land(t, 5, 2, false); },
          [](Tally& t) {
              // Several emissions and two landings come between two calls, as the tally need not
              // be followed at each event.
              t.emitted += 3;
              Land(t, 5, 0.25L);
              Land(t, 2, 7);
          },
          [](Tally& t) { ++t.stopped; }}},
        {"a new run with the same plate count",
         [] {
             Tally t = Fresh(3);
             t.emitted = 4;
             Land(t, 1, 1);
             Land(t, 4, 2);
             return t;
         }(),
         {[](Tally& t) { t = Fresh(3); }, [](Tally& t) { t.emitted = 1; },
          [](Tally& t) { Land(t, 4, 3); }}},
        {"a new run that lands as often on a line, at another energy",
         [] {
             Tally t = Fresh(2);
             t.emitted = 1;
             Land(t, 3, 1);
             return t;
         }(),
         {[](Tally& t) {
             t = Fresh(2);
             t.emitted = 1;
             Land(t, 3, 2);
         }}},
        {"the plate count changes",
         Fresh(2),
         {[](Tally& t) { EmitAndLand(t, 1, 1); }, [](Tally& t) { t = Fresh(5); },
          [](Tally& t) { EmitAndLand(t, 9, 1); }}},
        {"lines with electrons listed as they catch them",
         Fresh(60000),
         {[](Tally& t) { t.emitted = 5; }, [](Tally& t) { Land(t, 70000, 1); },
          [](Tally& t) {
              Land(t, 10, 1);      // before every listed line
              Land(t, 119999, 2);  // after them
              Land(t, 70001, 3);   // between, beside another
          },
          [](Tally& t) { Land(t, 70000, 4); }, [](Tally& t) { ++t.emitted; }}},
        {"a new run of a table that lists only some lines",
         [] {
             Tally t = Fresh(60000);
             t.emitted = 2;
             Land(t, 5, 1);
             Land(t, 6, 1);
             return t;
         }(),
         {[](Tally& t) { t = Fresh(60000); }, [](Tally& t) { EmitAndLand(t, 6, 2); }}},
        {"the other row comes and goes",
         [] {
             Tally t = Fresh(2);
             t.emitted = 1;
             Land(t, 0, 1);
             return t;
         }(),
         {[](Tally& t) {
              ++t.emitted;
              Land(t, 9, 5);  // beyond the run's 2N lines
          },
          [](Tally& t) { Land(t, 9, 1); }, [](Tally& t) { ++t.emitted; },
          [](Tally& t) { t = Fresh(2); }}},
        {"the other row in a table that lists only some lines", Fresh(60000), {[](Tally& t) {
             t.emitted = 3;
             Land(t, 500, 1);
             // With 60000 pairs the lines end at 119999, so 200000 belongs to the other row.
             Land(t, 200000, 1);
         }}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        Display display;
        Tally tally = s.start;
        display.Follow(tally);
        EXPECT_EQ(display.rows, Expected(tally));
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            s.steps[i](tally);
            display.Follow(tally);
            // The row count is checked apart from the contents, because a caller may ask for
            // Rows() without keeping rows of its own.
            EXPECT_EQ(display.live.Rows(), static_cast<std::int64_t>(Expected(tally).size()));
            EXPECT_EQ(display.rows, Expected(tally));
        }
    }
}

TEST(LiveTableTest, AChangeNamesOnlyTheRowsItTouched) {
    // N = 5: lines 0 ... 9 are rows 0 ... 9, the totals row 10.
    Tally t = Fresh(5);
    t.emitted = 2;
    Land(t, 3, 1);
    Land(t, 7, 1);
    Display display;
    display.Follow(t);

    // Emissions stay as they are, so no other line's share changes and two single rows are enough.
    Land(t, 7, 2);
    EXPECT_EQ(display.Follow(t),
              (std::vector<RowChange>{{Kind::Changed, 7, 1}, {Kind::Changed, 10, 1}}))
        << "a landing: its line and the totals";

    ++t.emitted;
    EXPECT_EQ(display.Follow(t),
              (std::vector<RowChange>{
                  {Kind::Changed, 3, 1}, {Kind::Changed, 7, 1}, {Kind::Changed, 10, 1}}))
        << "an emission: the shares of the lines with electrons, and the totals";

    ++t.stopped;
    t.endedWithError = true;
    EXPECT_TRUE(display.Follow(t).empty()) << "what only the summary line shows";

    // Rows 4 to 6 touch and become one range of 3. The totals in row 10 stay separate, since rows
    // 7 to 9 did not change.
    Land(t, 4, 1);
    Land(t, 5, 1);
    Land(t, 6, 1);
    EXPECT_EQ(display.Follow(t),
              (std::vector<RowChange>{{Kind::Changed, 4, 3}, {Kind::Changed, 10, 1}}))
        << "neighbouring rows in one range";

    // All 11 rows are named, the ten lines and the totals, even those that held no electrons
    // before.
    t = Fresh(5);
    EXPECT_EQ(display.Follow(t), (std::vector<RowChange>{{Kind::Changed, 0, 11}}))
        << "a new run: with nothing emitted every share is empty";
    // Here the empty lines are named as well, unlike at the emission above: their shares go from
    // empty to zero.
    ++t.emitted;
    EXPECT_EQ(display.Follow(t), (std::vector<RowChange>{{Kind::Changed, 0, 11}}))
        << "the first emission writes every share";
}

TEST(LiveTableTest, NewLinesOfAPartlyListedTableAreInsertedInPlace) {
    Tally t = Fresh(60000);
    t.emitted = 9;
    Land(t, 100, 1);
    Land(t, 300, 1);
    Display display;
    display.Follow(t);
    ASSERT_EQ(display.live.Rows(), 3);

    // Three landings in one step give two insertions, one before all the listed lines and one
    // between them, where the neighbours 200 and 201 share a range.
    Land(t, 50, 1);
    Land(t, 200, 1);
    Land(t, 201, 1);
    EXPECT_EQ(display.Follow(t),
              (std::vector<RowChange>{
                  {Kind::Inserted, 0, 1}, {Kind::Inserted, 2, 2}, {Kind::Changed, 5, 1}}))
        << "rows numbered as after the change: 50, 100, 200, 201, 300, totals";
    EXPECT_EQ(display.writes, 3 + 3 + 1) << "the rows that were listed are not written again";
}

TEST(LiveTableTest, RowsBeyondTheTableAreEmpty) {
    Tally t = Fresh(1);
    report::LiveTable live;
    EXPECT_EQ(live.Rows(), 0) << "before it follows anything";
    live.Follow(t);
    // One plate pair has two lines, and the totals make the third row. Row 3, asked for next, is
    // thus the first one past the end.
    EXPECT_EQ(live.Rows(), 3);
    EXPECT_TRUE(live.Cells(3, '.').empty());
    EXPECT_TRUE(live.Cells(-1, '.').empty());
}

}  // namespace
