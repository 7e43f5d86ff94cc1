// Reading real numbers: the grammar, the exponent digit limit, range and correct rounding.
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "numtext_fixture.h"

namespace {

using numtext::extended;

// Reads a table of texts through numtext::TextToReal and checks the exact value or the whole error
// message. CommaRows states each text once with a comma, BothSeparators doubles the rows for the
// point, and the parameterised test sets the row's separator before it reads, because that call
// takes the separator from shared state. A separate test at the end passes the separator as an
// argument and repeats readings, to show that a result kept from one reading is not given for
// another separator or another text.
struct ReadRealRow {
    std::string name;
    std::string text;  ///< written with a comma separator
    bool converts;
    extended value;        ///< when it converts
    char separator = ',';  ///< the separator the row is read with
};

void PrintTo(const ReadRealRow& row, std::ostream* os) {
    *os << row.name;
}

// The separator is left out of the braces, so it keeps its default ','; the point rows are made
// later from copies.
ReadRealRow Converts(std::string name, std::string text, extended value) {
    return {std::move(name), std::move(text), true, value};
}
// The 0 only fills the field: the test does not look at value when converts is false.
ReadRealRow Fails(std::string name, std::string text) {
    return {std::move(name), std::move(text), false, 0};
}

// 1 + 2^-64, exactly halfway between 1 and the next extended number 1 + 2^-63.
const std::string kHalfwayAboveOne =
    "1,0000000000000000000542101086242752217003726400434970855712890625";

// The exponent limit depends on the value read so far, not on the number of digits. In "1E4932"
// the values run 4, 49, 493, all below 500, so the 2 is still read. In "1E5000" the value is 500
// after three digits, the last 0 is left over, and the text fails even when the mantissa is 0. The
// two ends of the range differ: a number too large fails, while one too small converts to 0.
std::vector<ReadRealRow> CommaRows() {
    // About 3.65E-4951, so half of it is about 1.82E-4951. That is why "2E-4951" rounds up to this
    // value and "1E-4951" rounds down to 0.
    const extended denormMin = std::numeric_limits<extended>::denorm_min();
    return {
        // The shapes of a number.
        Converts("Integer", "25", 25),
        Converts("DecimalFraction", "0,08", 0.08L),
        Converts("TrailingSeparator", "5,", 5),
        Converts("LeadingSeparator", ",5", 0.5L),
        Converts("LoneSeparatorIsZero", ",", 0),
        Converts("SignedLoneSeparatorIsZero", "-,", 0),
        Converts("PlusSign", "+1,5", 1.5L),
        Converts("MinusSign", "-2,5", -2.5L),
        Converts("LeadingZeros", "000012,50", 12.5L),
        Converts("SpacesBeforeAndAfter", "   1,5   ", 1.5L),
        Converts("NegativeZero", "-0", 0),
        // The exponent.
        Converts("UpperCaseExponent", "1E5", 1e5L),
        Converts("LowerCaseExponent", "1e5", 1e5L),
        Converts("NegativeExponent", "1,5E-5", 1.5e-5L),
        Converts("PlusExponent", "2,5E+3", 2500),
        Converts("ExponentLetterAloneIsExponentZero", "1E", 1),
        Converts("ExponentSignWithoutDigitsIsExponentZero", "1E+", 1),
        Converts("ExponentMinusWithoutDigitsIsExponentZero", "7e-", 7),
        Converts("ExponentAfterLoneSeparator", ",E5", 0),
        Converts("ExponentAfterTrailingSeparator", "5,E2", 500),
        Converts("ExponentThenSpaces", "1E3  ", 1000),
        // Exponent digits are read until their value reaches 500.
        Converts("ExponentReaching500", "1E500", 1e500L),
        Converts("ExponentLeadingZerosAreRead", "1E000500", 1e500L),
        Converts("ExponentOf4932", "1E4932", 1e4932L),
        Converts("ExponentOfMinus4950IsDenormal", "1E-4950", 1e-4950L),
        Fails("DigitAfterExponentReached500", "1E5000"),
        Fails("DigitAfterNegativeExponentReached500", "1E-5000"),
        Fails("DigitAfterExponentReached500OnZero", "0E5000"),
        // 499 is below the limit, so a fourth digit is read: 1E4999 is beyond range.
        Fails("ExponentBelow500ReadsAnotherDigit", "1E4999"),
        // The extended range.
        Fails("ExponentOf4933IsBeyondRange", "1E4933"),
        Converts("LargestExtendedIn15Digits", "1,18973149535723E4932", 1.18973149535723e4932L),
        Fails("JustAboveLargestExtended", "1,18973149535724E4932"),
        Fails("NegativeBeyondRange", "-1E4933"),
        Converts("SmallestNormal", "3,3621031431120935063E-4932", LDBL_MIN),
        Converts("SmallestDenormal", "3,6451995318824746E-4951", denormMin),
        Converts("RoundsUpToSmallestDenormal", "2E-4951", denormMin),
        Converts("BelowHalfTheSmallestDenormalIsZero", "1E-4951", 0),
        Converts("FarBelowRangeIsZero", "-1E-4999", 0),
        // Correct rounding to the nearest extended number.
        Converts("TenthRoundsToNearest", "0,1", 0.1L),
        Converts("HalfwayRoundsToEven", kHalfwayAboveOne, 1),
        Converts("JustAboveHalfwayRoundsUp", kHalfwayAboveOne + "1", 1 + 0x1p-63L),
        Converts("FarDigitAboveHalfwayRoundsUp", kHalfwayAboveOne + std::string(20000, '0') + "1",
                 1 + 0x1p-63L),
        Converts("ZerosAfterHalfwayStillTie", kHalfwayAboveOne + std::string(20000, '0'), 1),
        // Long digit strings and the exponent together.
        Converts("FourThousandNineHundredThirtyTwoZeros", "1" + std::string(4932, '0'), 1e4932L),
        Fails("FourThousandNineHundredThirtyThreeZeros", "1" + std::string(4933, '0')),
        Converts("ManyIntegerDigitsWithNegativeExponent", "1" + std::string(5000, '0') + "E-4999",
                 10),
        Converts("ManyFractionZerosWithExponent", "0," + std::string(600, '0') + "1E500", 1e-101L),
        Converts("ManyFractionZerosBelowRange", "0," + std::string(6000, '0') + "1", 0),
        Converts("ManyZerosOnly", std::string(10000, '0') + "," + std::string(10000, '0'), 0),
        // Texts that are not numbers.
        Fails("Empty", ""),
        Fails("SpacesOnly", "   "),
        Fails("SignOnly", "+"),
        Fails("MinusOnly", "-"),
        Fails("ExponentWithoutMantissa", "E5"),
        Fails("SignThenExponent", "+E5"),
        Fails("TwoSeparators", "1,5,"),
        Fails("OtherSeparator", "1.5"),
        Fails("TwoSigns", "+-1"),
        Fails("SpaceAfterSign", "- 1"),
        Fails("TwoExponents", "1E5E5"),
        Fails("TwoExponentSigns", "1E+-5"),
        Fails("SpaceBeforeExponent", "1 E5"),
        Fails("SpaceInsideDigits", "1 5"),
        Fails("TabBefore", "\t1"),
        Fails("TabAfter", "1\t"),
        Fails("Word", "ten"),
        Fails("Infinity", "INF"),
        Fails("NotANumber", "NAN"),
        Fails("Hexadecimal", "0x10"),
        Fails("TrailingLetter", "1,5x"),
    };
}

std::vector<ReadRealRow> BothSeparators() {
    // The exchange works both ways, so rows about the wrong separator keep their sense: "1.5" read
    // with a comma becomes "1,5" read with a point, and both must fail.
    return InBothSeparators(CommaRows());
}

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring in beside SeparatorTest.
class ReadReal : public SeparatorTest, public ::testing::WithParamInterface<ReadRealRow> {};

TEST_P(ReadReal, ConvertsOrFailsWithTheTextInTheMessage) {
    const ReadRealRow& row = GetParam();
    // Must come before the reading: TextToReal is called below without a separator and uses the
    // one set here.
    numtext::SetDecimalSeparator(row.separator);
    if (row.converts) {
        // No converting row expects -1, so a call that throws also fails the comparison.
        extended value = -1;
        EXPECT_NO_THROW(value = numtext::TextToReal(row.text));
        // Exact equality, with no tolerance, since the rounding rows differ from their neighbours
        // by the last bit, 2^-63 next to 1. It cannot tell -0 from 0, which compare equal; the
        // sign of zero is checked in the last test with signbit.
        EXPECT_EQ(value, row.value);
    } else {
        // Also covers numbers beyond the range: they get the same message as texts that break the
        // grammar.
        EXPECT_EQ(ConvertErrorMessage([&] { numtext::TextToReal(row.text); }),
                  "'" + row.text + "' is not a valid floating point value");
    }
}

// The names must be unique within the suite; the "_Comma" and "_Point" endings keep the two copies
// of a row apart.
INSTANTIATE_TEST_SUITE_P(Rows, ReadReal, ::testing::ValuesIn(BothSeparators()),
                         [](const auto& row) { return row.param.name; });

}  // namespace

TEST(TextToReal, ATextReadAgainGivesItsValueForItsSeparatorOnly) {
    // Read twice with each separator, and between them enough other texts to reuse every
    // kept one: the second reading is the first's, and a text refused is refused again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(numtext::TextToReal("1,5", ','), 1.5L);
        // The same characters were just converted with a comma, so a kept result looked up by the
        // text alone would wrongly be returned here instead of the error.
        EXPECT_THROW(numtext::TextToReal("1,5", '.'), core::ConvertError);
        EXPECT_EQ(numtext::TextToReal("1.5", '.'), 1.5L);
        EXPECT_THROW(numtext::TextToReal("1.5", ','), core::ConvertError);
        EXPECT_EQ(numtext::TextToReal("-0", '.'), 0.0L);
        // -0.0 equals 0.0, so the comparison above would pass with the sign lost. Reading "0"
        // right after "-0" shows that the two texts do not share one result.
        EXPECT_TRUE(std::signbit(numtext::TextToReal("-0", '.')));
        EXPECT_FALSE(std::signbit(numtext::TextToReal("0", '.')));
        // These 300 different texts, "0.25" to "299.25", push out what was kept before the second
        // round. A quarter is exact in binary, so the expected sums carry no rounding.
        for (int k = 0; k < 300; ++k)
            EXPECT_EQ(numtext::TextToReal(std::to_string(k) + ".25", '.'), k + 0.25L);
    }
    // A text longer than those kept reads as well, every time.
    const std::string digits = "0." + std::string(60, '3');
    // The text has 62 characters, "0." and sixty digits.
    EXPECT_EQ(numtext::TextToReal(digits, '.'), numtext::TextToReal(digits, '.'));
    // Writing gives 15 significant digits, so sixty threes come back as fifteen.
    EXPECT_EQ(numtext::RealToText(numtext::TextToReal(digits, '.'), '.'), "0.333333333333333");
}
