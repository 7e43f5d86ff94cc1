// A sweep's case tables and their CSV.
#include "report/cases.h"

#include <utility>

#include "numtext/numtext.h"
#include "report/report.h"

namespace parts {

using core::extended;

// The electrons per line go to one of two counters, and the ring count and the energy sum come
// from the total over the lines. Emitted and landed are taken from the tally by themselves, so
// none of these figures is derived from another.
CaseCounts CountsOf(const engine::Tally& t) {
    CaseCounts n;
    n.emitted = t.emitted;
    for (const auto& [line, count] : t.lines)
        (report::IsCollector(line) ? n.collectors : n.deflectors) += count.electrons;
    const engine::LineCount total = report::Total(t);
    n.inRing = total.inRing;
    n.energy = total.energySum;
    n.landed = engine::LandedCount(t);
    return n;
}

// A swept integrator already has its own column among the axes, so the answer is no before any
// case is looked at. Cases that never ran count here too, since only their settings are read.
bool NamesIntegrator(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases) {
    for (const SweepAxis& a : axes)
        if (a.row == kIntegratorAxis) return false;
    for (const SweepCase& c : cases)
        if (c.integrator != engine::Integrator::Model) return true;
    return false;
}

// `results` runs parallel to `cases`: result i belongs to case i, so it must be at least as long.
std::vector<std::vector<std::string>> CaseTable(const std::vector<SweepAxis>& axes,
                                                const std::vector<SweepCase>& cases,
                                                const std::vector<CaseResult>& results) {
    const bool integrator = NamesIntegrator(axes, cases);
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> header;
    for (const SweepAxis& a : axes)
        header.push_back(a.key);
    for (const char* h : {"emitted", "on_collectors", "on_deflectors", "in_ring", "stopped",
                          "given_up", "mean_final_energy_ev", "error"})
        header.push_back(h);
    if (integrator) header.push_back("integrator");
    // Read before the header is moved into the table, which leaves `header` unspecified.
    const std::size_t columns = header.size();
    table.reserve(cases.size() + 1);
    table.push_back(std::move(header));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<std::string> row;
        row.reserve(columns);
        row.insert(row.end(), cases[i].values.begin(), cases[i].values.end());
        const CaseResult& r = results[i];
        if (!r.ran) {
            // Seven blanks stand for the columns from emitted to mean_final_energy_ev, so the
            // error still lands under its own heading. A column added to that part of the header
            // changes this number too.
            row.insert(row.end(), 7, "");
        } else {
            const engine::Tally& t = r.run.tally;
            const CaseCounts n = CountsOf(t);
            row.push_back(std::to_string(t.emitted));
            row.push_back(std::to_string(n.collectors));
            row.push_back(std::to_string(n.deflectors));
            row.push_back(std::to_string(n.inRing));
            row.push_back(std::to_string(t.stopped));
            row.push_back(std::to_string(t.notLanded));
            row.push_back(report::MeanEnergy({n.landed, n.inRing, n.energy}, '.'));
        }
        // A worker's failure takes precedence over the error in the result.
        row.push_back(r.failure.empty() ? r.error.Text() : "failed: " + r.failure.Text());
        if (integrator) row.push_back(engine::IntegratorName(cases[i].integrator));
        table.push_back(std::move(row));
    }
    return table;
}

// `next_` is a case's index in the whole sweep, while `ended_` counts from the block's first case,
// hence the `- first_` wherever it is indexed. The integrator's column is decided from all the
// sweep's cases, not the block's.
LongCsvInOrder::LongCsvInOrder(const Sweep& sweep, std::size_t first, std::size_t count, Put put)
    : sweep_(sweep),
      first_(first),
      next_(first),
      ended_(count, false),
      integrator_(NamesIntegrator(sweep.axes, sweep.cases)),
      put_(std::move(put)) {}

void LongCsvInOrder::Head(bool integrator) {
    headed_ = true;
    put_(LongCsvHeader(sweep_.axes, integrator));
}

// `i` is an index in the sweep and must lie in the block. With first 10 and count 3, Ended(11)
// only sets a flag; Ended(10) then writes cases 10 and 11 and leaves `next_` at 12.
void LongCsvInOrder::Ended(std::size_t i) {
    ended_[i - first_] = true;
    anyEnded_ = true;
    for (; next_ - first_ < ended_.size() && ended_[next_ - first_]; ++next_) {
        if (!headed_) Head(integrator_);
        const CaseResult& r = sweep_.results[next_];
        // A case that ended without running gives no rows, but `next_` still passes it, so it does
        // not hold up the later ones.
        if (r.ran) put_(LongCsvRows(sweep_.cases[next_], r.run.tally, integrator_));
    }
}

// The loop goes on from where Ended stopped and skips the cases still open instead of waiting for
// them. It leaves `next_` at the block's end, so a second call writes nothing.
void LongCsvInOrder::Finish() {
    // The integrator's column as LongCsv of the cases that ended names it: only when one did.
    if (!headed_) Head(integrator_ && anyEnded_);
    for (; next_ - first_ < ended_.size(); ++next_) {
        const CaseResult& r = sweep_.results[next_];
        if (ended_[next_ - first_] && r.ran)
            put_(LongCsvRows(sweep_.cases[next_], r.run.tally, integrator_));
    }
}

// Every row ends in a newline, the last one too. A cell `a "b", c` becomes `"a ""b"", c"`.
std::string TableCsv(const std::vector<std::vector<std::string>>& table) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += ',';
            const std::string& cell = row[c];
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

std::string LongCsvHeader(const std::vector<SweepAxis>& axes, bool integrator) {
    std::string prefix;
    for (const SweepAxis& a : axes)
        prefix += a.key + ',';
    // The insertion below goes before the last character, so it relies on CsvHeader ending in a
    // single newline.
    std::string text = prefix + report::CsvHeader();
    // The integrator as a run's table names it: a last column.
    if (integrator) text.insert(text.size() - 1, ",integrator");
    return text;
}

// The swept values are repeated before each line's cells, and a tally without line rows gives an
// empty text.
std::string LongCsvRows(const SweepCase& c, const engine::Tally& tally, bool integrator) {
    std::string values;
    for (const std::string& v : c.values)
        values += v + ',';
    std::string text;
    for (const report::LineRow& row : report::LineRows(tally)) {
        std::string line = values + report::CsvRow(row);
        // Put before the row's closing newline, as in the header, to keep the two in step.
        if (integrator)
            line.insert(line.size() - 1, std::string(",") + engine::IntegratorName(c.integrator));
        text += line;
    }
    return text;
}

std::string LongCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepCase>& cases,
                    const std::vector<CaseResult>& results) {
    // Decided once for all the cases, so that the header and every row have the same number of
    // columns.
    const bool integrator = NamesIntegrator(axes, cases);
    std::string text = LongCsvHeader(axes, integrator);
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (results[i].ran) text += LongCsvRows(cases[i], results[i].run.tally, integrator);
    return text;
}

}  // namespace parts
