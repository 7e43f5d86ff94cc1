// Writing extended numbers: 15 significant digits rounded half up, fixed or scientific.
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "numtext_fixture.h"

namespace {

using numtext::extended;

struct WriteRow {
    std::string name;
    extended value;
    std::string text;      ///< written with a comma separator
    char separator = ',';  ///< the separator the row is written with
};

void PrintTo(const WriteRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<WriteRow> CommaRows() {
    using limits = std::numeric_limits<extended>;
    return {
        // Fixed: the exponent E of 0.d1d2... x 10^E is from -3 to 15.
        {"FourthDecimal", 0.0001L, "0,0001"},
        {"ThirdDecimal", 0.001L, "0,001"},
        {"Tenth", 0.1L, "0,1"},
        {"Half", 0.5L, "0,5"},
        {"One", 1, "1"},
        {"Ten", 10, "10"},
        {"IntegerPaddedWithZeros", 100, "100"},
        {"MixedDigits", 123.456L, "123,456"},
        {"Negative", -2.5L, "-2,5"},
        {"SmallFixed", 0.00012345L, "0,00012345"},
        {"PowerFourteen", 1e14L, "100000000000000"},
        {"FifteenDigitInteger", 123456789012345.0L, "123456789012345"},
        {"EmissionSpeed", std::sqrt(1.8e11L), "424264,068711929"},
        {"Third", 1.0L / 3, "0,333333333333333"},
        {"TwoThirds", 2.0L / 3, "0,666666666666667"},
        // Scientific outside that range, exponent without "+" or leading zeros.
        {"FifthDecimal", 0.00005L, "5E-5"},
        {"SmallScientific", 1.5e-5L, "1,5E-5"},
        {"NegativeSmallScientific", -1.5e-5L, "-1,5E-5"},
        {"SmallScientificWithDigits", 0.000012345L, "1,2345E-5"},
        {"PowerFifteen", 1e15L, "1E15"},
        {"PowerTwenty", 1e20L, "1E20"},
        {"SixteenDigitInteger", 1234567890123456.0L, "1,23456789012346E15"},
        {"LargeExponent", 1e100L, "1E100"},
        {"SmallExponent", 1e-100L, "1E-100"},
        {"Largest", LDBL_MAX, "1,18973149535723E4932"},
        {"SmallestNormal", LDBL_MIN, "3,36210314311209E-4932"},
        // A 16th digit of exactly 5 (these values are exact in binary) rounds up, not to even.
        {"ExactTieRoundsUp", 123456789012344.5L, "123456789012345"},
        {"NegativeExactTieRoundsUpInMagnitude", -123456789012344.5L, "-123456789012345"},
        {"ExactTieInFraction", 12345678901234.25L, "12345678901234,3"},
        {"ExactTieInScientific", 1234567890123445.0L, "1,23456789012345E15"},
        // Just below a tie the 16th digit is 4: no rounding on more digits first.
        {"JustBelowTieRoundsDown", std::nextafter(123456789012344.5L, 0.0L), "123456789012344"},
        // Rounding that carries into a new leading digit, and the form that follows from it.
        {"CarryToTen", 9.999999999999999L, "10"},
        {"CarryToScientific", 999999999999999.9L, "1E15"},
        {"CarryFromScientificToFixed", 0.000099999999999999999L, "0,0001"},
        {"CarryWithinFixed", 0.00099999999999999999L, "0,001"},
        // Values without digits.
        {"Zero", 0, "0"},
        {"NegativeZero", -0.0L, "0"},
        {"SmallestDenormal", limits::denorm_min(), "0"},
        {"LargestDenormal", std::nextafter(LDBL_MIN, 0.0L), "0"},
        {"NegativeDenormal", -limits::denorm_min(), "0"},
        {"Infinity", limits::infinity(), "INF"},
        {"NegativeInfinity", -limits::infinity(), "INF"},
        {"NotANumber", limits::quiet_NaN(), "NAN"},
    };
}

std::vector<WriteRow> BothSeparators() {
    return InBothSeparators(CommaRows());
}

class WriteReal : public SeparatorTest, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(WriteReal, WritesTheText) {
    const WriteRow& row = GetParam();
    numtext::SetDecimalSeparator(row.separator);
    EXPECT_EQ(numtext::RealToText(row.value), row.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteReal, ::testing::ValuesIn(BothSeparators()),
                         [](const auto& row) { return row.param.name; });

}  // namespace

TEST(SignificantToText, RoundsToTheDigitsAndDropsTrailingZeros) {
    struct Case {
        numtext::extended value;
        int digits;
        char separator;
        const char* text;
    };
    for (const Case& c : {Case{0.5L, 3, '.', "0.5"}, Case{1.0L / 3, 3, ',', "0,333"},
                          Case{2.0L / 3, 3, '.', "0.667"}, Case{1000, 3, '.', "1e+03"},
                          Case{0.0125L, 3, '.', "0.0125"}})
        EXPECT_EQ(numtext::SignificantToText(c.value, c.digits, c.separator), c.text) << c.text;
}
