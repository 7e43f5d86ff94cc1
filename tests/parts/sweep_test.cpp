// The sweep's value grammar and its cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/params.h"
#include "parts/sweep.h"
#include "support/raised.h"

namespace {

using Values = std::vector<std::string>;

// The values come out in the writer's form and not as typed: $A becomes 10, 1e-3 becomes 0.001. A
// range includes both ends, so 0:20:5 steps by 20 / 4 = 5. It may also run downwards, and a count
// of 1 gives a single value. Thirds are rounded to 15 digits.
TEST(Sweep, ReadsRangesAndListsAsTheParameterFileWritesNumbers) {
    const struct {
        const char* text;
        Values values;
    } cases[] = {
        {"deflection_voltage_v=0:20:5", {"0", "5", "10", "15", "20"}},
        {"deflection_voltage_v=1,2.5,1e-3,-0.5", {"1", "2.5", "0.001", "-0.5"}},
        {"sensitivity_rad=0.1:0:3", {"0.1", "0.05", "0"}},
        {"time_step_ns=0.08:0.08:1", {"0.08"}},
        {"time_step_ns=0:1:4", {"0", "0.333333333333333", "0.666666666666667", "1"}},
        {"plate_pairs=2:10:5", {"2", "4", "6", "8", "10"}},
        {"electrons=$A,20", {"10", "20"}},
        {"emission_energy_ev=5E-1", {"0.5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const parts::SweepAxis axis = parts::ReadSweep(c.text);
        EXPECT_EQ(axis.values, c.values);
        // The axis names its parameter twice, by key and by row, and the two must agree because
        // cases are filled in by row.
        EXPECT_EQ(params::kRows[axis.row].key, axis.key);
    }
}

// Besides bad syntax, the sweep refuses values that the parameter cannot take. The range 1:10:3
// gives 1, 5.5 and 10, which is no use for a whole-number key, and 1e5000 is too large even for an
// 80-bit floating point number.
TEST(Sweep, RefusesWhatIsNotASweep) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"deflection_voltage_v", "no \"=\""},
        {"bogus=1", "\"bogus\" is not a parameter file's key"},
        {"deflection_voltage_v=1:2:0", "the count \"0\" is not a whole number from 1 to 100000"},
        {"deflection_voltage_v=1:2:x", "the count \"x\""},
        {"deflection_voltage_v=1:2", "FROM:TO:COUNT takes three numbers"},
        {"deflection_voltage_v=x", "'x' is not a valid floating point value"},
        {"deflection_voltage_v=1,,2", "'' is not a valid floating point value"},
        {"plate_pairs=1:10:3", "5.5 is not a whole number, and plate_pairs takes whole numbers"},
        {"electrons=1.5", "'1.5' is not a valid integer value"},
        {"emission_energy_ev=1e5000", "is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message =
            RaisedMessage<parts::SweepError>([&] { parts::ReadSweep(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Sweep, TwoKeysMakeEveryPairTheSecondFastest) {
    // The step limit of 100 is not a swept key, so it must reach each case from the base.
    const parts::Setup base{params::DefaultTexts('.'), 100};
    const auto cases = parts::SweepCases(base, {parts::ReadSweep("plate_pairs=4,10"),
                                                parts::ReadSweep("deflection_voltage_v=1,2,3")});
    // An assertion that ends the test, as the lines below index into the list.
    ASSERT_EQ(cases.size(), 6u);
    // With two values of the first key and three of the second, the pair (i, j) stands at 3 * i +
    // j. Index 1 is therefore plates 4 with voltage 2, and index 3 is plates 10 with voltage 1.
    EXPECT_EQ(cases[1].values, (Values{"4", "2"}));
    EXPECT_EQ(cases[3].values, (Values{"10", "1"}));
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("plate_pairs")], "10");
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("deflection_voltage_v")], "1");
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("electrons")], "100") << "the rest is the base";
    EXPECT_EQ(cases[3].setup.maxSteps, 100);
    // Each key is fine by itself, so the repetition can only be noticed when the axes are
    // combined.
    const std::string twice = RaisedMessage<parts::SweepError>([&] {
        parts::SweepCases(base, {parts::ReadSweep("electrons=1"), parts::ReadSweep("electrons=2")});
    });
    EXPECT_EQ(twice, "--sweep electrons is given twice");
}

}  // namespace
