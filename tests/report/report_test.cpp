// The results as text, from a small tally made by hand.
#include <gtest/gtest.h>

#include <string>

#include "numtext/numtext.h"
#include "report/report.h"
#include "support/separator.h"

namespace {

using engine::LineCount;
using engine::Tally;

/// N = 2: lines 0 ... 3; two electrons on collector 0 (one within the ring), one on
/// deflector 1, one on a line of a larger N, one stopped.
Tally SmallTally() {
    Tally t;
    t.plates = 2;
    // The third number is the sum of the final energies, not their mean: 3.0 over 2 electrons is
    // printed as 1.5.
    t.lines[0] = LineCount{2, 1, 3.0L};
    t.lines[3] = LineCount{1, 1, 0.25L};
    t.other = LineCount{1, 0, 7};
    // This is 2 + 1 + 1 on plates and 1 stopped. The table's shares are of this number, so 2 of 5
    // gives 40,0 %.
    t.emitted = 5;
    t.stopped = 1;
    return t;
}

using ReportTest = SeparatorTest;

TEST_F(ReportTest, CsvHasEveryLineInOrderWithAPointWhateverTheLocale) {
    // A CSV that followed this setting would write 1,5 and split the mean into two cells.
    numtext::SetDecimalSeparator(',');
    EXPECT_EQ(report::Csv(SmallTally()),
              "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev\n"
              "0,collector,0,0,2,1,1.5\n"
              "1,deflector,0,1.5707963267949,0,0,\n"
              "2,collector,1,3.14159265358979,0,0,\n"
              "3,deflector,1,4.71238898038469,1,1,0.25\n");
}

TEST_F(ReportTest, TableHasLinesOtherAndTotals) {
    const report::Table table = report::ResultsTable(SmallTally(), ',');
    ASSERT_EQ(table.size(), 1u + 4 + 1 + 1);
    EXPECT_EQ(table[0][0], "line");
    EXPECT_EQ(table[1],
              (std::vector<std::string>{"0", "collector", "0", "0", "2", "40,0 %", "1", "1,5000"}));
    // Degrees here, radians in the CSV: 90 for 1.5707963267949. A line without electrons has a
    // share but no mean, as there is nothing to divide by.
    EXPECT_EQ(table[2],
              (std::vector<std::string>{"1", "deflector", "0", "90", "0", "0,0 %", "0", ""}));
    EXPECT_EQ(table[5],
              (std::vector<std::string>{"", "other", "", "", "1", "20,0 %", "0", "7,0000"}));
    // 4 on plates of 5 emitted; mean (3 + 0.25 + 7) / 4.
    EXPECT_EQ(table[6],
              (std::vector<std::string>{"", "total", "", "", "4", "80,0 %", "2", "2,5625"}));
    EXPECT_EQ(report::Summary(SmallTally()), "5 emitted, 4 on plates, 1 stopped by STOP");
}

TEST_F(ReportTest, EmptyTallyHasOnlyTheTotals) {
    // No plates give no line rows, and a zero count of others gives no row either.
    const report::Table table = report::ResultsTable(Tally{}, '.');
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], (std::vector<std::string>{"", "total", "", "", "0", "", "0", ""}));
    EXPECT_EQ(report::Csv(Tally{}),
              "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev\n");
}

TEST_F(ReportTest, HugePlateCountsListOnlyTheLinesThatCaughtElectrons) {
    Tally t;
    t.plates = 2000000000;
    // An odd line is a deflector, and its number is the line halved and rounded down: 12345 / 2
    // gives 6172.
    t.lines[12345] = LineCount{1, 0, 1};
    const auto rows = report::LineRows(t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, 12345);
    EXPECT_FALSE(rows[0].collector);
    EXPECT_EQ(rows[0].number, 6172);
}

TEST_F(ReportTest, AlignedAndTabSeparatedText) {
    const report::Table table = {{"a", "kind", "(°)"}, {"10", "x", "1"}};
    EXPECT_EQ(report::TabSeparated(table), "a\tkind\t(°)\n10\tx\t1\n");
    // The ° is two bytes in UTF-8; a width counted in bytes would put one space too many before
    // the 1.
    EXPECT_EQ(report::Aligned(table), " a  kind  (°)\n10  x       1\n") << "° is one character";
}

}  // namespace
