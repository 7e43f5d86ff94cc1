// Parts of a run: any split, merged, is the whole run; part files read back what was written;
// the merge refuses parts that do not make one run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "params/params.h"
#include "parts/fly.h"
#include "parts/part.h"
#include "support/raised.h"

using parts::Part;

namespace {

// Parts merge only when their frames are equal, so the tests share this one. The "another picture"
// case changes just 359 to 360 and is refused.
const parts::Frame kFrame{540, 359, 2000};

/// The defaults with some keys set.
parts::Setup SetupWith(std::vector<std::pair<const char*, const char*>> values,
                       std::int64_t maxSteps = 10000000) {
    // Setups hold their texts with a decimal point, so the values passed in must be written with a
    // point too.
    parts::Setup s{params::DefaultTexts('.'), maxSteps};
    for (const auto& [key, value] : values)
        s.texts[params::RowOfKey(key)] = value;
    return s;
}

struct SetupCase {
    const char* name;
    parts::Setup setup;
};

// The tests below pick setups by position: 0 is the defaults, 2 the arithmetic error, 3 the
// given-up flights. Add new setups at the end, or those indexes will point to other cases. The
// list is built on the first call and then shared by reference.
const std::vector<SetupCase>& Setups() {
    static const std::vector<SetupCase> setups = {
        {"the defaults", SetupWith({})},
        {"one electron", SetupWith({{"electrons", "1"}})},
        // No fields and a huge step: each electron flies straight out along its emission
        // direction. It lands at once when that lies within the sensitivity of a plate line;
        // the first that does not flies on until its pixel passes the 64-bit range (an invalid
        // operation). Just under half the lines' spacing, 27 land before that: the sensitivity
        // was tried upwards from 0.12 rad until a run failed in its middle.
        {"an arithmetic error after 27 landings", SetupWith({{"electrons", "60"},
                                                             {"acceleration_voltage_v", "0"},
                                                             {"deflection_voltage_v", "0"},
                                                             {"time_step_ns", "1e15"},
                                                             {"sensitivity_rad", "0.155"}})},
        // Straight flights again, at the default step: some lie near a plate line, the others
        // are given up.
        {"given-up flights", SetupWith({{"electrons", "40"},
                                        {"acceleration_voltage_v", "0"},
                                        {"deflection_voltage_v", "0"},
                                        {"sensitivity_rad", "0.05"}},
                                       300)},
    };
    return setups;
}

// The whole run, flown as a single block, is the reference. Each split flies its blocks
// separately, sends them through the file format and merges them, and the result must match in
// tally, error text and picture.
TEST(Parts, EverySplitMergesIntoTheWholeRun) {
    for (const SetupCase& c : Setups()) {
        SCOPED_TRACE(c.name);
        const std::int64_t total = parts::ElectronsOf(c.setup);
        const Part whole = parts::FlyBlock(c.setup, {0, total}, kFrame, "t");
        // The run of one electron is split into up to five parts as well, so some blocks hold no
        // electrons, and the merge has to accept those.
        for (std::int64_t m = 1; m <= 5; ++m) {
            SCOPED_TRACE(testing::Message() << m << " parts");
            std::vector<parts::NamedPart> named;
            for (std::int64_t k = 0; k < m; ++k) {
                // Each block is flown without knowing how the others end. In the failing setup,
                // electron 27 ends the whole run, yet with two parts the second block still flies
                // its electrons. The merge has to leave those out to reach the whole run's 28
                // emitted.
                const Part part =
                    parts::FlyBlock(c.setup, parts::BlockOf(k, m, total), kFrame, "t");
                // Through the file, as a cluster's parts come back.
                named.push_back({std::to_string(k), parts::ReadPart(parts::WritePart(part), "p")});
            }
            // The merge must order the parts by their blocks and not by their place in the list.
            // With one part the swap changes nothing.
            std::swap(named.front(), named.back());  // in any order
            const Part merged = parts::Merge(named, "t");
            EXPECT_EQ(merged.tally, whole.tally);
            EXPECT_EQ(merged.error, whole.error);
            EXPECT_EQ(merged.pixels, whole.pixels);
        }
    }
    // The cases show what they say.
    const Part error = parts::FlyBlock(Setups()[2].setup, {0, 60}, kFrame, "t");
    EXPECT_EQ(error.error, "Invalid floating point operation");
    // Electrons 0 to 26 land and electron 27 fails in flight. It counts as emitted although it
    // never lands, which makes 28.
    EXPECT_EQ(error.tally.emitted, 28);
    const Part givenUp = parts::FlyBlock(Setups()[3].setup, {0, 40}, kFrame, "t");
    // The two bounds together keep the setup useful: some flights are given up, but not all 40, so
    // the splits cover both fates.
    EXPECT_GT(givenUp.tally.notLanded, 0);
    EXPECT_LT(givenUp.tally.notLanded, 40);
}

TEST(Parts, APartFileReadsBackWhatWasWritten) {
    // The block holds electrons 10 to 39 and so includes electron 27, whose flight fails. The part
    // therefore has an error text to carry through the file.
    const Part part = parts::FlyBlock(Setups()[2].setup, {10, 30}, kFrame, "0.1");
    const std::string file = parts::WritePart(part);
    const Part back = parts::ReadPart(file, "p");
    EXPECT_EQ(back.program, "0.1");
    EXPECT_EQ(back.setup, part.setup);
    // The total is the size of the run, 60 electrons, and not the 30 of this block. The merge
    // needs it to tell whether the end of a run is missing.
    EXPECT_EQ(back.total, 60);
    EXPECT_EQ(back.block.first, 10);
    EXPECT_EQ(back.block.count, 30);
    EXPECT_EQ(back.tally, part.tally);
    EXPECT_EQ(back.error, part.error);
    EXPECT_EQ(back.frame, kFrame);
    EXPECT_EQ(back.pixels, part.pixels);
    // Writing the part again must give the same bytes, which also catches a difference in fields
    // that are not compared one by one above.
    EXPECT_EQ(parts::WritePart(back), file);
    // A default run's part is small.
    EXPECT_LT(parts::WritePart(parts::FlyBlock(Setups()[0].setup, {0, 100}, kFrame, "0.1")).size(),
              100000u);
}

TEST(Parts, ReadingRefusesWhatIsNotAWholePartFile) {
    // Ten electrons put the text "emitted 10" into the file, which the changed-byte case below
    // looks for.
    const Part good = parts::FlyBlock(Setups()[0].setup, {0, 10}, kFrame, "0.1");
    const std::string file = parts::WritePart(good);
    // These parts are altered in memory and then written, so their checksums fit their contents.
    // Only the reader's checks on the values themselves can refuse them.
    Part inconsistent = good;
    inconsistent.tally.emitted = 9;  // written with a correct checksum, but it does not add up
    Part beyond = good;
    // A run of 100 electrons that starts a block at 95 has room for 5 more, hence the range 0 ...
    // 5 in the message for the count of 10.
    beyond.block = {95, 10};
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"another file", "emitter_radius_mm = 25\n", "\"p\": not a valtrune part file"},
        {"an empty file", "", "\"p\": not a valtrune part file"},
        {"another format", "valtrune part 2\n" + file.substr(file.find('\n') + 1),
         "\"p\": a part file of format 2; this valtrune reads format 1"},
        {"cut short", file.substr(0, file.size() / 2), "\"p\": cut short"},
        {"no end line", file.substr(0, file.rfind("end ")), "\"p\": cut short (no end line)"},
        {"a changed byte",
         [&] {
             std::string t = file;
             // The offset 8 skips "emitted ", so "10" becomes "90". The length and the layout stay
             // as they were, and the file is refused for its checksum.
             t[t.find("emitted 10") + 8] = '9';
             return t;
         }(),
         "\"p\": damaged (its checksum does not match its contents)"},
        {"counts that do not add up", parts::WritePart(inconsistent),
         "more flights ended than electrons were emitted"},
        {"a block beyond the run", parts::WritePart(beyond), "is not a number in 0 ... 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            RaisedMessage<parts::PartError>([&] { parts::ReadPart(c.text, "p"); });
        // The cases give only the telling piece of each message, so it is searched for instead of
        // compared in full.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Parts, MergeRefusesPartsThatDoNotMakeOneRun) {
    const parts::Setup setup = Setups()[0].setup;
    // Only the block has to be given. The other arguments default to values that fit together, so
    // each case differs from a mergeable set in one respect. The default setup is fetched from
    // Setups() because a default argument may not use a local variable such as `setup`.
    auto part = [&](std::int64_t first, std::int64_t count, const std::string& program = "0.1",
                    const parts::Setup& s = Setups()[0].setup, parts::Frame frame = kFrame) {
        return parts::FlyBlock(s, {first, count}, frame, program);
    };
    using Parts = std::vector<parts::NamedPart>;
    // The electron numbers in the messages follow from the blocks. With 0 to 59 and 50 to 99 the
    // overlap is 50 ... 59; with 0 to 39 and 60 to 99 the gap is 40 ... 59. A gap at the start, in
    // the middle and at the end are separate cases, as the last one shows only against the run's
    // total of 100.
    const struct {
        const char* name;
        Parts given;
        const char* message;
    } cases[] = {
        {"nothing", {}, "no part to merge"},
        {"another program version",
         {{"a", part(0, 50)}, {"b", part(50, 50, "0.2")}},
         "\"b\": written by valtrune 0.2; this is valtrune 0.1"},
        {"another setup",
         {{"a", part(0, 50)},
          {"b", part(50, 50, "0.1", SetupWith({{"deflection_voltage_v", "6"}}))}},
         "\"b\": a part of another setup than \"a\""},
        {"another step limit",
         {{"a", part(0, 50)}, {"b", part(50, 50, "0.1", SetupWith({}, 7))}},
         "\"b\": a part of another setup than \"a\""},
        {"another picture",
         {{"a", part(0, 50)}, {"b", part(50, 50, "0.1", setup, {540, 360, 2000})}},
         "\"b\": a picture of another size than \"a\""},
        {"overlapping blocks",
         {{"a", part(0, 60)}, {"b", part(50, 50)}},
         "\"b\": its electrons overlap those of \"a\" (electrons 50 ... 59)"},
        {"the same part twice",
         {{"a", part(0, 50)}, {"a again", part(0, 50)}, {"b", part(50, 50)}},
         "\"a again\": its electrons overlap those of \"a\""},
        {"a block missing in the middle",
         {{"a", part(0, 40)}, {"c", part(60, 40)}},
         "no part holds electrons 40 ... 59 of the run (before \"c\")"},
        {"the first block missing", {{"b", part(50, 50)}}, "no part holds electrons 0 ... 49"},
        {"the last electron missing",
         {{"a", part(0, 99)}},
         "no part holds electron 99 of the run (its last)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "0.1" is the version the merging program gives as its own. Each part's version is
        // held against it.
        const std::string message =
            RaisedMessage<parts::PartError>([&] { parts::Merge(c.given, "0.1"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Parts, BlocksCoverTheRunContiguously) {
    // The totals include an empty run, runs with fewer electrons than blocks, such as 7 in 1000,
    // and the largest 32-bit signed count.
    for (std::int64_t total : {0, 1, 7, 100, 2147483647}) {
        for (std::int64_t m : {1, 2, 3, 7, 1000}) {
            std::int64_t next = 0;
            for (std::int64_t k = 0; k < m; ++k) {
                const engine::RunBlock b = parts::BlockOf(k, m, total);
                // Each block has to start where the one before it ended, which rules out both gaps
                // and overlaps without a list of all electrons.
                EXPECT_EQ(b.first, next);
                // No block may be more than one electron above the rounded-down average: 7
                // electrons in 3 blocks allow at most 3 in each.
                EXPECT_LE(b.count, total / m + 1);
                next = b.first + b.count;
            }
            // Contiguous blocks could still stop early or run too far, so the end of the last one
            // is held against the total.
            EXPECT_EQ(next, total) << total << " in " << m;
        }
    }
}

}  // namespace
