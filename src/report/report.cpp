// The results table, its CSV form and its printouts.
#include "report/report.h"

#include <algorithm>

#include "numtext/numtext.h"

namespace report {

using core::extended;

namespace {

LineRow RowOf(std::int64_t b, std::int32_t plates, const engine::LineCount& count) {
    return {b, IsCollector(b), b / 2, engine::pi / plates * static_cast<extended>(b), count};
}

/// The mean final energy, eV: 15 significant digits, or `decimals` after the separator.
std::string Mean(const engine::LineCount& c, char separator, int decimals = -1) {
    // No electrons means no mean: the cell stays empty instead of dividing by zero.
    if (c.electrons == 0) return "";
    const extended mean = c.energySum.Value() / static_cast<extended>(c.electrons);
    return decimals < 0 ? numtext::RealToText(mean, separator)
                        : numtext::FixedToText(mean, decimals, separator);
}

// A percentage with one decimal, worked out in extended so that the counts are not divided as
// integers: 1 of 8 gives 12.5 %. While `whole` is 0 the cell is empty.
std::string Share(std::int64_t part, std::int64_t whole, char separator) {
    if (whole == 0) return "";
    return numtext::FixedToText(100 * static_cast<extended>(part) / whole, 1, separator) + " %";
}

}  // namespace

bool ListsEveryLine(const engine::Tally& tally) {
    // Widened before doubling, since 2 x plates may not fit in 32 bits.
    return 2 * static_cast<std::int64_t>(tally.plates) <= kMaxListedLines;
}

// A small table has a row for every line, hit or not. Above kMaxListedLines only the lines held in
// the tally get one, in the map's ascending order, so a row's index is then no longer its line
// number.
std::vector<LineRow> LineRows(const engine::Tally& tally) {
    std::vector<LineRow> rows;
    if (ListsEveryLine(tally)) {
        const std::int64_t lines = 2 * static_cast<std::int64_t>(tally.plates);
        // A negative plate count would become a huge size here; it reserves nothing, and the loop
        // adds no rows.
        rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(lines, 0)));
        for (std::int64_t b = 0; b < lines; ++b)
            rows.push_back(LineRowOf(tally, b));
    } else {
        for (const auto& [b, count] : tally.lines)
            rows.push_back(RowOf(b, tally.plates, count));
    }
    return rows;
}

// A line missing from the tally is not an error: it gets zero counts, and so an empty mean.
LineRow LineRowOf(const engine::Tally& tally, std::int64_t b) {
    const auto it = tally.lines.find(b);
    return RowOf(b, tally.plates, it == tally.lines.end() ? engine::LineCount{} : it->second);
}

// The order is header, lines, "other", total. LiveTable::Cells builds the same rows one at a time
// without the header, so a change to the order or to the condition for "other" must be made there
// too.
Table ResultsTable(const engine::Tally& tally, char separator) {
    Table table{HeaderRow()};
    for (const LineRow& r : LineRows(tally))
        table.push_back(LineCells(tally, r, separator));
    if (tally.other.electrons > 0)
        table.push_back(CountCells("other", tally.other, tally.emitted, separator));
    table.push_back(CountCells("total", Total(tally), tally.emitted, separator));
    return table;
}

// The headings stand in the order in which LineCells and CountCells fill their cells. Aligned also
// relies on the kind being column 1.
Row HeaderRow() {
    return {"line",      "kind",  "number",      "angle (°)",
            "electrons", "share", "within ring", "mean energy (eV)"};
}

// The counts come from `r`; the tally gives only the plate count and the emitted total. Shares are
// of the electrons emitted, not of those landed, so they need not add up to 100 %.
Row LineCells(const engine::Tally& tally, const LineRow& r, char separator) {
    return {std::to_string(r.line),
            KindText(r),
            std::to_string(r.number),
            numtext::RealToText(LineDegrees(tally.plates, r.line), separator),
            std::to_string(r.count.electrons),
            Share(r.count.electrons, tally.emitted, separator),
            std::to_string(r.count.inRing),
            Mean(r.count, separator, 4)};
}

// The blank cells stand for line, number and angle, which keeps the figures under the same
// headings as in LineCells.
Row CountCells(const char* kind, const engine::LineCount& c, std::int64_t emitted, char separator) {
    return {"",
            kind,
            "",
            "",
            std::to_string(c.electrons),
            Share(c.electrons, emitted, separator),
            std::to_string(c.inRing),
            Mean(c, separator, 4)};
}

// Energies are added as sums, not as means, so the total's mean is weighted by electrons: one at
// 10 eV and three at 20 eV give 70 / 4 = 17.5 eV, not 15.
engine::LineCount Total(const engine::Tally& tally) {
    engine::LineCount total;
    auto add = [&](const engine::LineCount& c) {
        total.electrons += c.electrons;
        total.inRing += c.inRing;
        total.energySum += c.energySum;
    };
    for (const auto& [b, count] : tally.lines)
        add(count);
    if (tally.other.electrons > 0) add(tally.other);
    return total;
}

std::string Summary(const engine::Tally& tally) {
    std::string s = std::to_string(tally.emitted) + " emitted, " +
                    std::to_string(engine::LandedCount(tally)) + " on plates";
    // The clauses from here on appear only when they apply, so a plain run reads just "10 emitted,
    // 10 on plates".
    if (tally.stopped > 0) s += ", " + std::to_string(tally.stopped) + " stopped by STOP";
    if (tally.notLanded > 0)
        s += ", " + std::to_string(tally.notLanded) + " given up before reaching a plate";
    if (tally.endedWithError) s += "; the run ended with an error";
    return s;
}

// Cells are written as they stand, without quoting, so none may hold a tab or a line break.
std::string TabSeparated(const Table& table) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += '\t';
            text += row[c];
        }
        text += '\n';
    }
    return text;
}

namespace {

/// The characters of a UTF-8 text (every byte but the continuation bytes).
std::size_t Width(const std::string& text) {
    // The heading "angle (°)" has 10 bytes but a width of 9, as the degree sign takes two bytes.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string Aligned(const Table& table) {
    std::vector<std::size_t> widths;
    for (const auto& row : table) {
        // Rows may differ in length; a column first met here starts at width 0.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], Width(row[c]));
    }
    // Each line written in place, in a text reserved for every line at the columns' widths: a
    // table of many rows is not copied line by line nor moved as it grows.
    std::size_t lineBytes = 1;
    // Per column: its width, 2 for the gap and 3 spare bytes; the initial 1 is the line break.
    // This is only an estimate, as the string still grows if a line needs more.
    for (std::size_t w : widths)
        lineBytes += w + 2 + 3;  // a UTF-8 character in a cell may take more bytes than width
    std::string text;
    text.reserve(table.size() * lineBytes);
    for (const auto& row : table) {
        const std::size_t start = text.size();
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += "  ";
            // Text columns to the left, numbers to the right.
            const bool left = c == 1 || row[c].empty();
            // Never below zero, because the first pass made widths[c] the largest width in this
            // column.
            const std::size_t pad = widths[c] - Width(row[c]);
            if (!left) text.append(pad, ' ');
            text += row[c];
            if (left) text.append(pad, ' ');
        }
        // Left-aligned or empty cells at the end leave padding behind; `start` keeps the trimming
        // within this line.
        while (text.size() > start && text.back() == ' ')
            text.pop_back();
        text += '\n';
    }
    return text;
}

// The columns match CsvRow's cells. Csv inserts a further heading just before the final line
// break, so the text must end with one.
std::string CsvHeader() {
    return "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev\n";
}

// The point is fixed here whatever separator the table uses, and the mean keeps its 15 digits
// where the table shows 4 decimals. A line without electrons ends in an empty cell.
std::string CsvRow(const LineRow& r) {
    return std::to_string(r.line) + ',' + KindText(r) + ',' + std::to_string(r.number) + ',' +
           numtext::RealToText(r.angle, '.') + ',' + std::to_string(r.count.electrons) + ',' +
           std::to_string(r.count.inRing) + ',' + Mean(r.count, '.') + '\n';
}

// Starts with its own "; " so that it can be put straight after another text; Model adds nothing.
std::string IntegratorNote(engine::Integrator integrator) {
    if (integrator == engine::Integrator::Model) return "";
    return std::string("; integrator ") + engine::IntegratorName(integrator);
}

// Unlike ResultsTable this writes line rows only, with no "other" or total. For Model the columns
// are just those of CsvHeader.
std::string Csv(const engine::Tally& tally, engine::Integrator integrator) {
    if (integrator == engine::Integrator::Model) {
        std::string text = CsvHeader();
        for (const LineRow& r : LineRows(tally))
            text += CsvRow(r);
        return text;
    }
    // Another integrator names itself in a last column.
    const std::string cell = std::string(",") + engine::IntegratorName(integrator) + '\n';
    std::string header = CsvHeader();
    header.insert(header.size() - 1, ",integrator");
    std::string text = header;
    for (const LineRow& r : LineRows(tally)) {
        std::string row = CsvRow(r);
        // The row's own line break goes, since `cell` brings one after the integrator's name.
        row.pop_back();
        text += row + cell;
    }
    return text;
}

const char* LineKind(std::int64_t b) {
    return IsCollector(b) ? "collector" : "deflector";
}

extended LineDegrees(std::int32_t plates, std::int64_t b) {
    return 180 / static_cast<extended>(plates) * static_cast<extended>(b);
}

// Gives other files the file-local Mean: empty without electrons, 15 significant digits when
// `decimals` is negative.
std::string MeanEnergy(const engine::LineCount& count, char separator, int decimals) {
    return Mean(count, separator, decimals);
}

}  // namespace report
