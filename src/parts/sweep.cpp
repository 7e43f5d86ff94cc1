// Sweeps: the value grammar, the cases, and their tables.
#include "parts/sweep.h"

#include <cmath>
#include <set>

#include "numtext/numtext.h"
#include "report/report.h"

namespace parts {

using core::extended;

namespace {

// A heading row would count as real here, but RowOfKey finds only rows with a key, and headings
// have none.
bool IsCountRow(int row) {
    return params::kRows[row].integer != nullptr;
}

/// A value as a parameter file writes it: 15 significant digits and a point, or a whole
/// number; raises SweepError for one that is not of the row's kind.
std::string ValueText(int row, extended v, const std::string& key) {
    // Tested for both kinds of row, so a range whose arithmetic overflowed is refused before it
    // becomes text.
    if (!std::isfinite(v)) throw SweepError("--sweep " + key + ": a value beyond the range");
    if (!IsCountRow(row)) return numtext::RealToText(v, '.');
    // Catches the steps of a range as well as typed values: plate_pairs=10:20:3 gives 10, 15 and
    // 20, but 10:20:4 would need 13.33... and is refused.
    if (v != std::nearbyint(v) || v < INT32_MIN || v > INT32_MAX)
        throw SweepError("--sweep " + key + ": " + numtext::RealToText(v, '.') +
                         " is not a whole number, and " + key + " takes whole numbers only");
    return std::to_string(static_cast<long long>(v));
}

// The number stays in the row's own unit, as the divisor is applied only by Accept: 25 for
// emitter_radius_mm is 25 here, not 0.025. A conversion error is raised again as a SweepError that
// names the key.
extended Number(int row, const std::string& text, const std::string& key) {
    try {
        if (IsCountRow(row)) return numtext::TextToInt(text);
        return numtext::TextToReal(text, '.');
    } catch (const core::ConvertError& e) {
        throw SweepError("--sweep " + key + ": " + e.what());
    }
}

// Empty pieces are kept, so n separators give n + 1 pieces: "1,,2" gives "1", "" and "2", and an
// empty text gives one empty piece.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        // At the last piece `end` is npos, and substr cuts the oversized length at the end of the
        // text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

SweepAxis ReadSweep(const std::string& text) {
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        throw SweepError("--sweep takes KEY=FROM:TO:COUNT or KEY=V1,V2,... (no \"=\" in \"" + text +
                         "\")");
    SweepAxis axis;
    // The key is compared as it stands, so a space before the "=" makes it unknown. The
    // integrator's key belongs to no row and cannot be swept.
    axis.key = text.substr(0, eq);
    axis.row = params::RowOfKey(axis.key);
    if (axis.row < 0)
        throw SweepError("--sweep: \"" + axis.key + "\" is not a parameter file's key");
    const std::string values = text.substr(eq + 1);
    // The number of pieces between colons picks the form: three are a range, one is a list
    // (perhaps of a single value), and any other number is refused.
    const std::vector<std::string> range = Split(values, ':');
    if (range.size() == 3) {
        const extended from = Number(axis.row, range[0], axis.key);
        const extended to = Number(axis.row, range[1], axis.key);
        long long count = 0;
        try {
            count = numtext::TextToInt(range[2]);
        } catch (const core::ConvertError&) {
            // Out of range on purpose, so that a count that does not convert gets the same message
            // as one too small or too large.
            count = -1;
        }
        if (count < 1 || count > 100000)
            throw SweepError("--sweep " + axis.key + ": the count \"" + range[2] +
                             "\" is not a whole number from 1 to 100000");
        // For 0:1:5 the step is a quarter, giving 0, 0.25, 0.5, 0.75 and 1. The last value is `to`
        // itself, not the formula's result, so rounding cannot shift the end.
        for (long long i = 0; i < count; ++i) {
            const extended v =
                count == 1 ? from : from + (to - from) * static_cast<extended>(i) / (count - 1);
            axis.values.push_back(ValueText(axis.row, i == count - 1 ? to : v, axis.key));
        }
        return axis;
    }
    if (range.size() != 1)
        throw SweepError("--sweep " + axis.key + ": FROM:TO:COUNT takes three numbers");
    // Each value is converted and written anew, not kept as typed, so lists and ranges put the
    // same form of number into setups and tables.
    for (const std::string& v : Split(values, ','))
        axis.values.push_back(ValueText(axis.row, Number(axis.row, v, axis.key), axis.key));
    if (axis.values.size() > 100000)
        throw SweepError("--sweep " + axis.key + ": more than 100000 values");
    return axis;
}

std::vector<SweepCase> SweepCases(const Setup& base, const std::vector<SweepAxis>& axes) {
    // Two axes on one row would overwrite each other's text in the setup while the tables still
    // listed both values.
    std::set<int> rows;
    for (const SweepAxis& a : axes)
        if (!rows.insert(a.row).second) throw SweepError("--sweep " + a.key + " is given twice");
    // Starts from one case without values, which each axis multiplies: axes of 2 and 3 values give
    // 6 cases, and no axes give the base setup alone.
    std::vector<SweepCase> cases(1, {{}, base});
    for (const SweepAxis& a : axes) {
        std::vector<SweepCase> next;
        for (const SweepCase& c : cases)
            for (const std::string& v : a.values) {
                // The values are appended in the order of the axes, which the tables' key columns
                // rely on.
                SweepCase n = c;
                n.values.push_back(v);
                n.setup.texts[a.row] = v;
                next.push_back(n);
            }
        cases = next;
    }
    return cases;
}

// Cases and results are matched by index, so `results` needs an entry for every case, also for one
// that did not run.
std::vector<std::vector<std::string>> CaseTable(const std::vector<SweepAxis>& axes,
                                                const std::vector<SweepCase>& cases,
                                                const std::vector<CaseResult>& results) {
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> header;
    for (const SweepAxis& a : axes)
        header.push_back(a.key);
    // The cells below are pushed in this same order; a column added here needs its cell there, and
    // a wider blank fill for cases that did not run.
    for (const char* h : {"emitted", "on_collectors", "on_deflectors", "in_ring", "stopped",
                          "given_up", "mean_final_energy_ev", "error"})
        header.push_back(h);
    table.push_back(header);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::string> row = cases[i].values;
        const CaseResult& r = results[i];
        if (!r.ran) {
            // Blanks for the seven columns between the swept values and the error, so that the
            // error stays in its own column.
            row.insert(row.end(), 7, "");
        } else {
            const engine::Tally& t = r.run.tally;
            std::int64_t collectors = 0, deflectors = 0, inRing = 0;
            engine::ExactSum energy;
            // Even line numbers count as collectors and odd ones as deflectors.
            for (const auto& [line, count] : t.lines) {
                (line % 2 == 0 ? collectors : deflectors) += count.electrons;
                inRing += count.inRing;
                energy += count.energySum;
            }
            // What landed under `other` enters the ring count and the energy, but neither the
            // collectors' nor the deflectors' column.
            inRing += t.other.inRing;
            energy += t.other.energySum;
            const std::int64_t landed = engine::LandedCount(t);
            row.push_back(std::to_string(t.emitted));
            row.push_back(std::to_string(collectors));
            row.push_back(std::to_string(deflectors));
            row.push_back(std::to_string(inRing));
            row.push_back(std::to_string(t.stopped));
            row.push_back(std::to_string(t.notLanded));
            // With nothing landed there is no mean, and the cell stays empty instead of dividing
            // by zero. Otherwise the summed energy is divided once, so each electron weighs the
            // same whatever its line.
            row.push_back(landed == 0 ? ""
                                      : numtext::RealToText(
                                            energy.Value() / static_cast<extended>(landed), '.'));
        }
        // Written for cases that ran too, since a run can end with an error and still have a
        // tally.
        row.push_back(r.error);
        table.push_back(row);
    }
    return table;
}

std::string TableCsv(const std::vector<std::vector<std::string>>& table) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += ',';
            const std::string& cell = row[c];
            // Only a cell with a comma, a quote or a line break is quoted, its inner quotes
            // doubled: a "b" becomes "a ""b""".
            if (cell.find_first_of(",\"\n") == std::string::npos) {
                text += cell;
                continue;
            }
            text += '"';
            for (char ch : cell)
                text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            text += '"';
        }
        text += '\n';
    }
    return text;
}

std::string LongCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases,
                    const std::vector<CaseResult>& results) {
    std::string prefix;
    for (const SweepAxis& a : axes)
        prefix += a.key + ',';
    std::string text;
    // The CSV of an empty tally serves as the header. The prefix is put before it just once, so it
    // must be a single line.
    const std::string csv = report::Csv(engine::Tally{});
    text = prefix + csv;  // the header
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A case that did not run has no rows here; its error shows only in the case table.
        if (!results[i].ran) continue;
        std::string values;
        for (const std::string& v : cases[i].values)
            values += v + ',';
        const std::string rows = report::Csv(results[i].run.tally);
        std::size_t start = rows.find('\n') + 1;  // past the header
        while (start < rows.size()) {
            // Each row is copied with its line break, and the next starts right after it, so every
            // row of the report's CSV must end with one.
            const auto end = rows.find('\n', start);
            text += values + rows.substr(start, end - start + 1);
            start = end + 1;
        }
    }
    return text;
}

}  // namespace parts
