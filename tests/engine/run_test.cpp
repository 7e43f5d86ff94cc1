// The first electron of a run with the parameter window's defaults, stepped by the engine the
// way a run steps it, against an independent calculation: tests/engine/tools/first_electron.py
// models the same arithmetic with mpmath (64-bit binary rounding for extended, Python floats
// for every stored component). Its printout is the source of the figures below.
#include <cmath>

#include "engine_fixture.h"

using namespace engine;

namespace {

struct Expected {
    int step;
    double px, py, vx, vy;
};

// Agreement to a few units in the last place: the libraries' sine, cosine and arc tangent
// may differ from mpmath's correctly rounded ones in the last bit of an extended result.
void ExpectClose(const TElectronState& s, const Expected& e) {
    SCOPED_TRACE(testing::Message() << "step " << e.step);
    EXPECT_NEAR(s.pos.x, e.px, std::fabs(e.px) * 1e-14);
    EXPECT_NEAR(s.pos.y, e.py, std::fabs(e.py) * 1e-13);
    EXPECT_NEAR(s.vel.x, e.vx, std::fabs(e.vx) * 1e-14);
    EXPECT_NEAR(s.vel.y, e.vy, std::fabs(e.vy) * 1e-13);
}

TEST_F(EngineTest, FirstElectronOfADefaultRun) {
    params::LoadDefaults();
    EmitElectron(EmissionSign());
    // Draws (0, 15): from angle 0, at (emitterRadius, 0), in the direction -0.738274 rad.
    EXPECT_EQ(electron.pos.x, 0.025);
    EXPECT_EQ(electron.pos.y, 0.0);
    EXPECT_NEAR(std::atan2(electron.vel.y, electron.vel.x), -0.7382742735936014, 1e-15);
    ExpectClose(electron, {0, 0.025, 0.0, 313798.8977014838, -285535.0272756982});

    const Expected checkpoints[] = {
        {1, 0.02502543630875354, -2.2842802182055857e-05, 317953.859419244, -285535.0272756982},
        {2, 0.025051204676313544, -4.568590746186934e-05, 322104.5945000404, -285538.81599766854},
        {3, 0.02507730476028819, -6.852961769324579e-05, 326251.0496831002, -285546.3778922056},
        {100, 0.029152957554658743, -0.0017017429958124267, 721712.820898213, 51052.40707107251},
    };
    const Expected atPlate{170, 0.03393601764678081, 4.070630783785269e-05, 971717.1190256667,
                           553950.433131696};

    int steps = 0;
    const Expected* next = checkpoints;
    do {
        StepElectron(electron, FieldAt(electron));
        ++steps;
        if (next != std::end(checkpoints) && next->step == steps) ExpectClose(electron, *next++);
        ASSERT_LT(steps, 100000) << "the electron never reached a plate";
    } while (!NearPlate(VecAngle(electron.pos)));
    EXPECT_EQ(steps, atPlate.step);
    ExpectClose(electron, atPlate);
    EXPECT_NEAR(VecLength(electron.vel), 1118523.6885172953, 1118523.7 * 1e-14);
}

TEST_F(EngineTest, EmitterOutsideTheAcceleratorEmitsInwards) {
    params::LoadDefaults();
    emitterRadius = 0.05L;
    acceleratorRadius = 0.025L;
    EXPECT_EQ(EmissionSign(), -1);
    EmitElectron(EmissionSign());
    EXPECT_EQ(electron.pos.x, 0.05);
    EXPECT_LT(electron.vel.x, 0);  // angle 0, pointing into the emitter
}

TEST_F(EngineTest, EqualRadiiEmitOutwards) {
    emitterRadius = acceleratorRadius = 0.02L;
    EXPECT_EQ(EmissionSign(), 1);
}

TEST_F(EngineTest, SuccessiveEmissionsContinueTheSequence) {
    params::LoadDefaults();
    EmitElectron(1);
    const TElectronState first = electron;
    EmitElectron(1);
    EXPECT_NE(electron.pos.x, first.pos.x);
    // Draw 861 of 1000: the second electron leaves from 861/1000 of a full turn.
    EXPECT_NEAR(std::atan2(electron.pos.y, electron.pos.x) + 2 * M_PI, 0.861 * 2 * M_PI, 1e-12);
}

}  // namespace
