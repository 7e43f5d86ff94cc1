// Parts of a run: any split, merged, is the whole run; part files read back what was written;
// the merge refuses parts that do not make one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "files/lines.h"
#include "files/part.h"
#include "params/params.h"
#include "runs/fly.h"
#include "studies/sweep.h"
#include "support/raised.h"
#include "support/setups.h"

using parts::Part;

namespace {

const parts::Frame kFrame{540, 359, 2000};

struct SetupCase {
    const char* name;
    parts::Setup setup;
};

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

TEST(Parts, EverySplitMergesIntoTheWholeRun) {
    for (const SetupCase& c : Setups()) {
        SCOPED_TRACE(c.name);
        const std::int64_t total = parts::ElectronsOf(c.setup);
        const Part whole = parts::FlyBlock(c.setup, {0, total}, kFrame, "t");
        for (std::int64_t m = 1; m <= 5; ++m) {
            SCOPED_TRACE(testing::Message() << m << " parts");
            std::vector<parts::NamedPart> named;
            for (std::int64_t k = 0; k < m; ++k) {
                const Part part =
                    parts::FlyBlock(c.setup, parts::BlockOf(k, m, total), kFrame, "t");
                // Through the file, as a cluster's parts come back.
                named.push_back({std::to_string(k), parts::ReadPart(parts::WritePart(part), "p")});
            }
            std::swap(named.front(), named.back());  // in any order
            const Part merged = parts::Merge(named, "t");
            EXPECT_EQ(merged.tally, whole.tally);
            EXPECT_EQ(merged.error, whole.error);
            EXPECT_EQ(merged.pixels, whole.pixels);
        }
    }
    // The cases show what they say.
    const Part error = parts::FlyBlock(Setups()[2].setup, {0, 60}, kFrame, "t");
    EXPECT_EQ(error.error.Text(), "Invalid floating point operation");
    EXPECT_EQ(error.error.kind, core::Failure::Kind::Math);  // the fault keeps its kind
    EXPECT_EQ(error.error.math, core::MathError::Kind::Invalid);
    EXPECT_EQ(error.tally.emitted, 28);
    const Part givenUp = parts::FlyBlock(Setups()[3].setup, {0, 40}, kFrame, "t");
    EXPECT_GT(givenUp.tally.notLanded, 0);
    EXPECT_LT(givenUp.tally.notLanded, 40);
}

TEST(Parts, APartFileReadsBackWhatWasWritten) {
    const Part part = parts::FlyBlock(Setups()[2].setup, {10, 30}, kFrame, "0.1");
    const std::string file = parts::WritePart(part);
    const Part back = parts::ReadPart(file, "p");
    EXPECT_EQ(back.program, "0.1");
    EXPECT_EQ(back.setup, part.setup);
    EXPECT_EQ(back.total, 60);
    EXPECT_EQ(back.block.first, 10);
    EXPECT_EQ(back.block.count, 30);
    EXPECT_EQ(back.tally, part.tally);
    EXPECT_EQ(back.error, part.error);
    EXPECT_EQ(back.frame, kFrame);
    EXPECT_EQ(back.pixels, part.pixels);
    EXPECT_EQ(parts::WritePart(back), file);
    // A default run's part is small.
    EXPECT_LT(parts::WritePart(parts::FlyBlock(Setups()[0].setup, {0, 100}, kFrame, "0.1")).size(),
              100000u);
}

TEST(Parts, ReadingRefusesWhatIsNotAWholePartFile) {
    const Part good = parts::FlyBlock(Setups()[0].setup, {0, 10}, kFrame, "0.1");
    const std::string file = parts::WritePart(good);
    Part inconsistent = good;
    inconsistent.tally.emitted = 9;  // written with a correct checksum, but it does not add up
    Part beyond = good;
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
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

/// A part file's text with its first `from` replaced by `to`, and the checksum made anew.
std::string Mutated(const std::string& file, const std::string& from, const std::string& to) {
    std::string body = file.substr(0, file.rfind("end "));
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body + "end " + parts::lines::Hex(parts::lines::Checksum(body)) + "\n";
}

/// The number of the first line of `text` that starts with `start`.
int LineOf(const std::string& text, const std::string& start) {
    int number = 1;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++number)
        if (text.compare(at, start.size(), start) == 0) return number;
    return 0;
}

TEST(Parts, ReadingRefusesCountsNoRunOfItsSetupAndBlockGives) {
    // 20 of the defaults' 100 electrons: every one lands on a line.
    const Part good = parts::FlyBlock(Setups()[0].setup, {0, 20}, kFrame, "0.1");
    ASSERT_EQ(good.tally.emitted, 20);
    ASSERT_EQ(good.tally.plates, 10);
    const std::string file = parts::WritePart(good);
    auto with = [&](auto change) {
        Part p = good;
        change(p);
        return parts::WritePart(p);
    };
    const std::int64_t most = INT64_MAX;
    const struct {
        const char* name;
        std::string text;
        const char* line;  ///< the start of the line named
        const char* rule;
    } cases[] = {
        // Two counts of 2^63 - 1 and one given up: a signed sum wraps to the 20 emitted.
        {"counts whose sum overflows", with([&](Part& p) {
             p.tally.notLanded = 1;
             p.tally.lines = {{0, {most, 0, {}}}, {1, {most, 0, {}}}, {2, {21, 0, {}}}};
         }),
         "line 0 ", "more flights ended than electrons were emitted (9223372036854775807 here, 19"},
        {"a line's count beyond the emitted", with([](Part& p) {
             p.tally.lines = {{3, {21, 0, {}}}};
         }),
         "line 3 ", "more flights ended than electrons were emitted"},
        {"the other count beyond the emitted", with([](Part& p) { p.tally.other.electrons = 1; }),
         "other ", "more flights ended than electrons were emitted (1 here, 0 left"},
        {"counts short of the emitted", with([](Part& p) {
             p.tally.lines = {{3, {19, 0, {}}}};
         }),
         "other ",
         "the counts do not add up to the electrons emitted: 19 flights ended of 20 emitted"},
        {"a negative count", Mutated(file, "\nstopped 0\n", "\nstopped -1\n"), "stopped ",
         "\"-1\" is not a number in 0 ... 20"},
        {"given up beyond what is left", with([](Part& p) {
             p.tally.stopped = 15;
             p.tally.notLanded = 6;
         }),
         "given_up ", "\"6\" is not a number in 0 ... 5"},
        {"more emitted than the block holds", with([](Part& p) { p.tally.emitted = 21; }),
         "emitted ", "\"21\" is not a number in 0 ... 20"},
        {"more within the ring than on the line", with([](Part& p) {
             p.tally.lines = {{3, {20, 21, {}}}};
         }),
         "line 3 ", "\"21\" is not a number in 0 ... 20"},
        {"an energy sum beyond what its electrons carry", with([](Part& p) {
             p.tally.lines = {{3, {20, 0, engine::ExactSum(1e4000L)}}};
         }),
         "line 3 ", "an energy sum beyond what 20 electrons can carry"},
        {"an energy sum that is not one", Mutated(file, "\nother 0 0 0\n", "\nother 0 0 0:zz\n"),
         "other ", "\"0:zz\" is not an energy sum"},
        {"plates other than the setup's", with([](Part& p) { p.tally.plates = 2147483647; }),
         "plates ", "2147483647 plates, and its setup has 10"},
        {"a run other than the setup's", with([](Part& p) { p.total = 200; }), "run_electrons ",
         "a run of 200 electrons, and its setup's has 100"},
        {"a setup value no run converts",
         Mutated(file, "setup plate_pairs 10\n", "setup plate_pairs ten\n"), "setup plate_pairs ",
         "plate_pairs: 'ten' is not a valid integer value"},
        {"an error no run ends with", with([](Part& p) {
             p.error = core::Failure::OfSystem("disk on fire");
             p.tally.endedWithError = true;
         }),
         "error", "\"disk on fire\" is not an error a run ends with"},
        {"a zoom of 0", with([](Part& p) { p.frame.zoom = 0; }), "pixels ",
         "\"0\" is not a number in 1000 ... 11000"},
        {"a zoom beyond the zoom bar's", with([](Part& p) { p.frame.zoom = 11001; }), "pixels ",
         "\"11001\" is not a number in 1000 ... 11000"},
        {"a picture without width", with([](Part& p) {
             p.frame.width = 0;
             p.pixels = parts::PixelMask(0, 359);
         }),
         "pixels ", "a picture of no pixels in one direction only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            RaisedMessage<parts::PartError>([&] { parts::ReadPart(c.text, "p"); });
        const std::string line =
            "\"p\", line " + std::to_string(LineOf(c.text, c.line)) + ": " + c.rule;
        EXPECT_EQ(message.substr(0, line.size()), line) << message;
    }
    EXPECT_NO_THROW(parts::ReadPart(file, "p"));
}

TEST(Parts, MessagesShowOutsideTextShortAndVisible) {
    const Part good = parts::FlyBlock(Setups()[0].setup, {0, 20}, kFrame, "0.1");
    const std::string file = parts::WritePart(good);
    // A word of a million digits: cut, with its length.
    const std::string huge = RaisedMessage<parts::PartError>([&] {
        parts::ReadPart(Mutated(file, "\nstopped 0", "\nstopped " + std::string(1000000, '7')),
                        "p");
    });
    EXPECT_LT(huge.size(), 200u) << huge.substr(0, 300);
    EXPECT_NE(huge.find("\"" + std::string(80, '7') + "... (1000000 bytes)\" is not a number"),
              std::string::npos)
        << huge.substr(0, 300);
    // A stray carriage return and a NUL, shown as escapes.
    const std::string format = RaisedMessage<parts::PartError>(
        [&] { parts::ReadPart(Mutated(file, "part 1\n", "part 1\r\r\n"), "p"); });
    EXPECT_EQ(format, "\"p\": a part file of format 1\\r; this valtrune reads format 1");
    // Any program text reads (a part of another version); the merge names it.
    Part other =
        parts::ReadPart(Mutated(file, "program 0.1", std::string("program 0.1\0x", 13)), "p\n");
    EXPECT_EQ(RaisedMessage<parts::PartError>([&] {
                  parts::Merge({{"p\n", other}}, "0.1");
              }),
              "\"p\\n\": written by valtrune 0.1\\x00x; this is valtrune 0.1");
}

TEST(Parts, APartFileWithCrlfLineEndsReadsAsWritten) {
    const Part good = parts::FlyBlock(Setups()[2].setup, {0, 60}, kFrame, "0.1");
    const std::string file = parts::WritePart(good);
    std::string crlf;
    for (char c : file)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Part back = parts::ReadPart(crlf, "p");
    EXPECT_EQ(parts::WritePart(back), file);
    // The checksum still guards the rest: a changed byte is damage.
    std::string changed = crlf;
    changed[changed.find("emitted 28") + 8] = '7';
    EXPECT_NE(
        RaisedMessage<parts::PartError>([&] { parts::ReadPart(changed, "p"); }).find("damaged"),
        std::string::npos);

    // A sweep's part file too, and an axis value no sweep gives is refused.
    parts::SweepPart sweep{
        "0.1", Setups()[1].setup, {parts::ReadSweep("plate_pairs=2,3")}, 2, {0, 2}, {}};
    for (const parts::SweepCase& c : parts::SweepCases(sweep.base, sweep.axes)) {
        parts::CaseResult r;
        r.ran = true;
        r.run = parts::FlyBlock(c.setup, {0, 1}, kFrame, "0.1");
        sweep.results.push_back(r);
    }
    const std::string sweepFile = parts::WriteSweepPart(sweep);
    std::string sweepCrlf;
    for (char c : sweepFile)
        sweepCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parts::WriteSweepPart(parts::ReadSweepPart(sweepCrlf, "s")), sweepFile);
    const std::string message = RaisedMessage<parts::PartError>([&] {
        parts::ReadSweepPart(Mutated(sweepFile, "axis plate_pairs 2 3", "axis plate_pairs 2 03"),
                             "s");
    });
    EXPECT_EQ(message.substr(0, message.find(':', 12)),
              "\"s\", line " + std::to_string(LineOf(sweepFile, "axis ")));
    EXPECT_NE(message.find("\"03\" is not a value of plate_pairs as a sweep gives it"),
              std::string::npos)
        << message;
}

TEST(Parts, MergeRefusesCountsThatOverflowItsSums) {
    // Parts made in memory, past the reader's checks: the merge itself does not overflow.
    Part a = parts::FlyBlock(Setups()[0].setup, {0, 50}, kFrame, "0.1");
    Part b = parts::FlyBlock(Setups()[0].setup, {50, 50}, kFrame, "0.1");
    a.tally.emitted = INT64_MAX;
    b.tally.emitted = INT64_MAX;
    EXPECT_EQ(RaisedMessage<parts::PartError>([&] {
                  parts::Merge({{"a", a}, {"b", b}}, "0.1");
              }),
              "\"b\": counts beyond the electrons of the run");
}

TEST(Parts, MergeRefusesPartsThatDoNotMakeOneRun) {
    const parts::Setup setup = Setups()[0].setup;
    auto part = [&](std::int64_t first, std::int64_t count, const std::string& program = "0.1",
                    const parts::Setup& s = Setups()[0].setup, parts::Frame frame = kFrame) {
        return parts::FlyBlock(s, {first, count}, frame, program);
    };
    using Parts = std::vector<parts::NamedPart>;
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
        {"another picture size",
         {{"a", part(0, 50)}, {"b", part(50, 50, "0.1", setup, {540, 360, 2000})}},
         "\"b\": a picture of another size or zoom than \"a\""},
        {"another zoom",
         {{"a", part(0, 50)}, {"b", part(50, 50, "0.1", setup, {540, 359, 2100})}},
         "\"b\": a picture of another size or zoom than \"a\""},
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
        const std::string message =
            RaisedMessage<parts::PartError>([&] { parts::Merge(c.given, "0.1"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Parts, BlocksCoverTheRunContiguously) {
    for (std::int64_t total : {0, 1, 7, 100, 2147483647}) {
        for (std::int64_t m : {1, 2, 3, 7, 1000}) {
            std::int64_t next = 0;
            for (std::int64_t k = 0; k < m; ++k) {
                const engine::RunBlock b = parts::BlockOf(k, m, total);
                EXPECT_EQ(b.first, next);
                EXPECT_LE(b.count, total / m + 1);
                next = b.first + b.count;
            }
            EXPECT_EQ(next, total) << total << " in " << m;
        }
    }
}

}  // namespace

namespace {

const parts::PathRequest kPaths{25, 0.0005};

TEST(PartPaths, EverySplitKeepsTheWholeRunsPathsThroughTheFile) {
    for (const SetupCase& c : Setups()) {
        SCOPED_TRACE(c.name);
        const std::int64_t total = parts::ElectronsOf(c.setup);
        const Part whole = parts::FlyBlock(c.setup, {0, total}, kFrame, "t", false, {}, {}, kPaths);
        // The first 25 electrons, or those the run emitted before its error.
        EXPECT_EQ(static_cast<std::int64_t>(whole.paths.paths.size()),
                  std::min<std::int64_t>(25, whole.tally.emitted));
        for (const parts::Path& p : whole.paths.paths) {
            ASSERT_GE(p.points.size(), 1u);
            EXPECT_LE(p.points.size(), static_cast<std::size_t>(parts::kMaxPathPoints));
        }
        for (std::int64_t m = 1; m <= 4; ++m) {
            SCOPED_TRACE(testing::Message() << m << " parts");
            std::vector<parts::NamedPart> named;
            for (std::int64_t k = 0; k < m; ++k) {
                const Part part = parts::FlyBlock(c.setup, parts::BlockOf(k, m, total), kFrame, "t",
                                                  false, {}, {}, kPaths);
                const std::string file = parts::WritePart(part);
                const Part back = parts::ReadPart(file, "p");
                EXPECT_EQ(back.paths, part.paths);
                EXPECT_EQ(parts::WritePart(back), file);
                named.push_back({std::to_string(k), back});
            }
            std::swap(named.front(), named.back());
            EXPECT_EQ(parts::Merge(named, "t").paths, whole.paths);
        }
    }
}

TEST(PartPaths, KeptPointsLieAToleranceApartAndTheEndsAreKept) {
    const parts::Setup setup = Setups()[0].setup;
    const Part fine = parts::FlyBlock(setup, {0, 3}, kFrame, "t", false, {}, {}, {3, 0.0001});
    const Part coarse = parts::FlyBlock(setup, {0, 3}, kFrame, "t", false, {}, {}, {3, 0.002});
    ASSERT_EQ(fine.paths.paths.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& f = fine.paths.paths[i].points;
        const auto& c = coarse.paths.paths[i].points;
        EXPECT_LT(c.size(), f.size());
        EXPECT_EQ(f.front().x, c.front().x);
        EXPECT_EQ(f.back().x, c.back().x) << "the last point is kept";
        EXPECT_EQ(f.back().y, c.back().y);
        for (std::size_t k = 1; k + 1 < c.size(); ++k)
            EXPECT_GE(std::hypot(c[k].x - c[k - 1].x, c[k].y - c[k - 1].y), 0.002 * (1 - 1e-12));
        EXPECT_EQ(fine.paths.paths[i].fate, engine::Fate::Landed);
        EXPECT_GT(fine.paths.paths[i].energy, 0);
    }
}

TEST(PartPaths, ReadingRefusesPathsNoRunGives) {
    const Part good =
        parts::FlyBlock(Setups()[0].setup, {10, 5}, kFrame, "t", false, {}, {}, {12, 0.001});
    ASSERT_EQ(good.paths.paths.size(), 2u);  // electrons 10 and 11
    const std::string file = parts::WritePart(good);
    const std::string second = "path 11 ";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"more paths than electrons below the most",
         Mutated(file, "paths 12 0.001 2", "paths 12 0.001 3")},
        {"no paths asked", Mutated(file, "paths 12 ", "paths 0 ")},
        {"a tolerance of 0", Mutated(file, "paths 12 0.001 ", "paths 12 0 ")},
        {"an electron out of order", Mutated(file, second, "path 10 ")},
        {"an electron beyond the most", Mutated(file, second, "path 12 ")},
        {"a fate no flight has", Mutated(file, "path 10 landed", "path 10 flown")},
        {"a landing on no plate line", Mutated(file, "path 10 landed ", "path 10 landed -1")},
        {"an energy that is no number", Mutated(file, "path 10 landed ", "path 10 given_up -1 x")},
    };
    EXPECT_EQ(parts::ReadPart(file, "p").paths, good.paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(parts::ReadPart(c.text, "p"), parts::PartError);
    }
    // Parts that keep other paths do not merge.
    Part other = good;
    other.paths.request.tolerance = 0.002;
    Part plain = good;
    plain.paths = {};
    for (const Part& unlike : {other, plain}) {
        try {
            parts::Merge({{"a", good}, {"b", unlike}}, "t", {10, 5});
            ADD_FAILURE() << "merged";
        } catch (const parts::PartError& e) {
            EXPECT_NE(std::string(e.what()).find("keeps other paths than \"a\""), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(parts::WritePart(plain).find("\npaths "), std::string::npos);
}

}  // namespace
