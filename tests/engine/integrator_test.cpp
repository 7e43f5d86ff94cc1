// The integrators beside the model's step, checked by what physics says of them rather than
// by replaying their figures: in a conservative field the energy error falls with the step
// at the integrator's order; every one raises the model's faults; and the landing point
// found on the last step lies on the edge of the plate line's band.
#include <cmath>
#include <vector>

#include "engine/integrator.h"
#include "engine/landing.h"
#include "engine/records.h"
#include "engine/run.h"
#include "engine/tally.h"
#include "engine_fixture.h"
#include "report/order.h"

using namespace engine;

namespace {

constexpr Integrator kAll[] = {Integrator::Model, Integrator::Leapfrog, Integrator::Rk4};

/// Runs every electron with records kept and returns them.
std::vector<ElectronRecord> RunRecorded(std::int64_t stepLimit) {
    records = {};
    records.keep = true;
    RunObserver quiet;
    RunElectrons(quiet, WholeRun(), stepLimit);
    std::vector<ElectronRecord> list = records.list;
    records = {};
    return list;
}

TEST(IntegratorNames, NameEveryIntegratorAndNothingElse) {
    for (const Integrator i : kAll) {
        Integrator read = Integrator::Model;
        EXPECT_TRUE(IntegratorOf(IntegratorName(i), read));
        EXPECT_EQ(read, i);
    }
    Integrator read = Integrator::Leapfrog;
    for (const char* wrong : {"", "RK4", "euler", "rk4 ", "leap"})
        EXPECT_FALSE(IntegratorOf(wrong, read)) << wrong;
    EXPECT_EQ(IntegratorList(), "model, leapfrog, rk4");
}

// With no deflection voltage the field is the radial one alone, which has the potential
// -U ln(r) / ln(rA / rE): an electron's kinetic energy at radius r is its emission energy plus
// U ln(r / r0) / ln(rA / rE). The error of that balance at the end of a fixed flight time, over
// a table of electrons, falls as dt^p. Plate lines are made too narrow to catch anyone
// (sensitivity 1e-12 rad), so every flight lasts the same time at every step and the three
// errors compare like with like; 24 electrons of different directions average out the
// oscillation of a single one's error.
//
// The bands: the field is smooth along these paths (no ring edges, no sector switch), so the
// leading error term dominates and the observed order lands close to the nominal one; the
// band leaves +-0.25 for the next term's share at dt = 0.08 ns (the model's first-order
// error has a second-order part of a few per cent; leapfrog's fourth-order part is smaller
// still), and +-0.5 for rk4, whose dt/4 error is within a few hundred times the rounding of
// the doubles the state is stored in, which flattens the last ratio a little.
TEST_F(EngineTest, EnergyErrorFallsWithTheIntegratorsOrder) {
    struct Case {
        Integrator integrator;
        double order, band;
    };
    for (const Case k : {Case{Integrator::Model, 1, 0.25}, Case{Integrator::Leapfrog, 2, 0.25},
                         Case{Integrator::Rk4, 4, 0.5}}) {
        SCOPED_TRACE(IntegratorName(k.integrator));
        std::vector<double> meanError;
        for (int halvings = 0; halvings < 3; ++halvings) {
            ResetState();
            params::LoadDefaults();
            deflectionVoltage = 0;
            sensitivity = 1e-12L;
            electronCount = 24;
            timeStep = 0.08e-9L / (1 << halvings);
            integrator = k.integrator;
            const extended lnRatio = std::log(acceleratorRadius / emitterRadius);
            const std::vector<ElectronRecord> list = RunRecorded(200LL << halvings);
            ASSERT_EQ(list.size(), 24u);
            long double sum = 0;
            for (const ElectronRecord& r : list) {
                ASSERT_EQ(r.fate(), Fate::GivenUp);
                const extended r0 = std::hypot(static_cast<extended>(r.start.x), r.start.y);
                const extended r1 = std::hypot(static_cast<extended>(r.end.x), r.end.y);
                const extended expected =
                    emissionEnergy + accelerationVoltage * std::log(r1 / r0) / lnRatio;
                sum += std::fabs(KineticEnergy(r.endVel) - expected);
            }
            meanError.push_back(static_cast<double>(sum / 24));
        }
        const auto p = report::ObservedOrder(meanError[0], meanError[1]);
        const auto q = report::ObservedOrder(meanError[1], meanError[2]);
        ASSERT_TRUE(p && q) << meanError[0] << " " << meanError[1] << " " << meanError[2];
        EXPECT_NEAR(*p, k.order, k.band) << meanError[0] << " " << meanError[1];
        EXPECT_NEAR(*q, k.order, k.band) << meanError[1] << " " << meanError[2];
    }
}

// Every integrator raises the model's faults, the same way: a field at the origin divides by
// zero, and a step so long that a position passes the doubles' range overflows.
TEST_F(EngineTest, EveryIntegratorRaisesTheModelsFaults) {
    struct Fault {
        const char* what;
        void (*setup)();
        const char* message;
    };
    const Fault faults[] = {
        {"an emitter at the origin", [] { emitterRadius = 0; }, kDivZero},
        {"a step of 1e300 s", [] { timeStep = 1e300L; }, kOverflow},
    };
    for (const Fault& f : faults)
        for (const Integrator i : kAll) {
            SCOPED_TRACE(testing::Message() << f.what << ", " << IntegratorName(i));
            ResetState();
            params::LoadDefaults();
            electronCount = 1;
            f.setup();
            integrator = i;
            RunObserver quiet;
            EXPECT_EQ(MathMessage([&] { RunElectrons(quiet, WholeRun(), 10); }), f.message);
            EXPECT_TRUE(tally.endedWithError);
        }
}

// Leapfrog reuses the field of the step's end: a step evaluates the field once. It matches
// kick-drift-kick with the field computed afresh at both ends, bit for bit.
TEST_F(EngineTest, LeapfrogReusesTheFieldAtTheStepsEnd) {
    params::LoadDefaults();
    EmitElectron(EmissionSign());
    TElectronState a = electron, b = electron;
    TVec2 F = FieldAt(a);
    for (int step = 0; step < 50; ++step) {
        LeapfrogStep(a, F);
        TVec2 fresh = FieldAt(b);
        LeapfrogStep(b, fresh);
        ASSERT_EQ(a.pos.x, b.pos.x) << step;
        ASSERT_EQ(a.pos.y, b.pos.y) << step;
        ASSERT_EQ(a.vel.x, b.vel.x) << step;
        ASSERT_EQ(a.vel.y, b.vel.y) << step;
        const TVec2 there = FieldAt(a);
        ASSERT_EQ(F.x, there.x);
        ASSERT_EQ(F.y, there.y);
    }
}

// With no field at all every integrator flies straight, and the path between the last two
// steps is that straight line, so the hit must lie on the band's edge: its angle to the line
// is the sensitivity, to within what rounding the hit to doubles moves an angle at this radius
// (a few units of 2^-52 rad: the position's rounding over the radius) plus the bisection's
// last bracket (2^-63 of the step's sweep, far smaller). 8 x 2^-52 rad covers both. The hit
// comes no later than the end and no earlier than the step before.
TEST_F(EngineTest, AStraightFlightsHitLiesOnTheBandsEdge) {
    const extended tolerance = 8 * 0x1p-52L;
    for (const Integrator i : kAll) {
        SCOPED_TRACE(IntegratorName(i));
        ResetState();
        params::LoadDefaults();
        accelerationVoltage = 0;
        deflectionVoltage = 0;
        electronCount = 60;
        integrator = i;
        const std::vector<ElectronRecord> list = RunRecorded(100000);
        int landed = 0;
        for (const ElectronRecord& r : list) {
            if (r.fate() != Fate::Landed) {
                EXPECT_FALSE(r.hasHit);
                continue;
            }
            ++landed;
            ASSERT_TRUE(r.hasHit);
            const extended line = (pi / collectorCount) * static_cast<extended>(r.line);
            const extended angle = PolarAngle(r.hitPos.x, r.hitPos.y);
            if (sensitivity > std::fabs(PolarAngle(r.start.x, r.start.y) - line)) {
                // Emitted inside the band (on a line's angle): the band was never entered.
                EXPECT_EQ(r.hitPos.x, r.start.x);
                EXPECT_EQ(r.hitPos.y, r.start.y);
                continue;
            }
            EXPECT_NEAR(static_cast<double>(std::fabs(angle - line)),
                        static_cast<double>(sensitivity), static_cast<double>(tolerance));
            const double dt = static_cast<double>(timeStep);
            EXPECT_GE(r.hitTime, (r.steps - 1) * dt * (1 - 1e-15));
            EXPECT_LE(r.hitTime, r.steps * dt * (1 + 1e-15));
            // No field: the speed, and so the energy, stay the emission's.
            EXPECT_NEAR(r.hitEnergy, static_cast<double>(KineticEnergy(r.endVel)), 1e-12);
            // On the line from the step before to the end: the cross product vanishes.
            const double bx = r.end.x - r.endVel.x * dt, by = r.end.y - r.endVel.y * dt;
            const double cross =
                (r.end.x - bx) * (r.hitPos.y - by) - (r.end.y - by) * (r.hitPos.x - bx);
            EXPECT_NEAR(cross, 0, 1e-20);
        }
        EXPECT_GT(landed, 10);
    }
}

TEST_F(EngineTest, AHitFromInsideTheBandIsTheStepsStart) {
    // Both ends inside the band of the line at angle 0: the band was entered before the step.
    const TElectronState before{{1, 0.001}, {0, 1}}, after{{1, 0.002}, {0, 1}};
    const LandingHit h = FindLandingHit(before, after, 0.001L, 0, 0.01L);
    EXPECT_EQ(h.fraction, 0);
    EXPECT_EQ(h.pos.x, 1);
    EXPECT_EQ(h.pos.y, 0.001);
    // Entering it across the positive x axis from below: the angle jumps from 2pi to 0 there,
    // and the hit is where the path crosses the axis.
    const TElectronState below{{1, -0.0005}, {0, 1}}, above{{1, 0.0005}, {0, 1}};
    const LandingHit cross = FindLandingHit(below, above, 0.001L, 0, 0.01L);
    EXPECT_NEAR(static_cast<double>(cross.fraction), 0.5, 1e-15);
    EXPECT_NEAR(cross.pos.y, 0, 1e-18);
}

}  // namespace
