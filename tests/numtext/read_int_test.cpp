// Reading 32-bit integers: decimal with a sign, or hexadecimal without one.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "numtext_fixture.h"

namespace {

// Runs numtext::TextToInt over a table of texts, one parameterised test for each row, named after
// the row. A row holds either the integer expected or an empty optional, and the test body
// branches on that: it compares the value, or it compares the whole message of the
// core::ConvertError raised.
struct ReadIntRow {
    const char* name;
    std::string text;
    std::optional<std::int32_t> value;  ///< empty when the text fails
};

void PrintTo(const ReadIntRow& row, std::ostream* os) {
    *os << row.name;
}

// Default-constructed, so it holds no value; a row that carries it takes the failure branch of the
// test.
const std::optional<std::int32_t> kFails;

// Leading zeros are free in decimal but count in hexadecimal, where eight digits are the limit:
// "$00000001" is 1, while "$000000001" fails although its value would fit. The smallest value is
// spelled -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus is
// applied.
const ReadIntRow kRows[] = {
    // Decimal.
    {"Zero", "0", 0},
    {"Count", "10", 10},
    {"PlusSign", "+42", 42},
    {"MinusSign", "-42", -42},
    {"MinusZero", "-0", 0},
    {"LeadingSpaces", "   100", 100},
    {"LeadingZeros", "0000000000000000000012", 12},
    {"Largest", "2147483647", 2147483647},
    {"Smallest", "-2147483648", -2147483647 - 1},
    {"LargestWithLeadingZeros", "+0002147483647", 2147483647},
    {"OneAboveLargest", "2147483648", kFails},
    {"OneBelowSmallest", "-2147483649", kFails},
    {"FarBeyondRange", "99999999999999999999999999", kFails},
    {"TrailingSpace", "10 ", kFails},
    {"TabBefore", "\t10", kFails},
    {"SpaceAfterSign", "- 5", kFails},
    {"SignAfterDigits", "5-", kFails},
    {"TwoSigns", "--5", kFails},
    {"Fraction", "10.5", kFails},
    {"CommaFraction", "10,5", kFails},
    {"Exponent", "1E3", kFails},
    {"Word", "ten", kFails},
    {"Empty", "", kFails},
    {"SpacesOnly", "  ", kFails},
    {"SignOnly", "+", kFails},
    {"MinusOnly", "-", kFails},
    // Hexadecimal, as a 32-bit pattern.
    {"Dollar", "$10", 16},
    {"LowerX", "x1f", 31},
    {"UpperX", "X1F", 31},
    {"ZeroLowerX", "0x1F", 31},
    {"ZeroUpperX", "0X1f", 31},
    {"HexZero", "0x0", 0},
    {"HexLeadingSpaces", "  $FF", 255},
    {"AllBitsSetIsMinusOne", "$FFFFFFFF", -1},
    {"LargestPattern", "$7FFFFFFF", 2147483647},
    {"SignBitPattern", "$80000000", -2147483647 - 1},
    {"EightDigits", "$00000001", 1},
    {"NineDigits", "$123456789", kFails},
    {"NineDigitsWithLeadingZero", "$000000001", kFails},
    {"PrefixWithoutDigits", "$", kFails},
    {"ZeroXWithoutDigits", "0x", kFails},
    {"XWithoutDigits", "x", kFails},
    {"NotAHexDigit", "$1G", kFails},
    {"HexTrailingSpace", "$10 ", kFails},
    {"MinusBeforeHex", "-$10", kFails},
    {"PlusBeforeHex", "+$10", kFails},
    {"MinusBeforeZeroX", "-0x10", kFails},
    {"TwoZerosBeforeX", "00x1", kFails},
    {"SpaceAfterPrefix", "$ 1", kFails},
};

class ReadInt : public ::testing::TestWithParam<ReadIntRow> {};

TEST_P(ReadInt, ConvertsOrFailsWithTheTextInTheMessage) {
    const ReadIntRow& row = GetParam();
    if (row.value) {
        // No row expects 12345, so a call that throws leaves a value that fails the comparison
        // too.
        std::int32_t value = 12345;
        EXPECT_NO_THROW(value = numtext::TextToInt(row.text));
        EXPECT_EQ(value, *row.value);
    } else {
        // A text wrongly accepted yields "" here, which differs from the expected message. The
        // text is quoted unchanged, spaces included.
        EXPECT_EQ(ConvertErrorMessage([&] { numtext::TextToInt(row.text); }),
                  "'" + row.text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadInt, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
