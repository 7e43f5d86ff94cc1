// The error box's text: a full stop is appended unless the last character's code is at
// most 46, the code of the full stop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/guard.h"

namespace {

struct ErrorBoxRow {
    const char* name;
    std::string message;
    std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing row is reported by its
// name instead of as a dump of the struct's bytes.
void PrintTo(const ErrorBoxRow& row, std::ostream* os) {
    *os << row.name;
}

// The rows sit on both sides of the limit: a hyphen is 45 and stays bare, while a slash is 47 and
// gets the stop. The last byte of the accented word is 0xa9, which is 169 unsigned but negative as
// a signed char, so that row fails if the comparison is signed.
const ErrorBoxRow kRows[] = {
    {"Empty", "", ""},
    {"Letter", "Floating point division by zero", "Floating point division by zero."},
    {"ConversionMessage", "'0,08' is not a valid floating point value",
     "'0,08' is not a valid floating point value."},
    {"FullStop", "Done.", "Done."},
    {"Space", "Done ", "Done "},
    {"ExclamationMark", "Done!", "Done!"},
    {"Hyphen", "Done-", "Done-"},
    {"Comma", "Done,", "Done,"},
    {"Newline", "Done\n", "Done\n"},
    {"Slash", "Done/", "Done/."},
    {"Digit", "Code 7", "Code 7."},
    {"QuestionMark", "Done?", "Done?."},
    {"Apostrophe", "'x'", "'x'"},
    {"ByteAbove127", "caf\xc3\xa9", "caf\xc3\xa9."},
};

class ErrorBox : public ::testing::TestWithParam<ErrorBoxRow> {};

TEST_P(ErrorBox, AppendsAFullStopAfterCodesAbove46) {
    EXPECT_EQ(platform::ErrorBoxText(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, ErrorBox, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
