// The electrons' records of parts: the same bytes however a run is split, kept in memory or
// moved to a file, flown here or on workers; and the rows a part file carries are checked
// against what a run of its setup could write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

/// A row's cells, split at its commas.
std::vector<std::string> Split(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1)
        cells.push_back(row.substr(start, comma - start));
    cells.push_back(row.substr(start));
    return cells;
}

std::string Join(const std::vector<std::string>& cells) {
    std::string row = cells.front();
    for (std::size_t i = 1; i < cells.size(); ++i)
        row += ',' + cells[i];
    return row;
}

std::vector<std::string> RowsOf(const report::Electrons& electrons) {
    std::vector<std::string> rows;
    electrons.ForEachRow([&](std::string_view row) { rows.emplace_back(row); });
    return rows;
}

TEST(Records, APartFilesRowsComeBackAsCellsThatWriteTheSameBytes) {
    for (parts::Setup setup : Setups())
        for (const bool hits : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << parts::ElectronsOf(setup) << " electrons, hits " << hits);
            setup.hitPoints = hits;
            const Part part = Fly(setup, {0, parts::ElectronsOf(setup)}, 1000);
            const Part back = parts::ReadPart(parts::WritePart(part), "p");
            const std::vector<std::string> rows = RowsOf(part.electrons);
            ASSERT_EQ(RowsOf(back.electrons), rows);
            // What the part holds are the values its rows were read as, not their text.
            const std::vector<report::ElectronEnd> ends = back.electrons.Ends();
            ASSERT_EQ(ends.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::vector<std::string> cells = Split(rows[i]);
                EXPECT_EQ(ends[i].electron, static_cast<std::int64_t>(i));
                EXPECT_EQ(ends[i].line, cells[11].empty() ? -1 : std::stoll(cells[11]));
                EXPECT_EQ(ends[i].landed, cells[16] == "landed");
                EXPECT_EQ(ends[i].energy.has_value(), !cells[15].empty());
                if (ends[i].energy) {
                    EXPECT_EQ(*ends[i].energy, numtext::TextToReal(cells[15], '.')) << rows[i];
                }
                EXPECT_EQ(ends[i].hitEnergy.has_value(), hits && !cells[20].empty());
            }
        }
}

TEST(Records, EveryRealCellWritesAgainAsItWasRead) {
    // Any text RealToText writes, in each of a row's real cells, is read as a long double that
    // is written as the same text again.
    const std::string row = "7,1,2,25,0,3,0.24,30,0,30,0,0,collector,0,1,5.5,landed,1,2,3,4";
    const std::vector<std::string> cells = Split(row);
    const int reals[] = {3, 4, 6, 7, 8, 9, 10, 15, 17, 18, 19, 20};
    std::vector<std::string> texts = {
        "0",
        "-0.000123456789012345",
        "0.001",
        "123456789012345",
        "99999999999999.9",
        "999999999999999",
        "1E15",
        "9.99999999999999E-5",
        "1.18973149535723E4932",
        "-1.18973149535723E4932",
        "3.36210314311210E-4932",  // not as RealToText writes it: refused
        "3.3621031431121E-4932",
        "6.72420628622418E-4932",
    };
    std::uint64_t seed = 7;
    auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 20000; ++i) {
        const auto mantissa = static_cast<core::extended>(next() >> 1) / 9223372036854775808.0L;
        const int power = static_cast<int>(next() % 32700) - 16350;
        texts.push_back(numtext::RealToText((i % 2 ? -1 : 1) * std::ldexp(mantissa, power), '.'));
    }
    int read = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::vector<std::string> changed = cells;
        changed[static_cast<std::size_t>(reals[i % std::size(reals)])] = texts[i];
        const std::string text = Join(changed);
        const std::optional<report::RowCells> back = report::ReadRow(text);
        if (!report::RealOrEmpty(texts[i])) {
            EXPECT_FALSE(back.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(report::ElectronRow(*back), text);
        ++read;
    }
    EXPECT_GT(read, 20000);
    // The row as it was, and without the hit's cells.
    ASSERT_TRUE(report::ReadRow(row));
    EXPECT_EQ(report::ElectronRow(*report::ReadRow(row)), row);
    const std::string plain = row.substr(0, row.find(",landed") + 7);
    EXPECT_EQ(report::ElectronRow(*report::ReadRow(plain)), plain);
}

TEST(Records, TheFuzzersPartsWriteTheirRowsAgain) {
    int withRows = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VALTRUNE_PART_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // As the fuzzer reads it: with its end line.
        std::string text{std::istreambuf_iterator<char>(in), {}};
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += "end " + parts::lines::Hex(parts::lines::Checksum(text)) + '\n';
        Part part;
        try {
            part = parts::ReadPart(text, "p");
        } catch (const parts::PartError&) {
            continue;  // a part the reader refuses
        }
        if (!part.hasElectrons) continue;
        ++withRows;
        // The rows as the file has them: the lines after "electrons N".
        const auto at = text.find('\n', text.find("\nelectrons ") + 1) + 1;
        std::vector<std::string> rows;
        for (std::size_t from = at; rows.size() < static_cast<std::size_t>(part.electrons.Count());
             from = text.find('\n', from) + 1)
            rows.push_back(text.substr(from, text.find('\n', from) - from));
        EXPECT_EQ(RowsOf(part.electrons), rows);
    }
    EXPECT_GT(withRows, 0);
}

TEST(Records, EveryKindOfBlockGivesTheEnginesEnds) {
    for (parts::Setup setup : Setups()) {
        const std::int64_t total = parts::ElectronsOf(setup);
        SCOPED_TRACE(total);
        setup.hitPoints = true;
        const Part whole = Fly(setup, {0, total}, engine::kRecordsInMemory);
        const std::vector<report::ElectronEnd> ends = whole.electrons.Ends();
        ASSERT_EQ(static_cast<std::int64_t>(ends.size()), whole.tally.emitted);
        // From the engine's file, and from the workers' record files: the same values.
        EXPECT_EQ(Fly(setup, {0, total}, 7).electrons.Ends(), ends);
        for (int jobs : {2, 3})
            EXPECT_EQ(
                parts::FlyOnWorkers(setup, {0, total}, kFrame, jobs, "t", true).electrons.Ends(),
                ends)
                << jobs << " workers";
        // From a part file: the values of the rows' 15 digits.
        const std::vector<report::ElectronEnd> read =
            parts::ReadPart(parts::WritePart(whole), "p").electrons.Ends();
        ASSERT_EQ(read.size(), ends.size());
        const auto rounded = [](std::optional<core::extended> v) {
            return v ? std::optional(numtext::TextToReal(numtext::RealToText(*v, '.'), '.')) : v;
        };
        for (std::size_t i = 0; i < ends.size(); ++i) {
            report::ElectronEnd e = ends[i];
            e.energy = rounded(e.energy);
            e.hitEnergy = rounded(e.hitEnergy);
            EXPECT_EQ(read[i], e) << i;
        }
    }
}

}  // namespace
