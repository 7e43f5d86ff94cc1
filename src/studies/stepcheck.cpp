// The time step check's setups, comparison and report.
#include "studies/stepcheck.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "numtext/numtext.h"
#include "report/electrons.h"
#include "report/order.h"
#include "report/report.h"

namespace parts {

using core::extended;

// Index 0 is the step as given, 1 half of it and 2 a quarter. The comparisons below rely on this
// order, from coarse to fine. A given "0.4" leads to runs at 0.4, 0.2 and 0.1 ns.
std::array<Setup, 3> StepCheckSetups(const Setup& setup) {
    const int row = params::RowOfKey("time_step_ns");
    extended step = 0;
    try {
        step = numtext::TextToReal(setup.texts[row], '.');
    } catch (const core::ConvertError& e) {
        // The converter's message knows nothing of the parameter it was reading, so it is raised
        // again with the row.
        throw params::RowError(row, e.what());
    }
    // All three start as full copies, and index 0 keeps its step's text just as it was typed.
    std::array<Setup, 3> setups{setup, setup, setup};
    // Both finer steps are divided from the number read, not from each other's text, so rounding
    // in the half's text cannot reach the quarter.
    setups[1].texts[row] = numtext::RealToText(step / 2, '.');
    setups[2].texts[row] = numtext::RealToText(step / 4, '.');
    for (Setup& s : setups)
        s.hitPoints = true;
    return setups;
}

namespace {

/// Every electron's end, as its record holds it: the engine's values where the run kept them,
/// the cells of the rows a part file held.
std::vector<report::ElectronEnd> Ends(const Part& run) {
    return run.electrons.Ends();
}

// A negative line is the -1 that CompareSteps stores for an electron that did not land.
std::string LineText(std::int64_t line) {
    return line < 0 ? "not landed" : "line " + std::to_string(line);
}

/// A line's mean final energy at one step, or "" without electrons there.
std::string Mean(const Part& run, std::int64_t line, int decimals) {
    // The tables' lines come from all three runs together, so a line may be absent from this one.
    // Its mean is then a blank cell, not a zero that would read as an energy.
    const auto it = run.tally.lines.find(line);
    if (it == run.tally.lines.end()) return "";
    return report::MeanEnergy(it->second, '.', decimals);
}

/// A line's kind as the tables name it.
const char* Kind(std::int64_t line) {
    return report::LineKind(line);
}

// Unlike Mean, a line this run never reached counts as 0: no electrons is a true count.
std::int64_t Electrons(const Part& run, std::int64_t line) {
    const auto it = run.tally.lines.find(line);
    return it == run.tally.lines.end() ? 0 : it->second.electrons;
}

// The union of the three runs' lines, ascending and without repeats, as the set keeps them. A line
// reached only at the quarter step still gets its row in the tables.
std::set<std::int64_t> Lines(const StepCheck& check) {
    std::set<std::int64_t> lines;
    for (const Part& run : check.runs)
        for (const auto& [line, count] : run.tally.lines)
            lines.insert(line);
    return lines;
}

}  // namespace

// Electrons are paired by their place in the two records, not by number, so both runs must list
// the same electrons in the same order. `coarse` can be 0 or 1 only, as run `coarse` + 1 is read
// too.
StepChange CompareSteps(const StepCheck& check, int coarse) {
    const std::vector<report::ElectronEnd> a = Ends(check.runs[static_cast<std::size_t>(coarse)]);
    const std::vector<report::ElectronEnd> b =
        Ends(check.runs[static_cast<std::size_t>(coarse) + 1]);
    StepChange change;
    // When one run holds fewer records than the other, the longer one's tail has no partner and is
    // left out of every count.
    const std::size_t n = std::min(a.size(), b.size());
    change.compared = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Past this test at least one of the two landed, so `landed` counts electrons that landed
        // in either run.
        if (!a[i].landed && !b[i].landed) continue;
        ++change.landed;
        const std::int64_t from = a[i].landed ? a[i].line : -1, to = b[i].landed ? b[i].line : -1;
        // Each electron counted in `landed` goes to exactly one side here, so `landed` equals
        // `same` plus the size of `moved`.
        if (a[i].landed && b[i].landed && from == to)
            ++change.same;
        else
            change.moved.push_back({a[i].electron, from, to});
        // The energy may be missing from a record even when the electron landed. Such a pair still
        // counts for the lines above, but not for the energy changes or `landedInBoth`.
        if (!a[i].landed || !b[i].landed || !a[i].energy || !b[i].energy) continue;
        const extended ea = *a[i].energy, eb = *b[i].energy;
        const extended d = std::fabs(eb - ea);
        ++change.landedInBoth;
        change.meanChange += d;
        // The -1 in `largestElectron` means that no pair has been measured yet, so the first one
        // is taken even when its change is 0. On a tie the earlier electron stays: changes of 0, 3
        // and 3 give the second electron.
        if (change.largestElectron < 0 || d > change.largest) {
            change.largest = d;
            // The change is relative to the coarser run's energy: from 200 to 197 eV it is 3 / 200
            // = 0.015. An energy of 0 gives 0 instead of a division by zero.
            change.largestRelative = ea != 0 ? d / std::fabs(ea) : 0;
            change.largestElectron = a[i].electron;
        }
    }
    // Until here `meanChange` holds the sum of the changes. Without a measured pair it stays 0.
    if (change.landedInBoth > 0) change.meanChange /= static_cast<extended>(change.landedInBoth);
    return change;
}

// Only the places that all three records have are looked at. `n` starts at the largest size so
// that the first record sets it.
std::int64_t NeverLanded(const StepCheck& check) {
    std::array<std::vector<report::ElectronEnd>, 3> ends;
    std::size_t n = SIZE_MAX;
    for (std::size_t k = 0; k < 3; ++k) {
        ends[k] = Ends(check.runs[k]);
        n = std::min(n, ends[k].size());
    }
    std::int64_t never = 0;
    // Each test adds 0 or 1, and a landing at any one step is enough to leave the electron out.
    for (std::size_t i = 0; i < n; ++i)
        never += !ends[0][i].landed && !ends[1][i].landed && !ends[2][i].landed;
    return never;
}

// An electron enters only if it landed with the quantity at all three steps. The three means and
// both changes are thus taken over the same electrons, and a difference between them comes from
// the step and not from who landed.
StepOrder OrderOf(const StepCheck& check, StepQuantity quantity) {
    std::array<std::vector<report::ElectronEnd>, 3> ends;
    std::size_t n = SIZE_MAX;
    for (std::size_t k = 0; k < 3; ++k) {
        ends[k] = Ends(check.runs[k]);
        n = std::min(n, ends[k].size());
    }
    const auto value = [quantity](const report::ElectronEnd& e) {
        return quantity == StepQuantity::FinalEnergy ? e.energy : e.hitEnergy;
    };
    std::array<std::vector<double>, 3> values;
    std::array<extended, 3> sums{};
    for (std::size_t i = 0; i < n; ++i) {
        bool all = true;
        // This asks whether the value is there, not whether it is nonzero: an electron with 0 eV
        // still takes part.
        for (std::size_t k = 0; k < 3; ++k)
            all = all && ends[k][i].landed && value(ends[k][i]);
        if (!all) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const extended v = *value(ends[k][i]);
            // The single values are narrowed to double for the change functions, while the sums
            // for the means stay in extended precision until they are divided.
            values[k].push_back(static_cast<double>(v));
            sums[k] += v;
        }
    }
    StepOrder order;
    order.electrons = static_cast<std::int64_t>(values[0].size());
    // Leaving here keeps the means from being divided by zero, and `order` and `zero` stay unset.
    if (order.electrons == 0) return order;
    for (std::size_t k = 0; k < 3; ++k)
        order.mean[k] = static_cast<double>(sums[k] / static_cast<extended>(order.electrons));
    // The three lists are equally long and not empty at this point, which the dereferences here
    // count on.
    order.coarse = *report::MeanAbsoluteChange(values[0], values[1]);
    order.fine = *report::MeanAbsoluteChange(values[1], values[2]);
    // A coarse change of 0.4 and a fine one of 0.1 give p = log2(4) = 2, as the step is halved
    // each time.
    order.order = report::ObservedOrder(order.coarse, order.fine);
    // The extrapolation needs p, so without an order there is no value at zero. With p = 2 and
    // means of 101 and 100.25, Richardson's formula gives 100.25 - 0.75 / 3 = 100. It may also
    // stay unset although there is an order, and the callers test both.
    if (order.order) order.zero = report::Extrapolated(order.mean[1], order.mean[2], *order.order);
    return order;
}

namespace {

/// An order with two decimals and a point, whatever the locale.
std::string OrderText(double p) {
    // to_chars writes no terminating zero, so the string is built from the two pointers. p is a
    // base 2 logarithm with few digits before the point, so the buffer is ample: 1.987 becomes
    // "1.99".
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, p, std::chars_format::fixed, 2);
    return std::string(text, end.ptr);
}

/// A quantity's lines of the report: its changes, its order and its value at a step of zero,
/// or in words why there is no order.
std::string OrderLines(const StepCheck& check, StepQuantity quantity) {
    const StepOrder o = OrderOf(check, quantity);
    std::string text = quantity == StepQuantity::FinalEnergy ? "final energy of a landed electron"
                                                             : "hit energy of a landed electron";
    if (o.electrons == 0)
        return text + ": no order, no electron landed with it at all three steps\n";
    text += ", over the " + std::to_string(o.electrons) +
            " electrons landed with it at all three steps:\n";
    text += "  mean change from " + check.steps[0] + " to " + check.steps[1] +
            " ns: " + numtext::RealToText(o.coarse, '.') + " eV; from " + check.steps[1] + " to " +
            check.steps[2] + " ns: " + numtext::RealToText(o.fine, '.') + " eV\n";
    if (!o.order) {
        if (o.coarse == 0 && o.fine == 0)
            return text + "  no order: the values do not change with the step\n";
        // Names the step pair whose mean change was 0. With steps 0.4, 0.2 and 0.1, a coarse
        // change of 0 names 0.4 to 0.2, otherwise 0.2 to 0.1 is named.
        const std::size_t k = o.coarse == 0 ? 0 : 1;
        return text + "  no order: the mean change from " + check.steps[k] + " to " +
               check.steps[k + 1] + " ns is 0\n";
    }
    text += "  observed order p = " + OrderText(*o.order);
    // A change that grows gives a negative order: 0.1 and then 0.2 is p = log2(0.5) = -1, and
    // there is no limit to extrapolate to.
    if (!o.zero)
        return text + "; no value at a step of zero: the change does not shrink with the step\n";
    return text + "; extrapolated to a step of zero: " + numtext::RealToText(*o.zero, '.') +
           " eV (the mean at " + check.steps[2] + " ns: " + numtext::RealToText(o.mean[2], '.') +
           " eV)\n";
}

}  // namespace

// Works the order out anew from the runs, for the final energy alone. The hit energy's order is
// told only in the full report.
std::string StepOrderSummary(const StepCheck& check) {
    const StepOrder o = OrderOf(check, StepQuantity::FinalEnergy);
    std::string text = std::string("the integrator ") +
                       engine::IntegratorName(check.runs[0].setup.integrator) +
                       "; the final energy's observed order ";
    if (!o.order) return text + "cannot be told";
    text += "p = " + OrderText(*o.order);
    if (!o.zero) return text + ", no value at a step of zero";
    return text + ", extrapolated to a step of zero " + numtext::RealToText(*o.zero, '.') + " eV";
}

// Looks at the errors the runs themselves ended with. A worker that failed is told by
// StepCheckStudy::Failure instead.
bool StepCheckFailed(const StepCheck& check) {
    for (const Part& run : check.runs)
        if (!run.error.empty()) return true;
    return false;
}

// The first run speaks for all three in the total, the step limit, the plates and the integrator,
// since StepCheckSetups changes only the step and the hit columns.
std::string StepCheckText(const StepCheck& check) {
    const Part& first = check.runs[0];
    std::string text = "time step check: " + check.steps[0] + " ns, half of it (" + check.steps[1] +
                       " ns) and a quarter (" + check.steps[2] + " ns); " +
                       std::to_string(first.total) +
                       " electrons each, emitted alike; a flight is given up after " +
                       std::to_string(first.setup.maxSteps) + " steps\n\n";
    report::Table table;
    const std::string at[] = {check.steps[0] + " ns", check.steps[1] + " ns",
                              check.steps[2] + " ns"};
    // Ten columns: four for the line, three counts and three means. Every row pushed below fills
    // the same ten.
    table.push_back({"line", "kind", "number", "angle (°)", "electrons at " + at[0], at[1], at[2],
                     "mean energy (eV) at " + at[0], at[1], at[2]});
    const std::int32_t plates = first.tally.plates;
    for (std::int64_t line : Lines(check)) {
        report::Row row{
            std::to_string(line), Kind(line), std::to_string(line / 2),
            plates > 0 ? numtext::RealToText(report::LineDegrees(plates, line), '.') : ""};
        for (const Part& run : check.runs)
            row.push_back(std::to_string(Electrons(run, line)));
        for (const Part& run : check.runs)
            row.push_back(Mean(run, line, 4));
        table.push_back(row);
    }
    report::Row givenUp{"", "given up", "", ""};
    for (const Part& run : check.runs)
        givenUp.push_back(std::to_string(run.tally.notLanded));
    // Flights given up have no mean energy here, so three blanks fill the row to the header's
    // width.
    givenUp.insert(givenUp.end(), 3, "");
    table.push_back(givenUp);
    text += report::Aligned(table) + '\n';
    const char* const names[] = {"at half the time step", "at a quarter of the time step"};
    const char* const against[] = {"", " as at half"};
    // The second pass sets the quarter step against the half, not against the given step, which is
    // what " as at half" tells the reader.
    for (int k = 0; k < 2; ++k) {
        const StepChange c = CompareSteps(check, k);
        text += std::string(names[k]) + ' ' + std::to_string(c.same) + " of " +
                std::to_string(c.landed) + " landed electrons end on the same plate line" +
                against[k] + '\n';
        // Caps the listing for each pair of steps: of 23 moved electrons, 20 are listed and the
        // last line says "and 3 more".
        constexpr std::size_t kShown = 20;
        for (std::size_t i = 0; i < c.moved.size() && i < kShown; ++i)
            text += "  electron " + std::to_string(c.moved[i].electron) + ": " +
                    LineText(c.moved[i].from) + " -> " + LineText(c.moved[i].to) + '\n';
        if (c.moved.size() > kShown)
            text += "  and " + std::to_string(c.moved.size() - kShown) + " more\n";
    }
    text += std::to_string(NeverLanded(check)) + " of " + std::to_string(first.total) +
            " electrons did not land at any of the three steps\n";
    text += "largest change of a landed electron's final energy:\n";
    for (int k = 0; k < 2; ++k) {
        const StepChange c = CompareSteps(check, k);
        text += "  from " + check.steps[static_cast<std::size_t>(k)] + " to " +
                check.steps[static_cast<std::size_t>(k) + 1] + " ns: ";
        // Still -1 means that no pair was measured. Going on would print a change of 0 for an
        // electron -1.
        if (c.largestElectron < 0) {
            text += "no electron landed at both\n";
            continue;
        }
        // The relative change is kept as a fraction, so 0.015 is printed as 1.5 %.
        text += numtext::RealToText(c.largest, '.') + " eV (" +
                numtext::RealToText(c.largestRelative * 100, '.') + " %), electron " +
                std::to_string(c.largestElectron) + "; the mean change " +
                numtext::RealToText(c.meanChange, '.') + " eV\n";
    }
    for (std::size_t k = 0; k < 3; ++k)
        if (!check.runs[k].error.empty())
            text += "at " + check.steps[k] +
                    " ns the run ended with an error: " + check.runs[k].error.Text() + '\n';
    text += std::string("\nthe order of convergence with the integrator ") +
            engine::IntegratorName(first.setup.integrator) + ":\n";
    text += OrderLines(check, StepQuantity::FinalEnergy);
    text += OrderLines(check, StepQuantity::HitEnergy);
    return text;
}

std::string StepCheckCsv(const StepCheck& check) {
    std::string text =
        "line,kind,number,angle_rad,electrons_dt,electrons_dt_2,electrons_dt_4,"
        "mean_final_energy_ev_dt,mean_final_energy_ev_dt_2,mean_final_energy_ev_dt_4\n";
    // Another integrator than the model's names itself in a last column, as a run's table does.
    const engine::Integrator integrator = check.runs[0].setup.integrator;
    // The leading comma is part of the text, so the same string ends the header and each row. For
    // the model's own integrator it is empty and the table has no such column.
    const std::string named = integrator == engine::Integrator::Model
                                  ? std::string()
                                  : std::string(",") + engine::IntegratorName(integrator);
    // The header already ends in a newline, and the column's name has to go in just before it.
    if (!named.empty()) text.insert(text.size() - 1, ",integrator");
    const std::int32_t plates = check.runs[0].tally.plates;
    for (std::int64_t line : Lines(check)) {
        // Columns follow the header's order. Without plates the angle is left empty, but the comma
        // the next loop writes keeps its field.
        text += std::to_string(line) + ',' + Kind(line) + ',' + std::to_string(line / 2) + ',' +
                (plates > 0
                     ? numtext::RealToText(report::LineRowOf(check.runs[0].tally, line).angle, '.')
                     : "");
        for (const Part& run : check.runs)
            text += ',' + std::to_string(Electrons(run, line));
        // A run without electrons on the line gives an empty field, not a 0.
        for (const Part& run : check.runs)
            text += ',' + Mean(run, line, -1);
        text += named + '\n';
    }
    return text;
}

}  // namespace parts
