// The engine's run: the loop, its observer, the fates of flights, and the random generator
// advanced past the electrons a block does not fly.
#include <cstdint>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/run.h"
#include "engine/tally.h"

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
    // The steps of all flights stand in one list with no marks between them. The step counts in
    // `ends` tell where each flight begins.
    std::vector<TElectronState> path;
    std::vector<End> ends;
    // The default of -1 never equals the size of the path, so a recorder presses nothing unless a
    // test sets it.
    std::int64_t stopAfter = -1;  ///< presses STOP after this many steps in all
    void Emitted(std::int64_t index) override { emitted.push_back(index); }
    void Stepped() override {
        // The engine's electron is overwritten by the next step, so its state is copied here.
        path.push_back(electron);
        if (static_cast<std::int64_t>(path.size()) == stopAfter) stopRequested = true;
    }
    void Ended(std::int64_t index, Fate fate, std::int64_t line, std::int64_t steps) override {
        ends.push_back({index, fate, line, steps});
    }
};

TEST_F(EngineTest, RunReportsEveryStepAndEveryEndInOrder) {
    params::LoadDefaults();
    // Set after LoadDefaults, which would otherwise put the default number of electrons back.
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
    // The replay goes by the recorded flights and not by the electron count, so the count that
    // LoadDefaults has just restored does not matter.
    for (const auto& end : r.ends) {
        EmitElectron(EmissionSign());
        // `s` starts again with each flight while `at` runs on through the recorder's joined path.
        for (std::int64_t s = 0; s < end.steps; ++s, ++at) {
            StepElectron(electron, FieldAt(electron));
            ASSERT_LT(at, r.path.size());
            // The values are compared exactly, without a tolerance: the same steps from the same
            // start must give the same bits.
            EXPECT_EQ(electron.pos.x, r.path[at].pos.x);
            EXPECT_EQ(electron.vel.y, r.path[at].vel.y);
        }
        EXPECT_EQ(end.fate, Fate::Landed);
        // After the inner loop the electron stands where its flight ended, so the line reported
        // can be worked out again from its angle.
        EXPECT_EQ(end.line, PlateLine(VecAngle(electron.pos)));
    }
    // Equal counts show that the run took no steps beyond those in its reported flights.
    EXPECT_EQ(at, r.path.size());
}

TEST_F(EngineTest, FatesOfStoppedGivenUpAndErroringRuns) {
    struct Case {
        const char* name;
        std::int32_t plates;
        extended sensitivity;
        // A step limit of 0 means none: the STOP case passes 0 and still flies 5 steps before its
        // flight ends.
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
    // Three electrons are asked for in each case, so the length of the list of fates matters:
    // giving up goes on to the next electron, while STOP and an error leave the others unflown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        params::LoadDefaults();
        electronCount = 3;
        collectorCount = c.plates;
        sensitivity = c.sensitivity;
        Recorder r;
        r.stopAfter = c.stopAfter;
        bool raised = false;
        // An arithmetic error shows in three places: the observer gets the end of the flight, the
        // tally is marked, and the exception still reaches the caller.
        try {
            RunElectrons(r, WholeRun(), c.stepLimit);
        } catch (const core::MathError&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.error);
        std::vector<Fate> fates;
        for (const auto& e : r.ends)
            fates.push_back(e.fate);
        EXPECT_EQ(fates, c.fates);
        EXPECT_EQ(tally.endedWithError, c.error);
        if (c.stepLimit > 0) {
            for (const auto& e : r.ends)
                EXPECT_EQ(e.steps, c.stepLimit);
        }
    }
}

TEST_F(EngineTest, SkippingDrawsIsDrawingThem) {
    // The counts go from no draw at all up to 1048581, so a skip is tested with small, odd and
    // large counts.
    for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, (1ull << 20) + 5}) {
        SCOPED_TRACE(n);
        randSeed = 12345;
        for (std::uint64_t i = 0; i < n; ++i)
            RandomDraw(7);
        const std::uint32_t drawn = randSeed;
        // Both ways start from the same seed, so equal seeds afterwards mean that the same number
        // of draws was passed over.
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
    // A block is given as its first electron and its count, so {7, 2} flies electrons 7 and 8. The
    // random numbers of electrons 0 to 6 must be skipped for these two to start as they do in the
    // whole run.
    RunElectrons(block, {7, 2});
    EXPECT_EQ(block.emitted, (std::vector<std::int64_t>{7, 8}));
    ASSERT_EQ(block.ends.size(), 2u);
    EXPECT_EQ(block.ends[0].line, whole.ends[7].line);
    EXPECT_EQ(block.ends[1].steps, whole.ends[8].steps);
    // The whole path ends with the steps of electron 9. Leaving those out, and one more to get
    // from a size to an index, gives the last step of electron 8: in a path of 50 steps whose last
    // flight took 5, that is index 44.
    EXPECT_EQ(block.path.back().pos.x,
              whole.path[whole.path.size() - whole.ends[9].steps - 1].pos.x);
}

}  // namespace
