// The decimal separator from the user's locale as the environment names it.
#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "numtext_fixture.h"

namespace {

// Checks that numtext takes its decimal separator from the locale named by LC_ALL, LC_NUMERIC or
// LANG, and that neither this nor a conversion depends on or changes the global C locale. Each
// table row sets the three variables for the length of one test, starts from the wrong separator,
// reads the locale and compares. Tests that need the German locale are skipped where it is not
// installed.
constexpr const char* kGerman = "de_DE.UTF-8";  // a locale with a decimal comma

// Tries to create a locale object of its own, so the global locale stays as it is; null means that
// the name cannot be loaded.
bool LocaleInstalled(const char* name) {
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
}

/// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the object; string
    // literals do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the setenv that follows may invalidate what getenv
        // returned. old_ stays empty when the variable was unset, which differs from a variable
        // set to "".
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

struct LocaleRow {
    const char* name;
    const char* lcAll;  ///< nullptr: unset
    const char* lcNumeric;
    const char* lang;
    char separator;
};

void PrintTo(const LocaleRow& row, std::ostream* os) {
    *os << row.name;
}

// The first variable that is set and not empty decides, in the order LC_ALL, LC_NUMERIC, LANG. If
// its locale is unknown, the result is a point, and the next variable is not tried.
const LocaleRow kRows[] = {
    {"NothingSetIsPoint", nullptr, nullptr, nullptr, '.'},
    {"CLocaleIsPoint", "C", nullptr, nullptr, '.'},
    {"CUtf8IsPoint", "C.UTF-8", nullptr, nullptr, '.'},
    {"UnknownLocaleIsPoint", "xx_NOWHERE.garbage", nullptr, nullptr, '.'},
    {"LangAlone", nullptr, nullptr, kGerman, ','},
    {"NumericBeforeLang", nullptr, kGerman, "C", ','},
    {"AllBeforeNumeric", "C", kGerman, kGerman, '.'},
    {"AllBeforeLang", kGerman, nullptr, "C", ','},
    {"EmptyAllIsIgnored", "", kGerman, nullptr, ','},
    {"UnknownNumericDoesNotFallBackToLang", nullptr, "xx_NOWHERE", kGerman, '.'},
};

bool NeedsGerman(const LocaleRow& row) {
    for (const char* value : {row.lcAll, row.lcNumeric, row.lang}) {
        // Null stands for an unset variable and must be tested first, as a std::string cannot be
        // built from it.
        if (value && std::string(value) == kGerman) return true;
    }
    return false;
}

class SeparatorFromLocale : public SeparatorTest,
                            public ::testing::WithParamInterface<LocaleRow> {};

TEST_P(SeparatorFromLocale, ReadsTheFirstCharacterOfTheNamedLocale) {
    const LocaleRow& row = GetParam();
    if (NeedsGerman(row) && !LocaleInstalled(kGerman)) {
        GTEST_SKIP() << kGerman << " is not installed (generate it, or point LOCPATH at one)";
    }
    ScopedEnv all("LC_ALL", row.lcAll);
    ScopedEnv numeric("LC_NUMERIC", row.lcNumeric);
    ScopedEnv lang("LANG", row.lang);
    // Starting from the opposite separator makes a reading that changes nothing fail.
    numtext::SetDecimalSeparator(row.separator == '.' ? ',' : '.');  // the other one
    // With a null name setlocale only queries. The result is copied because a later call may
    // overwrite it.
    const std::string globalBefore = std::setlocale(LC_ALL, nullptr);

    numtext::ReadDecimalSeparatorFromLocale();

    EXPECT_EQ(numtext::DecimalSeparator(), row.separator);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), globalBefore) << "the global locale changed";
}

INSTANTIATE_TEST_SUITE_P(Rows, SeparatorFromLocale, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// The toolkit of the windows sets the global locale to the user's; conversions must neither
// read nor write the global locale's separator.
TEST_F(SeparatorTest, ConversionsIgnoreTheGlobalLocale) {
    if (!LocaleInstalled(kGerman)) GTEST_SKIP() << kGerman << " is not installed";
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // If this fails, the test ends with the global locale unchanged, so there is nothing to
    // restore.
    ASSERT_NE(std::setlocale(LC_ALL, kGerman), nullptr);
    numtext::SetDecimalSeparator('.');
    const numtext::extended read = numtext::TextToReal("0.5");
    const std::string written = numtext::RealToText(2.5L);
    // Must fail although the global locale now has a decimal comma: the separator set above is the
    // point.
    const std::string message = ConvertErrorMessage([] { numtext::TextToReal("0,5"); });
    // Put back before the checks, so that they and later tests run under the old locale.
    std::setlocale(LC_ALL, before.c_str());

    EXPECT_EQ(read, 0.5L);
    EXPECT_EQ(written, "2.5");
    EXPECT_NE(message, "");
}

// Run once more by ctest with LC_ALL naming a comma locale.
TEST(DecimalSeparatorAtStart, FollowsTheEnvironment) {
    const char atStart = numtext::DecimalSeparator();  // before anything here changes it
    const char* all = std::getenv("LC_ALL");
    if (all && std::string(all) == kGerman) {
        if (!LocaleInstalled(kGerman)) GTEST_SKIP() << kGerman << " is not installed";
        EXPECT_EQ(atStart, ',');
    } else {
        numtext::ReadDecimalSeparatorFromLocale();
        EXPECT_EQ(atStart, numtext::DecimalSeparator());
        // This test has no fixture to restore the separator, so it puts back the one it found.
        numtext::SetDecimalSeparator(atStart);
    }
}

}  // namespace
