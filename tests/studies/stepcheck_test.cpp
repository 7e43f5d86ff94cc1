// The time step check's comparison: only landed electrons are compared, an electron that lands
// at no step is never on "the same line", and one that lands at one step only has moved.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "engine/tally.h"
#include "numtext/numtext.h"
#include "params/params.h"
#include "report/electrons.h"
#include "runs/workers.h"
#include "studies/fake_executor.h"
#include "studies/stepcheck.h"
#include "studies/stepcheck_study.h"

namespace {

/// An electron's end at one step: its plate line, -1 for one given up.
using Ends = std::vector<int>;

/// A run whose electrons end so; the rows hold what the comparison reads.
parts::Part RunOf(const Ends& ends) {
    parts::Part run;
    run.total = static_cast<std::int64_t>(ends.size());
    std::string rows;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const int line = ends[i];
        const std::string number = std::to_string(i);
        // A landed row and a given-up one have the same seventeen fields: the line, its collector
        // and the number after it stay empty for a flight given up. Each landed electron gets the
        // same energy, 5.5, so between two such runs only the plate lines can differ.
        rows += number + ",0,0,25,0,10,0.8,30,0,30,0," +
                (line < 0 ? std::string(",,,0,0.5,given_up")
                          : std::to_string(line) + ",collector," + std::to_string(line / 2) +
                                ",1,5.5,landed") +
                '\n';
        // The tally has to agree with the rows, since the report's given-up counts are checked
        // against these runs too. The test for -1 also keeps a given-up electron from indexing the
        // lines.
        if (line >= 0) ++run.tally.lines[line].electrons;
        run.tally.notLanded += line < 0;
    }
    run.tally.emitted = run.total;
    run.hasElectrons = true;
    run.electrons.AddRows(std::move(rows), run.total);
    return run;
}

// Each run stands for one step, the coarsest first, and pair k compares run k with run k + 1. An
// electron counts as landed in a pair when it lands at either of the two steps, and as the same
// only when it lands on one line at both.
TEST(StepCheck, ComparesLandedElectronsOnly) {
    const struct {
        const char* name;
        Ends at[3];
        std::int64_t landed[2], same[2], never;
    } cases[] = {
        {"none lands", {{-1, -1}, {-1, -1}, {-1, -1}}, {0, 0}, {0, 0}, 2},
        {"all on their lines", {{0, 2}, {0, 2}, {0, 2}}, {2, 2}, {2, 2}, 0},
        {"some never land", {{0, -1, 4}, {0, -1, 4}, {0, -1, 4}}, {2, 2}, {2, 2}, 1},
        {"lands at the finest step only", {{-1, 2}, {-1, 2}, {6, 2}}, {1, 2}, {1, 1}, 0},
        {"lands at the coarse step only", {{6, 2}, {-1, 2}, {-1, 2}}, {2, 1}, {1, 1}, 0},
        {"moves", {{6, 2}, {8, 2}, {8, 0}}, {2, 2}, {1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts::StepCheck check;
        for (std::size_t k = 0; k < 3; ++k)
            check.runs[k] = RunOf(c.at[k]);
        for (int k = 0; k < 2; ++k) {
            const parts::StepChange change = parts::CompareSteps(check, k);
            EXPECT_EQ(change.landed, c.landed[k]) << k;
            EXPECT_EQ(change.same, c.same[k]) << k;
            // Every landed electron that is not on the same line must be listed as moved,
            // including one that lands on one side only. In "moves" the first pair lists electron
            // 0 (6 to 8), the second electron 1 (2 to 0).
            EXPECT_EQ(static_cast<std::int64_t>(change.moved.size()), change.landed - change.same)
                << k;
        }
        EXPECT_EQ(parts::NeverLanded(check), c.never);
    }
}

TEST(StepCheck, TheReportCountsLandedElectronsAndTheFlightsGivenUp) {
    parts::StepCheck check;
    check.steps = {"0.08", "0.04", "0.02"};
    const Ends ends[3] = {{0, -1, 4}, {0, -1, -1}, {0, -1, 4}};
    for (std::size_t k = 0; k < 3; ++k) {
        check.runs[k] = RunOf(ends[k]);
        // The report quotes this limit in its sentence on flights given up, so the runs need it
        // although nothing is flown here.
        check.runs[k].setup.maxSteps = 5000;
    }
    const std::string text = parts::StepCheckText(check);
    // Each expected piece holds its line breaks, so a moved electron must be listed directly under
    // the count it belongs to.
    for (const char* line : {
             "at half the time step 1 of 2 landed electrons end on the same plate line\n"
             "  electron 2: line 4 -> not landed\n",
             "at a quarter of the time step 1 of 2 landed electrons end on the same plate line as "
             "at half\n"
             "  electron 2: not landed -> line 4\n",
             "1 of 3 electrons did not land at any of the three steps\n",
             "; a flight is given up after 5000 steps\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The table's given-up row: 1, 2 and 1 flights.
    const auto row = text.find("given up", text.find("\n\n"));
    ASSERT_NE(row, std::string::npos);
    // Splitting at white space leaves the table's column widths out of the test; the label "given
    // up" becomes two cells.
    std::istringstream words(text.substr(row, text.find('\n', row) - row));
    std::vector<std::string> cells;
    for (std::string w; words >> w;)
        cells.push_back(w);
    EXPECT_EQ(cells, (std::vector<std::string>{"given", "up", "1", "2", "1"}));
}

/// A run whose electrons all land on line 0 with these final and hit energies (none: the
/// row has no hit's energy; NaN: the electron is given up).
parts::Part RunWithEnergies(const std::vector<double>& energies, const std::vector<double>& hits) {
    parts::Part run;
    run.total = static_cast<std::int64_t>(energies.size());
    std::string rows;
    for (std::size_t i = 0; i < energies.size(); ++i) {
        // NaN marks a flight given up at this step. Its row has no line and is tallied as not
        // landed, yet it may still carry a hit energy, which lets a test check that such a hit is
        // left out.
        const bool landed = !std::isnan(energies[i]);
        rows += std::to_string(i) + ",0,0,25,0,10,0.8,30,0,30,0," +
                (landed ? "0,collector,0,1," + numtext::RealToText(energies[i], '.') + ",landed"
                        : std::string(",,,0,0.5,given_up")) +
                ",1,2,3," + (i < hits.size() ? numtext::RealToText(hits[i], '.') : "") + '\n';
        if (landed) ++run.tally.lines[0].electrons;
        run.tally.notLanded += !landed;
    }
    run.tally.emitted = run.total;
    run.hasElectrons = true;
    // These rows end in four more fields than those of RunOf, the last being the hit's energy, so
    // the hit columns are switched on before the rows are added. Where the hits run out, that last
    // field is empty.
    run.electrons.SetHitColumns(true);
    run.electrons.AddRows(std::move(rows), run.total);
    return run;
}

/// A run of one electron landed on line 0 at this speed, as the engine's record holds it.
parts::Part RecordedRun(double speed) {
    parts::Part run;
    run.total = 1;
    run.tally.emitted = 1;
    run.tally.lines[0].electrons = 1;
    run.hasElectrons = true;
    // The run is handed over as a binary record, not as text, so the end velocity keeps every bit.
    // That is the difference the test of the records' values relies on.
    engine::Records records;
    records.timeStep = 8e-11L;
    records.hitColumns = true;
    engine::ElectronRecord r;
    r.start = {0.025, 0};
    r.end = {0.03, 0};
    r.endVel = {speed, 0};
    r.steps = 10;
    r.line = 0;
    r.fateCode = static_cast<std::uint32_t>(engine::Fate::Landed);
    r.ended = 1;
    records.list = {r};
    run.electrons.TakeRun(records);
    return run;
}

TEST(StepCheck, ComparesTheRecordsValuesNotTheirRowsFifteenDigits) {
    // Final energies one or two units apart in their last bits whose rows' 15 digits are
    // alike: at the first such speed from 1.3e6 m/s on, in steps of 1 km/s.
    const auto energy = [](double v) { return engine::KineticEnergy({v, 0}); };
    const auto text = [&](double v) { return numtext::RealToText(energy(v), '.'); };
    double speeds[3] = {1.3e6, 0, 0};
    // Near 1.3e6 neighbouring doubles are 2^-32 apart, under two parts in 10^16, so the energy
    // moves by about four parts in 10^16. That is mostly hidden in 15 digits, but a rounding
    // boundary can fall between two neighbours; the search then goes on to the next speed.
    for (;; speeds[0] += 1000) {
        speeds[1] = std::nextafter(speeds[0], 2e6);
        speeds[2] = std::nextafter(speeds[1], 2e6);
        // Both pairs of neighbours must read alike, because both comparisons are expected to find
        // no change in the rows.
        if (text(speeds[0]) == text(speeds[1]) && text(speeds[1]) == text(speeds[2])) break;
    }
    parts::StepCheck records, rows;
    std::array<core::extended, 3> energies{};
    for (std::size_t k = 0; k < 3; ++k) {
        records.runs[k] = RecordedRun(speeds[k]);
        energies[k] = energy(speeds[k]);
        // The second check starts as a copy and has only its electrons replaced, by the same
        // records written out as text and read back. The header and its line break are cut off
        // first, as AddRows takes rows alone.
        rows.runs[k] = records.runs[k];
        rows.runs[k].electrons = {};
        rows.runs[k].electrons.SetHitColumns(true);
        rows.runs[k].electrons.AddRows(report::ElectronsCsv(records.runs[k].electrons)
                                           .substr(report::ElectronsHeader(true).size() + 1),
                                       1);
    }
    // If the energies were equal as well, the exact comparison below would find zero and could not
    // be told from the one through text.
    ASSERT_NE(energies[0], energies[1]);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const parts::StepChange exact = parts::CompareSteps(records, k);
        EXPECT_EQ(exact.landedInBoth, 1);
        // Exact equality is meant here: the expected change comes from the same energy function.
        // With one electron landed, the mean change is also the largest.
        EXPECT_EQ(exact.largest, std::fabs(energies[k + 1] - energies[k]));
        EXPECT_EQ(exact.meanChange, exact.largest);
        EXPECT_EQ(exact.largestElectron, 0);
        const parts::StepChange read = parts::CompareSteps(rows, k);
        EXPECT_EQ(read.landedInBoth, 1);
        EXPECT_EQ(read.largest, 0);
    }
}

TEST(StepCheck, TheOrderAndTheValueAtAStepOfZeroOrWhyThereIsNone) {
    // Energies e(h) = 5 + c h^p at h = 0.08, 0.04 and 0.02 (c = 100: the changes 3 and 1.5 eV
    // for p = 1): the order is p and the value at a step of zero is 5.
    const auto at = [](double p, double c, double h) { return 5 + c * std::pow(h, p); };
    // In "first order" the final energies are 13, 9 and 7, so the changes are 4 and 2, p = log2(4
    // / 2) = 1, and the value at zero is 7 - 2 / (2^1 - 1) = 5. The hits are 11.4, 6.6 and 5.4:
    // changes 4.8 and 1.2, p = 2, and 5.4 - 1.2 / 3 = 5.
    const struct {
        const char* name;
        // Indexed by step, then by electron. An electron missing at one step drops out of the
        // means at all three: with 9, NAN and 1, only the other electron's changes of 1 and 0.5
        // remain.
        std::vector<double> energies[3];
        std::vector<double> hits[3];
        const char* final;  ///< the final energy's line(s)
        const char* hit;
    } cases[] = {
        {"first order",
         {{at(1, 100, 0.08)}, {at(1, 100, 0.04)}, {at(1, 100, 0.02)}},
         {{at(2, 1000, 0.08)}, {at(2, 1000, 0.04)}, {at(2, 1000, 0.02)}},
         "final energy of a landed electron, over the 1 electrons landed with it at all three "
         "steps:\n  mean change from 0.08 to 0.04 ns: 4 eV; from 0.04 to 0.02 ns: 2 eV\n"
         "  observed order p = 1.00; extrapolated to a step of zero: 5 eV (the mean at 0.02 ns: "
         "7 eV)\n",
         "  observed order p = 2.00; extrapolated to a step of zero: 5 eV (the mean at 0.02 ns: "
         "5.4 eV)\n"},
        {"changes of both signs, the mean of their sizes",
         {{7, 3}, {6, 4}, {5.5, 4.5}},
         {{}, {}, {}},
         "  mean change from 0.08 to 0.04 ns: 1 eV; from 0.04 to 0.02 ns: 0.5 eV\n"
         "  observed order p = 1.00; extrapolated to a step of zero: 5 eV",
         "hit energy of a landed electron: no order, no electron landed with it at all three "
         "steps\n"},
        {"nothing landed at one step",
         {{7, 6}, {NAN, NAN}, {5, 5}},
         {{7, 6}, {1, 1}, {5, 5}},
         "final energy of a landed electron: no order, no electron landed with it at all three "
         "steps\n",
         "hit energy of a landed electron: no order, no electron landed with it at all three "
         "steps\n"},
        {"only those landed at every step",
         {{7, 9}, {6, NAN}, {5.5, 1}},
         {{}, {}, {}},
         "over the 1 electrons landed with it at all three steps:\n"
         "  mean change from 0.08 to 0.04 ns: 1 eV; from 0.04 to 0.02 ns: 0.5 eV\n",
         "hit energy of a landed electron: no order"},
        {"no change",
         {{5}, {5}, {5}},
         {{5}, {6}, {6}},
         "  no order: the values do not change with the step\n",
         "  no order: the mean change from 0.04 to 0.02 ns is 0\n"},
        {"a change that grows",
         {{5}, {6}, {8}},
         {{6}, {6}, {7}},
         "  observed order p = -1.00; no value at a step of zero: the change does not shrink "
         "with the step\n",
         "  no order: the mean change from 0.08 to 0.04 ns is 0\n"},
    };
    // With 7, 6, 5.5 and 3, 4, 4.5 the signed changes cancel, so the order must come from their
    // sizes, 1 and 0.5, while the extrapolation stays at the unchanged mean of 5. A mean change of
    // 0 at either pair leaves no ratio to take an order from, hence the separate wordings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts::StepCheck check;
        check.steps = {"0.08", "0.04", "0.02"};
        for (std::size_t k = 0; k < 3; ++k)
            check.runs[k] = RunWithEnergies(c.energies[k], c.hits[k]);
        const std::string text = parts::StepCheckText(check);
        // After the lines the report had before, in the order of its quantities.
        const auto order = text.find("\nthe order of convergence with the integrator model:\n");
        ASSERT_NE(order, std::string::npos) << text;
        // This also fails when the earlier sentence is absent, since find then returns npos, the
        // largest value there is.
        EXPECT_GT(order, text.find("electrons did not land at any of the three steps"));
        // Both searches start at the section's heading, so that no earlier text can match.
        const auto final = text.find(c.final, order), hit = text.find(c.hit, order);
        EXPECT_NE(final, std::string::npos) << c.final << "\nin\n" << text;
        EXPECT_NE(hit, std::string::npos) << c.hit << "\nin\n" << text;
        // The same wording may occur for either quantity, so the final energy's lines must come
        // before the hit energy's begin.
        EXPECT_LT(final, text.find("hit energy of a landed electron", order));
        // Zero changes and given-up energies must end in words, never in a printed non-number.
        for (const char* word : {"nan", "inf"})
            EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
}

TEST(StepCheck, TheIntegratorIsNamedInTheReportAndTheTable) {
    for (const engine::Integrator integrator :
         {engine::Integrator::Model, engine::Integrator::Leapfrog, engine::Integrator::Rk4}) {
        const std::string name = engine::IntegratorName(integrator);
        SCOPED_TRACE(name);
        parts::StepCheck check;
        check.steps = {"0.08", "0.04", "0.02"};
        for (std::size_t k = 0; k < 3; ++k) {
            // The energies 7, 6 and 5 change by 1 twice, so p = log2(1) = 0, and 2^0 - 1 = 0
            // leaves nothing to divide by: an order, but no value at zero.
            check.runs[k] = RunWithEnergies({7.0 - static_cast<double>(k)}, {});
            check.runs[k].setup.integrator = integrator;
        }
        EXPECT_NE(parts::StepCheckText(check).find("with the integrator " + name + ":\n"),
                  std::string::npos);
        EXPECT_EQ(parts::StepOrderSummary(check),
                  "the integrator " + name +
                      "; the final energy's observed order p = 0.00, no value at a step of zero");
        // The table as a run's: the model's without the column, another's with it last.
        const std::string csv = parts::StepCheckCsv(check);
        const std::string header = csv.substr(0, csv.find('\n'));
        const std::string row = csv.substr(header.size() + 1);
        const bool model = integrator == engine::Integrator::Model;
        EXPECT_EQ(header.find(",integrator") != std::string::npos, !model) << header;
        // The size is compared first because the start of the tail would wrap around below zero
        // for a short row. The tail checked is the last row's: a comma, the name and the line
        // break.
        EXPECT_EQ(row.size() > name.size() + 2 &&
                      row.substr(row.size() - name.size() - 2) == "," + name + "\n",
                  !model)
            << row;
    }
}

/// A setup of `electrons` electrons at a time step of 0.08 ns.
parts::Setup CheckedSetup(const char* electrons) {
    // The texts are not checked here, so a test can pass an electron count that is no number and
    // see who refuses it.
    parts::Setup setup{params::DefaultTexts('.'), 5000};
    setup.texts[params::RowOfKey("electrons")] = electrons;
    setup.texts[params::RowOfKey("time_step_ns")] = "0.08";
    return setup;
}

TEST(StepCheckStudy, FliesTheThreeStepsWithRecordsAndComparesWhatTheyGave) {
    // The middle step's second electron does not land: one side of each comparison.
    const Ends ends[3] = {{0, 2}, {0, -1}, {0, 2}};
    studies::StepCheckStudy study(CheckedSetup("2"));
    // The steps are known as texts once the study is built, before any run: each is half the one
    // before.
    EXPECT_EQ(study.Steps(), (std::array<std::string, 3>{"0.08", "0.04", "0.02"}));
    // With two electrons no run is cut into blocks, so the task's index is also the step's; the
    // size asserted below holds that in place.
    testing_support::FakeExecutor executor([&](std::size_t k, const parts::Task&) {
        parts::TaskResult r;
        r.part = RunOf(ends[k]);
        return r;
    });
    std::vector<std::size_t> progress;
    study.Run(executor, {540, 359, 2000}, [&](std::size_t done, std::size_t all) {
        EXPECT_EQ(all, 3u);
        progress.push_back(done);
    });
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3}));
    ASSERT_EQ(executor.given.size(), 3u);
    const int row = params::RowOfKey("time_step_ns");
    for (std::size_t k = 0; k < 3; ++k) {
        // The comparison goes electron by electron, so each task must ask for the records and not
        // just the tally.
        EXPECT_TRUE(executor.given[k].electrons);
        EXPECT_EQ(executor.given[k].block.count, 2);
        EXPECT_EQ(executor.given[k].setup.texts[row], study.Steps()[k]);
    }
    for (int k = 0; k < 2; ++k) {
        const parts::StepChange c = parts::CompareSteps(study.Result(), k);
        EXPECT_EQ(c.landed, 2) << k;
        EXPECT_EQ(c.same, 1) << k;
        ASSERT_EQ(c.moved.size(), 1u) << k;
        EXPECT_EQ(c.moved[0].electron, 1);
        EXPECT_EQ(c.moved[0].from, k == 0 ? 2 : -1);
        EXPECT_EQ(c.moved[0].to, k == 0 ? -1 : 2);
        EXPECT_EQ(c.landedInBoth, 1) << k;
    }
    EXPECT_EQ(study.Failure(), "");
}

// The failures are gathered until the runs have ended, and then the coarsest failing step is
// named, whichever other steps failed.
TEST(StepCheckStudy, AFailedWorkerIsNamedByItsStepTheCoarsestFirst) {
    const struct {
        const char* name;
        std::vector<std::size_t> failing;
        const char* failure;  ///< "": none
    } cases[] = {
        {"none", {}, ""},
        {"the quarter", {2}, "the worker of the run at 0.02 ns was killed"},
        {"half and quarter", {2, 1}, "the worker of the run at 0.04 ns was killed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        studies::StepCheckStudy study(CheckedSetup("1"));
        testing_support::FakeExecutor executor([&](std::size_t k, const parts::Task& t) {
            // The list is only searched for the task's index, so its order does not decide which
            // failure is reported.
            for (std::size_t f : c.failing)
                if (f == k) return testing_support::FailedTask("was killed");
            return testing_support::RanTask(t);
        });
        if (*c.failure == 0) {
            EXPECT_NO_THROW(study.Run(executor, {}));
            continue;
        }
        try {
            study.Run(executor, {});
            // Reached only when Run returns without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "no WorkerError";
        } catch (const parts::WorkerError& e) {
            EXPECT_EQ(std::string(e.what()), c.failure);
        }
        EXPECT_EQ(study.Done(), 3);  // the other runs still ended
    }
}

TEST(StepCheckStudy, RefusesASetupBeforeAnythingFlies) {
    for (const char* electrons : {"x", "1.5"}) {
        SCOPED_TRACE(electrons);
        // The constructor itself throws, for a text that is no number and for a count that is not
        // whole, so no executor is needed.
        EXPECT_THROW(studies::StepCheckStudy(CheckedSetup(electrons)), params::RowError);
    }
}

}  // namespace
