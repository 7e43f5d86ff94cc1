// The electrons' records of parts: the same bytes however a run is split, kept in memory or
// moved to a file, flown here or on workers; and the rows a part file carries are checked
// against what a run of its setup could write.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/records.h"
#include "files/lines.h"
#include "files/part.h"
#include "numtext/numtext.h"
#include "params/params.h"
#include "report/electrons.h"
#include "runs/fly.h"
#include "runs/workers.h"
#include "support/raised.h"
#include "support/setups.h"

using parts::Part;

namespace {

const parts::Frame kFrame{540, 359, 2000};

/// The setups of the split tests: landings, an arithmetic error after 27, given-up flights.
const std::vector<parts::Setup>& Setups() {
    static const std::vector<parts::Setup> setups = {
        SetupWith({{"electrons", "45"}}),
        SetupWith({{"electrons", "60"},
                   {"acceleration_voltage_v", "0"},
                   {"deflection_voltage_v", "0"},
                   {"time_step_ns", "1e15"},
                   {"sensitivity_rad", "0.155"}}),
        SetupWith({{"electrons", "40"},
                   {"acceleration_voltage_v", "0"},
                   {"deflection_voltage_v", "0"},
                   {"sensitivity_rad", "0.05"}},
                  300),
    };
    return setups;
}

/// FlyBlock with at most `inMemory` records in memory (the rest moved to a record file).
Part Fly(const parts::Setup& setup, engine::RunBlock block, std::size_t inMemory) {
    engine::records.inMemory = inMemory;
    Part part = parts::FlyBlock(setup, block, kFrame, "t", true);
    engine::records.inMemory = engine::kRecordsInMemory;
    return part;
}

TEST(Records, EverySplitGivesTheWholeRunsBytes) {
    for (const parts::Setup& setup : Setups()) {
        const std::int64_t total = parts::ElectronsOf(setup);
        const Part whole = Fly(setup, {0, total}, engine::kRecordsInMemory);
        ASSERT_EQ(whole.electrons.Count(), whole.tally.emitted);
        const std::string csv = report::ElectronsCsv(whole.electrons);
        // Kept in memory, or mostly in the file: 1 and 7 records at a time in memory.
        for (std::size_t inMemory : {std::size_t{1}, std::size_t{7}}) {
            const Part spilled = Fly(setup, {0, total}, inMemory);
            EXPECT_EQ(report::ElectronsCsv(spilled.electrons), csv) << inMemory;
        }
        for (std::int64_t m = 2; m <= 4; ++m) {
            SCOPED_TRACE(testing::Message() << m << " parts");
            std::vector<parts::NamedPart> named;
            for (std::int64_t k = 0; k < m; ++k) {
                // Through the part file, as a cluster's parts come back; some from the file.
                const Part part = Fly(setup, parts::BlockOf(k, m, total), k % 2 ? 3 : 1000);
                const std::string file = parts::WritePart(part);
                const Part back = parts::ReadPart(file, "p");
                EXPECT_EQ(parts::WritePart(back), file);
                named.push_back({std::to_string(k), back});
            }
            std::swap(named.front(), named.back());
            const Part merged = parts::Merge(named, "t");
            EXPECT_EQ(report::ElectronsCsv(merged.electrons), csv);
            // On workers, whose rows come back through their record files.
            const Part workers =
                parts::FlyOnWorkers(setup, {0, total}, kFrame, static_cast<int>(m), "t", true);
            EXPECT_TRUE(workers.hasElectrons);
            EXPECT_EQ(report::ElectronsCsv(workers.electrons), csv);
            EXPECT_EQ(workers.tally, whole.tally);
        }
    }
}

TEST(Records, RowsComeBackOneByOneAsWritten) {
    const Part part = Fly(Setups()[0], {0, 45}, 4);
    std::string rows;
    std::int64_t n = 0;
    part.electrons.ForEachRow([&](std::string_view row) {
        rows += row;
        rows += '\n';
        ++n;
    });
    EXPECT_EQ(n, 45);
    EXPECT_EQ(report::ElectronsHeader() + '\n' + rows, report::ElectronsCsv(part.electrons));
}

TEST(Records, ARealIsCheckedAsItIsWritten) {
    // Every text RealToText writes, across the range.
    std::uint64_t seed = 1;
    auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 20000; ++i) {
        const auto mantissa = static_cast<core::extended>(next() >> 11) / (1ull << 53);
        const int power = static_cast<int>(next() % 9000) - 4500;
        const core::extended v = (i % 2 ? -1 : 1) * std::ldexp(mantissa, power);
        const std::string text = numtext::RealToText(v, '.');
        ASSERT_TRUE(report::RealOrEmpty(text)) << text;
    }
    // Short texts of the characters a real is written with: refused exactly when reading and
    // writing again gives another text.
    const std::string alphabet = "0123456789.-E";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const auto length = 1 + next() % 7;
        for (std::uint64_t k = 0; k < length; ++k)
            text += alphabet[(next() >> 33) % alphabet.size()];
        bool same = false;
        try {
            const core::extended v = numtext::TextToReal(text, '.');
            same = std::isfinite(v) && numtext::RealToText(v, '.') == text;
        } catch (const core::ConvertError&) {
        }
        ASSERT_EQ(report::RealOrEmpty(text), same) << text;
    }
}

/// The part file's text with its checksum made anew (a writer that gets the rest wrong).
std::string Signed(std::string text) {
    text = text.substr(0, text.rfind("end "));
    return text + "end " + parts::lines::Hex(parts::lines::Checksum(text)) + '\n';
}

/// Cell `cell` of row `row` (0: the first electron's) of a part file replaced by `value`.
std::string WithCell(const std::string& file, int row, int cell, const std::string& value) {
    std::size_t at = file.find("\nelectrons ");
    at = file.find('\n', at + 1) + 1;
    for (int i = 0; i < row; ++i)
        at = file.find('\n', at) + 1;
    for (int i = 0; i < cell; ++i)
        at = file.find(',', at) + 1;
    const std::size_t end = std::min(file.find(',', at), file.find('\n', at));
    std::string text = file;
    text.replace(at, end - at, value);
    return Signed(text);
}

TEST(Records, APartsRowsAreRowsARunCouldWrite) {
    // The arithmetic error after 27 landings: electrons 10 ... 39, the last an error's.
    const Part part = Fly(Setups()[1], {10, 30}, 1000);
    ASSERT_FALSE(part.error.empty());
    ASSERT_EQ(part.electrons.Count(), 18);
    const std::string file = parts::WritePart(part);
    // The rows' first line in the file, and the part's last row.
    int firstLine = 1;
    for (std::size_t at = 0; at < file.find("\nelectrons "); at = file.find('\n', at) + 1)
        ++firstLine;
    const std::string where =
        "\"p\", line " + std::to_string(firstLine + 1) + ": electron 10's record: ";
    // The first row without a line, as a given-up flight's.
    const std::string noLine = WithCell(WithCell(WithCell(file, 0, 11, ""), 0, 12, ""), 0, 13, "");
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"a cell more", WithCell(file, 0, 16, "landed,x"), "a record has 17 cells"},
        {"another electron", WithCell(file, 0, 0, "11"), "its electron number expected"},
        {"a number with a zero before it", WithCell(file, 0, 0, "010"),
         "its electron number expected"},
        {"an angle beyond the emitter's", WithCell(file, 0, 1, "1000"),
         "an angle index in 0 ... 999 expected"},
        {"a direction beyond the spread", WithCell(file, 0, 2, "500"),
         "a direction index in 0 ... 499 expected"},
        {"negative steps", WithCell(file, 0, 5, "-1"), "steps in 0 ... 10000000"},
        {"more steps than the limit", WithCell(file, 0, 5, "10000001"), "steps in 0 ... 10000000"},
        {"not a number", WithCell(file, 0, 3, "nan"), "a finite real"},
        {"infinite", WithCell(file, 0, 7, "INF"), "a finite real"},
        {"not as valtrune writes it", WithCell(file, 0, 7, "1.50"),
         "written as valtrune writes it, or nothing, expected in column 8"},
        {"a small e", WithCell(file, 0, 4, "1e-7"), "column 5"},
        {"a megabyte cell", WithCell(file, 0, 15, std::string(1 << 20, '1')), "column 16"},
        {"a NUL byte", WithCell(file, 0, 9, std::string("1\0", 2)), "column 10"},
        {"a line beyond the ring", WithCell(file, 0, 11, "20"), "a line in 0 ... 19"},
        {"the wrong kind", WithCell(WithCell(file, 0, 11, "3"), 0, 12, "collector"),
         "line 3's kind and number expected"},
        {"a kind without a line", WithCell(noLine, 0, 12, "collector"),
         "a kind and number without a line"},
        {"in the ring twice", WithCell(file, 0, 14, "2"), "in_ring 0 or 1"},
        {"an unknown fate", WithCell(file, 0, 16, "lost"), "a fate (landed"},
        {"landed on no line", noLine, "a line exactly when the electron landed"},
        {"an error's record before the last", WithCell(file, 0, 16, "error"),
         "a line exactly when"},
        {"an error that is not the block's", WithCell(noLine, 0, 16, "error"),
         "an error's record only as the last"},
    };
    EXPECT_NO_THROW(parts::ReadPart(file, "p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            RaisedMessage<parts::PartError>([&] { parts::ReadPart(c.text, "p"); });
        EXPECT_EQ(message.find(where), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    EXPECT_NO_THROW(parts::ReadPart(WithCell(noLine, 0, 16, "given_up"), "p"));
}

}  // namespace
