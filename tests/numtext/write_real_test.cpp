// Writing extended numbers: 15 significant digits rounded half up, fixed or scientific.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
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

namespace {

/// Values where the quick path's range and its digit count change: powers of ten and their
/// neighbours, the ends of the range it covers, digits that carry, and a spread of others.
std::vector<extended> HardValues() {
    std::vector<extended> values = {0.5L,
                                    1,
                                    2.5L,
                                    3.14159265358979323846L,
                                    1e-13L,
                                    1e-12L,
                                    1e-11L,
                                    9.999999999999999e15L,
                                    1e16L,
                                    1e17L,
                                    1e20L,
                                    0.1234567890123455L,
                                    0.1234567890123445L,
                                    9.9999999999999995L,
                                    99999999999999.95L,
                                    LDBL_MIN,
                                    std::numeric_limits<extended>::max()};
    for (int e = -16; e <= 20; ++e) {
        const extended p = std::pow(10.0L, static_cast<extended>(e));
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0L));
        values.push_back(std::nextafter(p, 1e30L));
        values.push_back(p * 0.999999999999999949L);
        values.push_back(p * 1.000000000000000051L);
    }
    // Every binary exponent the quick path may meet, with significands from a fixed sequence.
    std::uint64_t bits = 0x9e3779b97f4a7c15ULL;
    for (int e = -60; e <= 64; ++e)
        for (int k = 0; k < 200; ++k) {
            bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
            const extended fraction = 0.5L + static_cast<extended>(bits >> 11) * 0x1p-54L;
            values.push_back(std::ldexp(fraction, e));
        }
    return values;
}

}  // namespace

TEST(RealToText, WritesWhatExactPrintingWrites) {
    for (const extended v : HardValues())
        for (const extended value : {v, -v})
            for (const char separator : {'.', ','}) {
                const std::string expected = numtext::RealToTextByPrinting(value, separator);
                // Twice: the second comes from the memo of the texts written last.
                EXPECT_EQ(numtext::RealToText(value, separator), expected);
                EXPECT_EQ(numtext::RealToText(value, separator), expected);
            }
}

TEST(RealToText, LeavesTheCallersFloatingPointStateAsItWas) {
    // Conversions that raise flags inside (an overflowing text, inexact digits) under each
    // rounding mode, with a flag the caller raised before: the texts are those written at
    // rounding to nearest, the mode stays, the caller's flag stays and no other appears.
    const std::string nearest = numtext::RealToText(1.0L / 3, '.');
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
        SCOPED_TRACE(mode);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::fesetround(mode);
        std::feraiseexcept(FE_DIVBYZERO);
        volatile extended third = 1.0L / 3;  // raises inexact: cleared below, before the checks
        std::feclearexcept(FE_INEXACT);
        EXPECT_EQ(numtext::RealToTextByPrinting(third, '.'), nearest);
        EXPECT_EQ(numtext::RealToText(7.0L / 9 + third * 0, '.'),
                  numtext::RealToTextByPrinting(7.0L / 9, '.'));
        EXPECT_EQ(numtext::SignificantToText(third, 3, '.'), "0.333");
        EXPECT_EQ(numtext::FixedToText(third, 2, '.'), "0.33");
        EXPECT_THROW(numtext::TextToReal("1e99999", '.'), core::ConvertError);
        EXPECT_EQ(numtext::TextToReal("0.1", '.'), 0.1L);
        EXPECT_EQ(std::fegetround(), mode);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_DIVBYZERO);
        std::fesetround(FE_TONEAREST);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}
