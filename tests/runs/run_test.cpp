// The engine's run: the loop, its observer, the fates of flights, and the random generator
// advanced past the electrons a block does not fly.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/records.h"
#include "engine/run.h"
#include "engine/tally.h"
#include "numtext/numtext.h"
#include "report/electrons.h"
#include "support/plate_rule.h"

using namespace engine;

namespace {

/// Records every call the run makes.
struct Recorder : RunObserver {
    struct End {
        std::int64_t index;
        Fate fate;
        std::int64_t line, steps;
    };
    std::vector<std::int64_t> emitted;
    std::vector<TElectronState> starts;
    // The steps of all flights end to end, with no marks between them; the step counts in `ends`
    // tell where each flight stops.
    std::vector<TElectronState> path;
    std::vector<End> ends;
    std::int64_t stopAfter = -1;  ///< presses STOP after this many steps in all
    void Emitted(std::int64_t index) override {
        emitted.push_back(index);
        starts.push_back(electron);
    }
    void Stepped() override {
        path.push_back(electron);
        // The path is not cleared between flights, so this counts the steps of the whole run. At
        // -1 it never matches, since the size is at least 1 here.
        if (static_cast<std::int64_t>(path.size()) == stopAfter) stopRequested = true;
    }
    void Ended(std::int64_t index, Fate fate, std::int64_t line, std::int64_t steps) override {
        ends.push_back({index, fate, line, steps});
    }
};

TEST_F(EngineTest, RunReportsEveryStepAndEveryEndInOrder) {
    params::LoadDefaults();
    electronCount = 3;
    Recorder r;
    RunElectrons(r, WholeRun());
    EXPECT_EQ(r.emitted, (std::vector<std::int64_t>{0, 1, 2}));
    ASSERT_EQ(r.ends.size(), 3u);
    EXPECT_EQ(tally.emitted, 3);
    EXPECT_EQ(LandedCount(tally), 3);
    // The path the recorder saw is the engine's own steps, taken again here one by one.
    ResetState();
    params::LoadDefaults();
    std::size_t at = 0;
    for (const auto& end : r.ends) {
        // Emission draws from the random generator, so the replay must emit in the run's order,
        // once for each flight.
        EmitElectron(EmissionSign());
        for (std::int64_t s = 0; s < end.steps; ++s, ++at) {
            // The field is taken at the position before the step, because the argument is
            // evaluated before StepElectron moves the electron.
            StepElectron(electron, FieldAt(electron));
            ASSERT_LT(at, r.path.size());
            EXPECT_EQ(electron.pos.x, r.path[at].pos.x);
            EXPECT_EQ(electron.vel.y, r.path[at].vel.y);
        }
        EXPECT_EQ(end.fate, Fate::Landed);
        EXPECT_EQ(end.line, PlateLine(VecAngle(electron.pos)));
    }
    // With the bound checked inside the loop, this shows that the flights' step counts add up to
    // the whole path, with no step left over.
    EXPECT_EQ(at, r.path.size());
}

TEST_F(EngineTest, FatesOfStoppedGivenUpAndErroringRuns) {
    struct Case {
        const char* name;
        std::int32_t plates;
        extended sensitivity;
        std::int64_t stepLimit, stopAfter;
        std::vector<Fate> fates;
        bool error;
    } cases[] = {
        {"STOP ends the flight in progress and the run", 10, 0, 0, 5, {Fate::Stopped}, false},
        {"the step limit gives up each flight",
         10,
         0,
         4,
         -1,
         {Fate::GivenUp, Fate::GivenUp, Fate::GivenUp},
         false},
        {"an arithmetic error ends the run in its first flight",
         0,
         0.01L,
         0,
         -1,
         {Fate::Error},
         true},
    };
    // Three electrons are asked for in each case, so the length of `fates` tells whether the run
    // went on: STOP and the error leave one end, the step limit all three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        params::LoadDefaults();
        electronCount = 3;
        // Set after LoadDefaults, so that loading the defaults cannot replace the case's own
        // values.
        collectorCount = c.plates;
        sensitivity = c.sensitivity;
        records.keep = true;
        Recorder r;
        r.stopAfter = c.stopAfter;
        bool raised = false;
        try {
            RunElectrons(r, WholeRun(), c.stepLimit);
        } catch (const core::MathError&) {
            // The error still reaches the caller, but the observer has been told of the flight's
            // end and the tally marked by then, as the checks below require.
            raised = true;
        }
        EXPECT_EQ(raised, c.error);
        std::vector<Fate> fates;
        for (const auto& e : r.ends)
            fates.push_back(e.fate);
        EXPECT_EQ(fates, c.fates);
        EXPECT_EQ(tally.endedWithError, c.error);
        // The records tell the same fates.
        ASSERT_EQ(records.list.size(), c.fates.size());
        for (std::size_t i = 0; i < c.fates.size(); ++i) {
            EXPECT_EQ(records.list[i].fate(), c.fates[i]);
            EXPECT_EQ(records.list[i].steps, r.ends[i].steps);
            EXPECT_EQ(records.list[i].line, ElectronRecord::kNoLine);
        }
        // The records are global: emptying them keeps this case's rows and its `keep` flag out of
        // what runs next.
        records = {};
        if (c.stepLimit > 0) {
            for (const auto& e : r.ends)
                EXPECT_EQ(e.steps, c.stepLimit);
        }
    }
}

// Every electron's record against what the run's observer saw: the start, the end of the path,
// the steps, the line by the plain rule, the ring by the radius, and the draws made again by
// the generator's own rule.
TEST_F(EngineTest, EveryElectronsRecordIsItsFlight) {
    params::LoadDefaults();
    electronCount = 30;
    records.keep = true;
    Recorder r;
    // A first index and a count: electrons 5 to 34 fly, and list[i] is the record of electron 5 +
    // i.
    RunElectrons(r, {5, 30});
    ASSERT_EQ(records.list.size(), 30u);
    EXPECT_EQ(records.first, 5);
    std::uint32_t seed = 0;
    // Each electron takes two draws, so the five before the block use up ten. The unsigned seed
    // wraps modulo 2^32, which is part of the generator's rule.
    for (int i = 0; i < 2 * 5; ++i)
        seed = seed * 134775813u + 1u;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const ElectronRecord& rec = records.list[i];
        seed = seed * 134775813u + 1u;
        // A draw is the high half of seed times range, so the product needs 64 bits. The angle is
        // drawn before the direction. From seed 0 the second draw has seed 134775814, and
        // 134775814 * 500 / 2^32 gives index 15.
        EXPECT_EQ(std::uint64_t{rec.angleIndex}, (std::uint64_t{seed} * 1000u) >> 32);
        seed = seed * 134775813u + 1u;
        EXPECT_EQ(std::uint64_t{rec.directionIndex}, (std::uint64_t{seed} * 500u) >> 32);
        EXPECT_EQ(rec.start.x, r.starts[i].pos.x);
        EXPECT_EQ(rec.start.y, r.starts[i].pos.y);
        EXPECT_EQ(rec.steps, r.ends[i].steps);
        // Now one past this flight's last step in the joined path, so at - 1 is where the flight
        // ended; that needs a flight of at least one step.
        at += static_cast<std::size_t>(rec.steps);
        const TElectronState& end = r.path[at - 1];
        EXPECT_EQ(rec.end.x, end.pos.x);
        EXPECT_EQ(rec.end.y, end.pos.y);
        EXPECT_EQ(rec.endVel.x, end.vel.x);
        EXPECT_EQ(rec.fate(), Fate::Landed);
        EXPECT_EQ(static_cast<std::int64_t>(rec.line), PlainPlateLine(VecAngle(end.pos)));
        const double radius = std::hypot(end.pos.x, end.pos.y);
        // Both radii belong to the ring.
        EXPECT_EQ(rec.inRing == 1, radius >= 0.027 && radius <= 0.048);
        // Its row: the number, the line's kind and number, the energy and the fate.
        const std::optional<report::RowCells> row = report::ReadRow(
            report::ElectronRow(rec, 5 + static_cast<std::int64_t>(i), records.timeStep));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->electron, 5 + static_cast<std::int64_t>(i));
        EXPECT_EQ(row->Line(), PlainPlateLine(VecAngle(end.pos)));
        ASSERT_TRUE(row->Has(report::RowCells::FinalEnergy));
        // The row's energy has been through text and lost digits, so both values are compared as
        // written rather than bit for bit.
        EXPECT_EQ(numtext::RealToText(row->Real(report::RowCells::FinalEnergy), '.'),
                  numtext::RealToText(KineticEnergy(end.vel), '.'));
        EXPECT_EQ(row->fate, Fate::Landed);
    }
    EXPECT_EQ(at, r.path.size());
    // The commas in the search below make it match whole cells: 3 steps would be found as
    // ",3,0.24,".
    const std::string first = report::ElectronRow(records.list[0], 5, records.timeStep);
    EXPECT_EQ(first.substr(first.rfind(',') + 1), "landed");
    // The flight time is the steps times the time step, in ns.
    EXPECT_NE(first.find("," + std::to_string(records.list[0].steps) + "," +
                         numtext::RealToText(records.list[0].steps * 0.08L, '.') + ","),
              std::string::npos);
    records = {};
}

TEST_F(EngineTest, SkippingDrawsIsDrawingThem) {
    for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, (1ull << 20) + 5}) {
        SCOPED_TRACE(n);
        randSeed = 12345;
        // The range scales only the number returned, not the seed, so 7 stands for any range.
        for (std::uint64_t i = 0; i < n; ++i)
            RandomDraw(7);
        const std::uint32_t drawn = randSeed;
        // Back to the same start, so that the jump and the single draws can be compared by the
        // seed they leave.
        randSeed = 12345;
        SkipDraws(n);
        EXPECT_EQ(randSeed, drawn);
    }
}

TEST_F(EngineTest, ABlockEmitsItsElectronsAsTheWholeRunDoes) {
    params::LoadDefaults();
    electronCount = 10;
    Recorder whole;
    RunElectrons(whole, WholeRun());
    ResetState();
    params::LoadDefaults();
    Recorder block;
    RunElectrons(block, {7, 2});
    EXPECT_EQ(block.emitted, (std::vector<std::int64_t>{7, 8}));
    ASSERT_EQ(block.ends.size(), 2u);
    // The block's ends count from its own first electron: 0 is electron 7 and 1 is electron 8.
    EXPECT_EQ(block.ends[0].line, whole.ends[7].line);
    EXPECT_EQ(block.ends[1].steps, whole.ends[8].steps);
    // Electron 9 flew last in the whole run, so dropping its steps from the tail leaves electron
    // 8's last step. With 1000 steps in all and 90 in the last flight, that is index 909.
    EXPECT_EQ(block.path.back().pos.x,
              whole.path[whole.path.size() - whole.ends[9].steps - 1].pos.x);
}

}  // namespace
