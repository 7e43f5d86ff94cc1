// The results of a run as text, from the landing tally: the table the results window shows
// (and copies), the CSV file it saves, and the aligned printout of the batch run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/integrator.h"
#include "engine/tally.h"

namespace report {

/// Beyond this many plate lines only the lines that caught an electron are listed.
inline constexpr std::int64_t kMaxListedLines = 100000;

/// One plate line of the tally.
struct LineRow {
    std::int64_t line;     ///< b = 0 ... 2N - 1
    bool collector;        ///< even b: collector b / 2; odd b: deflector (b - 1) / 2
    std::int64_t number;   ///< the collector's or deflector's number
    core::extended angle;  ///< rad, (pi / N) * b
    engine::LineCount count;
};

/// Whether every plate line of the tally is listed (else only those with electrons).
bool ListsEveryLine(const engine::Tally& tally);
/// Every plate line of the tally in order (only those with electrons past kMaxListedLines).
std::vector<LineRow> LineRows(const engine::Tally& tally);
/// Plate line b of the tally, with what landed on it (nothing when it is not in the tally).
LineRow LineRowOf(const engine::Tally& tally, std::int64_t b);

/// The cells of one row of a table, left to right.
using Row = std::vector<std::string>;
using Table = std::vector<Row>;

/// The results table: a header row, a row per plate line, an "other" row when flights ended on
/// lines beyond the run's N, and a totals row. Numbers are written with `separator`, the mean
/// energies with four decimals (the CSV file has all fifteen digits). It is written row by row
/// by the functions below, which a display that writes only the rows it shows calls too.
Table ResultsTable(const engine::Tally& tally, char separator);

/// The table's header row.
Row HeaderRow();
/// A plate line's row: its angle in degrees for the tally's N, its share of the emitted.
Row LineCells(const engine::Tally& tally, const LineRow& row, char separator);
/// The "other" row (with `kind` "other") and the totals row ("total").
Row CountCells(const char* kind, const engine::LineCount& count, std::int64_t emitted,
               char separator);
/// What the totals row counts: every line of the tally and "other", added up.
engine::LineCount Total(const engine::Tally& tally);

/// What the table does not show: electrons emitted, stopped, given up, and an error.
std::string Summary(const engine::Tally& tally);

/// The table with tabs between cells and a newline after each row (pastes into a spreadsheet).
std::string TabSeparated(const Table& table);
/// The table with its columns aligned by spaces (the batch run's printout).
std::string Aligned(const Table& table);

/// The CSV file: a header line, then a row per plate line in order, numbers with a point.
/// With another integrator than the model's, a last column "integrator" names it.
std::string Csv(const engine::Tally& tally,
                engine::Integrator integrator = engine::Integrator::Model);
/// What the summary adds for the integrator: "" for the model's, else "; integrator NAME".
std::string IntegratorNote(engine::Integrator integrator);
/// The CSV file's header line and a plate line's row, each with its line break.
std::string CsvHeader();
std::string CsvRow(const LineRow& row);

/// Whether plate line b is a collector's (an even b) or a deflector's (an odd one).
inline bool IsCollector(std::int64_t b) {
    return b % 2 == 0;
}
/// Plate line b's kind as every table and file names it: "collector" for an even b,
/// "deflector" for an odd one.
const char* LineKind(std::int64_t b);
inline const char* KindText(const LineRow& row) {
    return LineKind(row.line);
}
/// Plate line b's angle in degrees with N = `plates`: (180 / N) * b.
core::extended LineDegrees(std::int32_t plates, std::int64_t b);
/// A line's mean final energy, eV: 15 significant digits, or `decimals` after the separator;
/// "" without electrons.
std::string MeanEnergy(const engine::LineCount& count, char separator, int decimals = -1);

}  // namespace report
