// The sweep's value grammar and its cases; a case whose worker failed, in the summary, the
// sweep part and the merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/lines.h"
#include "params/params.h"
#include "runs/workers.h"
#include "studies/sweep.h"
#include "support/raised.h"

namespace {

using Values = std::vector<std::string>;

// An axis keeps its values as texts already brought to the parameter file's form, so the
// comparison is of strings. FROM:TO:COUNT takes both ends in: 0:20:5 steps by 20 / (5 - 1) = 5 and
// ends on 20 itself.
TEST(Sweep, ReadsRangesAndListsAsTheParameterFileWritesNumbers) {
    // The edge cases: a range may run downwards (0.1:0:3), a count of 1 gives the one value,
    // thirds are cut to 15 digits, and other spellings of a number are rewritten, so 1e-3 becomes
    // 0.001 and $A becomes 10.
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
        // The row has to lead back to the key, because the row is what picks the text of a setup
        // that a value replaces.
        EXPECT_EQ(params::kRows[axis.row].key, axis.key);
    }
}

// Errors in the grammar, in a number and in the key's type all come out as SweepError. An empty
// item of a list is refused and not skipped, and a range is checked by its computed values:
// plate_pairs=1:10:3 steps by 4.5 and fails on its middle value, 5.5, though both ends are whole.
TEST(Sweep, RefusesWhatIsNotASweep) {
    const struct {
        const char* text;
        // A piece of the expected message, looked for anywhere in it, so that the wording around
        // it may change.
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

// The first axis is the outer loop, so with 2 and 3 values the case of the pair (a, b) is number
// 3a + b: case 1 is (0, 1), which is 4 and 2, and case 3 is (1, 0), which is 10 and 1. Results are
// matched to cases by this number, so the order must not change.
TEST(Sweep, TwoKeysMakeEveryPairTheSecondFastest) {
    const parts::Setup base{params::DefaultTexts('.'), 100};
    const auto cases = parts::SweepCases(base, {parts::ReadSweep("plate_pairs=4,10"),
                                                parts::ReadSweep("deflection_voltage_v=1,2,3")});
    ASSERT_EQ(cases.size(), 6u);
    EXPECT_EQ(cases[1].values, (Values{"4", "2"}));
    EXPECT_EQ(cases[3].values, (Values{"10", "1"}));
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("plate_pairs")], "10");
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("deflection_voltage_v")], "1");
    EXPECT_EQ(cases[3].setup.texts[params::RowOfKey("electrons")], "100") << "the rest is the base";
    EXPECT_EQ(cases[3].setup.maxSteps, 100);
    // Either axis is valid by itself, so the repeated key can come to light only in SweepCases,
    // where the axes meet.
    const std::string twice = RaisedMessage<parts::SweepError>([&] {
        parts::SweepCases(base, {parts::ReadSweep("electrons=1"), parts::ReadSweep("electrons=2")});
    });
    EXPECT_EQ(twice, "--sweep electrons is given twice");
}

// An integrator is no parameter text: its axis has kIntegratorAxis in place of a parameter's row,
// and its value goes to the setup's integrator field and leaves the texts alone.
TEST(Sweep, TheIntegratorIsSweptByItsNames) {
    const parts::SweepAxis axis = parts::ReadSweep("integrator=model,leapfrog,rk4");
    EXPECT_EQ(axis.key, "integrator");
    EXPECT_EQ(axis.row, parts::kIntegratorAxis);
    EXPECT_EQ(axis.values, (Values{"model", "leapfrog", "rk4"}));
    EXPECT_EQ(parts::AxisLabel(axis), "integrator");
    const parts::Setup base{params::DefaultTexts('.'), 100};
    const auto cases = parts::SweepCases(
        base, {parts::ReadSweep("electrons=3,4"), parts::ReadSweep("integrator=rk4,model")});
    ASSERT_EQ(cases.size(), 4u);
    // The integrator is the second axis here and so changes fastest: cases 0 and 1 share 3
    // electrons, and case 2 begins again with rk4 at 4 electrons.
    const struct {
        std::size_t c;
        engine::Integrator integrator;
        const char* electrons;
    } expected[] = {{0, engine::Integrator::Rk4, "3"},
                    {1, engine::Integrator::Model, "3"},
                    {2, engine::Integrator::Rk4, "4"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.c);
        EXPECT_EQ(cases[e.c].setup.integrator, e.integrator);
        EXPECT_EQ(cases[e.c].setup.texts[params::RowOfKey("electrons")], e.electrons);
        // The parameters are the base's but for the swept one.
        parts::Setup other = cases[e.c].setup;
        // Putting the two swept fields back to the base's values (100 is the default electron
        // count) must give the base again, which shows that no other field was touched.
        other.texts[params::RowOfKey("electrons")] = "100";
        other.integrator = base.integrator;
        EXPECT_EQ(other, base);
    }
    // Names are matched whole and by case. There are no ranges of names, so "model:rk4:2" is taken
    // as one unknown name, and an empty list counts as one empty name.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"integrator=euler",
         "--sweep integrator: \"euler\" is not an integrator: model, leapfrog, rk4"},
        {"integrator=model,,rk4", "\"\" is not an integrator: model, leapfrog, rk4"},
        {"integrator=", "\"\" is not an integrator"},
        {"integrator=Model", "\"Model\" is not an integrator"},
        {"integrator=model:rk4:2", "\"model:rk4:2\" is not an integrator"},
        {"integrator=1", "\"1\" is not an integrator"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        const std::string message =
            RaisedMessage<parts::SweepError>([&] { parts::ReadSweep(r.text); });
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
    }
    const std::string twice = RaisedMessage<parts::SweepError>([&] {
        parts::SweepCases(
            base, {parts::ReadSweep("integrator=rk4"), parts::ReadSweep("integrator=model")});
    });
    EXPECT_EQ(twice, "--sweep integrator is given twice");
}

// The column depends on two things, the base's integrator and the axes. A base of Rk4 under an
// integrator sweep gets no extra column, since the axis already names the integrator of every row.
TEST(Sweep, TheTablesNameAnIntegratorThatIsNotSwept) {
    // The last column names the integrator where it is not the model's and not an axis.
    const struct {
        const char* name;
        engine::Integrator base;
        const char* sweep;
        bool column;
    } cases[] = {
        {"the model's", engine::Integrator::Model, "electrons=1,2", false},
        {"another", engine::Integrator::Leapfrog, "electrons=1,2", true},
        {"swept", engine::Integrator::Model, "integrator=model,rk4", false},
        {"swept from another", engine::Integrator::Rk4, "integrator=model,rk4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts::Setup base{params::DefaultTexts('.'), 100};
        base.integrator = c.base;
        const std::vector<parts::SweepAxis> axes{parts::ReadSweep(c.sweep)};
        const auto sweepCases = parts::SweepCases(base, axes);
        std::vector<parts::CaseResult> results(sweepCases.size());
        for (parts::CaseResult& r : results) {
            r.ran = true;
            r.run.tally.emitted = 1;
            r.run.tally.plates = 2;
            r.run.tally.lines[1].electrons = 1;
        }
        const auto table = parts::CaseTable(axes, sweepCases, results);
        EXPECT_EQ(table[0].back() == "integrator", c.column);
        EXPECT_EQ(table[0].front(), axes[0].key);
        if (c.column) {
            EXPECT_EQ(table[1].back(), "leapfrog");
        }
        const std::string csv = parts::LongCsv(axes, sweepCases, results);
        const std::string header = csv.substr(0, csv.find('\n'));
        // ",integrator" is 11 characters long. The size is tested first because size() - 11 is
        // unsigned: for a shorter header it would wrap round and substr would throw.
        EXPECT_EQ(header.size() > 11 && header.substr(header.size() - 11) == ",integrator",
                  c.column)
            << header;
        if (c.column) {
            EXPECT_NE(csv.find(",leapfrog\n"), std::string::npos) << csv;
        }
        // rfind from position 0 asks whether the sweep begins with "integrator". The swept value
        // then opens the row, so rk4 is looked for straight after a line break.
        if (std::string(c.sweep).rfind("integrator", 0) == 0) {
            EXPECT_NE(csv.find("\nrk4,1,deflector,"), std::string::npos) << csv;
        }
    }
}

}  // namespace

namespace {

/// A sweep part of three cases: one run, one refused, one whose worker died.
parts::SweepPart ThreeCases() {
    parts::SweepPart part;
    part.program = "test";
    part.base = {params::DefaultTexts('.'), 100};
    // Two electrons in the base make each case's total 2, which the total, block and tally of the
    // case that ran have to match.
    part.base.texts[params::RowOfKey("electrons")] = "2";
    part.axes = {parts::ReadSweep("deflection_voltage_v=1,-1,3")};
    const auto cases = parts::SweepCases(part.base, part.axes);
    part.totalCases = 3;
    // A block is the first case and the number of cases; this one covers the whole sweep, with one
    // result for each case.
    part.block = {0, 3};
    part.results.resize(3);
    parts::TaskResult ran;
    ran.part.program = "test";
    ran.part.setup = cases[0].setup;
    ran.part.total = 2;
    ran.part.block = {0, 2};
    ran.part.tally.emitted = 2;
    ran.part.tally.notLanded = 2;
    ran.part.tally.plates = 10;  // the setup's plate pairs
    ran.part.frame = {540, 359, 2000};
    // The mask has the same width and height as the frame above.
    ran.part.pixels = parts::PixelMask(540, 359);
    part.results[0] = parts::CaseOf(ran);
    // A refusal goes into error, and its text puts the second argument first:
    // "deflection_voltage_v = -1: refused".
    part.results[1].error = core::Failure::OfSystem("refused", "deflection_voltage_v = -1");
    // The task has an empty part and a failure; CaseOf turns that into a case that did not run,
    // with the failure kept apart from error.
    part.results[2] =
        parts::CaseOf({{}, core::Failure::OfWorker("was killed by signal 9 (Killed)"), 0});
    return part;
}

TEST(SweepPart, AWorkersFailureIsAFailureNotAnError) {
    const parts::SweepPart part = ThreeCases();
    const parts::CaseResult& failed = part.results[2];
    EXPECT_FALSE(failed.ran);
    EXPECT_TRUE(failed.error.empty());
    EXPECT_EQ(failed.failure.Text(), "the worker was killed by signal 9 (Killed)");

    // The summary marks it; a refused case keeps its reason as the error.
    const parts::Sweep sweep{part.axes, parts::SweepCases(part.base, part.axes), part.results};
    const auto table = parts::CaseTable(sweep.axes, sweep.cases, sweep.results);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[3].back(), "failed: the worker was killed by signal 9 (Killed)");
    EXPECT_EQ(table[2].back(), "deflection_voltage_v = -1: refused");
    EXPECT_EQ(table[1].back(), "");

    // The part file carries it as what it is, and the merge keeps it.
    const std::string text = parts::WriteSweepPart(part);
    // The line breaks at both ends make this match a whole line, so nothing may follow the reason.
    EXPECT_NE(text.find("\ncase 2 failed the worker was killed by signal 9 (Killed)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\ncase 1 not_run deflection_voltage_v = -1: refused\n"),
              std::string::npos);
    const parts::SweepPart read = parts::ReadSweepPart(text, "p.part");
    ASSERT_EQ(read.results.size(), 3u);
    // The kind is compared as well as the text, since two failures may read alike and still be of
    // different kinds.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.results[i].ran, part.results[i].ran);
        EXPECT_EQ(read.results[i].error.Text(), part.results[i].error.Text());
        EXPECT_EQ(read.results[i].error.kind, part.results[i].error.kind);
        EXPECT_EQ(read.results[i].failure.Text(), part.results[i].failure.Text());
        EXPECT_EQ(read.results[i].failure.kind, part.results[i].failure.kind);
    }
    // The part's block covers all three cases, so it merges without any other.
    const parts::Sweep merged = parts::MergeSweep({{"p.part", read}}, "test");
    EXPECT_EQ(merged.results[2].failure, part.results[2].failure);
    EXPECT_TRUE(merged.results[2].error.empty());
}

TEST(SweepPart, AnIntegratorSweepReadsBackAndMergesOnlyWithItsOwnSetup) {
    parts::SweepPart part;
    part.program = "test";
    part.base = {params::DefaultTexts('.'), 100};
    part.axes = {parts::ReadSweep("integrator=leapfrog,rk4")};
    part.totalCases = 2;
    // This part holds the first of the two cases, so it has one result; the second case comes from
    // the other part below.
    part.block = {0, 1};
    part.results.resize(1);
    part.results[0].error = core::Failure::OfSystem("refused");
    const std::string text = parts::WriteSweepPart(part);
    EXPECT_NE(text.find("\naxis integrator leapfrog rk4\n"), std::string::npos) << text;
    const parts::SweepPart read = parts::ReadSweepPart(text, "a.part");
    ASSERT_EQ(read.axes.size(), 1u);
    EXPECT_EQ(read.axes[0].row, parts::kIntegratorAxis);
    EXPECT_EQ(read.axes[0].values, part.axes[0].values);

    // A name that is no integrator's is refused as it is read.
    std::string bad = text;
    // The new name is as long as the old one, and the line break in the pattern picks a name at
    // the end of its line, here the axis line.
    bad.replace(bad.find(" rk4\n"), 5, " rk5\n");
    const std::string message = RaisedMessage<parts::PartError>([&] {
        // The last line holds a checksum of all the text before it. After the edit it has to be
        // cut off and computed afresh, or the part could be refused for its checksum before the
        // name is looked at.
        std::string body = bad.substr(0, bad.rfind("end "));
        parts::ReadSweepPart(body + "end " + parts::lines::Hex(parts::lines::Checksum(body)) + "\n",
                             "b.part");
    });
    EXPECT_NE(message.find("\"rk5\" is not a value of integrator as a sweep gives it"),
              std::string::npos)
        << message;

    // The other half of the sweep merges; one of another base integrator does not.
    parts::SweepPart other = part;
    // Blocks {0, 1} and {1, 1} together cover both cases, as a merge of the two needs.
    other.block = {1, 1};
    EXPECT_NO_THROW(parts::MergeSweep({{"a.part", read}, {"b.part", other}}, "test"));
    // The base's integrator counts as part of the sweep's identity even here, where the axis sets
    // the integrator of each case.
    other.base.integrator = engine::Integrator::Rk4;
    const std::string refused = RaisedMessage<parts::PartError>([&] {
        parts::MergeSweep({{"a.part", read}, {"b.part", other}}, "test");
    });
    EXPECT_EQ(refused, "\"b.part\": a part of another sweep than \"a.part\"");
}

TEST(SweepPart, APartWrittenBeforeFailuresHadTheirKindReadsThemAsFailures) {
    // Such a part gave a worker's failure as a case not run.
    const parts::SweepPart part = ThreeCases();
    std::string text = parts::WriteSweepPart(part);
    const std::string failed = "case 2 failed ";
    // Now cases 1 and 2 both read not_run, and just the reason after that word tells the worker's
    // failure from the refusal.
    text.replace(text.find(failed), failed.size(), "case 2 not_run ");
    text.erase(text.rfind("end "));
    // The right side is worked out before anything is appended, so the checksum covers the text
    // without its end line.
    text += "end " + parts::lines::Hex(parts::lines::Checksum(text)) + '\n';
    const parts::SweepPart read = parts::ReadSweepPart(text, "old.part");
    EXPECT_EQ(read.results[2].failure.Text(), "the worker was killed by signal 9 (Killed)");
    EXPECT_EQ(read.results[2].failure.kind, core::Failure::Kind::Worker);
    EXPECT_TRUE(read.results[2].error.empty());
    // The counterpart: a refusal on the same kind of line must stay an error and not be taken for
    // a worker's failure.
    EXPECT_EQ(read.results[1].error.Text(), "deflection_voltage_v = -1: refused");
    EXPECT_TRUE(read.results[1].failure.empty());
}

}  // namespace
