// The engine's routines one by one: emission speed, geometry, polar angle, plate test, fields,
// field at a point, motion step, truncation and rounding, random draws, and their faults.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine_fixture.h"

using namespace engine;

namespace {

// Pi rounded to double. The engine's own pi has extended precision, so the tests cast it to double
// wherever they compare exactly with a double.
constexpr double kPiD = 3.141592653589793;

// Sets nothing itself: the zeros come from the ResetState call in the fixture's SetUp, so it holds
// whichever tests ran before it.
TEST_F(EngineTest, StartStateIsAllZero) {
    EXPECT_EQ(emitterRadius, 0);
    EXPECT_EQ(collectorCount, 0);
    EXPECT_EQ(electronCount, 0);
    EXPECT_EQ(emissionSpeed, 0);
    EXPECT_EQ(zoom, 0);
    EXPECT_FALSE(stopRequested);
    EXPECT_EQ(electron.vel.x, 0);
}

TEST_F(EngineTest, EmissionSpeedOfTheDefaults) {
    params::LoadDefaults();
    // sqrt(1.8e11) = 424264.06871192851464...
    EXPECT_NEAR(static_cast<double>(emissionSpeed), 424264.0687119285, 1e-9);
    // Compared without tolerance: the speed must equal the extended square root to the last bit,
    // which the check above is too coarse to show.
    EXPECT_EQ(emissionSpeed, std::sqrt(180000000000.0L));
}

TEST_F(EngineTest, EmissionSpeedOfZeroEnergyIsZero) {
    // The start state is already 0, so a nonzero speed is planted first; otherwise the test would
    // pass even if nothing were stored.
    emissionSpeed = 7;
    emissionEnergy = 0;
    ComputeEmissionSpeed();
    EXPECT_EQ(emissionSpeed, 0);
}

// The root of a negative energy is an invalid operation, and the fault comes before the store, so
// the old speed of 7 survives.
TEST_F(EngineTest, NegativeEnergyRaisesAndKeepsTheSpeed) {
    emissionSpeed = 7;
    emissionEnergy = -0.5L;
    EXPECT_EQ(MathMessage([] { ComputeEmissionSpeed(); }), kInvalid);
    EXPECT_EQ(emissionSpeed, 7);
}

TEST_F(EngineTest, HugeEnergyOverflows) {
    // The input is finite and its root alone would fit easily. The overflow shows that the energy
    // is scaled up before the root is taken.
    emissionEnergy = LDBL_MAX / 4;
    EXPECT_EQ(MathMessage([] { ComputeEmissionSpeed(); }), kOverflow);
}

// With 10 pairs the collectors stand at multiples of 2pi/10 and each deflector halfway to the next
// collector: collector 5 is at pi, deflector 0 at pi/10 and deflector 9 at 19pi/10. A count of
// zero raises a fault instead of giving an angle.
TEST_F(EngineTest, PlateAngles) {
    collectorCount = 10;
    EXPECT_EQ(CollectorAngle(0), 0.0);
    EXPECT_EQ(CollectorAngle(5), static_cast<double>(pi));
    EXPECT_EQ(DeflectorAngle(0), static_cast<double>(pi / 10));
    // The expected value is worked out in double and picks up its own rounding, hence a tolerance
    // of about one double spacing at this size.
    EXPECT_NEAR(DeflectorAngle(9), 2 * kPiD - kPiD / 10, 1e-15);
    collectorCount = 0;
    EXPECT_EQ(MathMessage([] { CollectorAngle(1); }), kDivZero);
    EXPECT_EQ(MathMessage([] { DeflectorAngle(1); }), kDivZero);
}

struct AngleCase {
    const char* name;
    TVec2 v;
    double expected;
};

// Fixes the branch of the polar angle: a full turn stands for the positive x axis, so 0 never
// comes out for it, whatever the sign of a zero y. The origin has no direction but still gets a
// definite answer, 3pi/2, and no fault.
TEST_F(EngineTest, VecAngleLiesInZeroExclusiveToTwoPiInclusive) {
    const AngleCase cases[] = {
        {"positive x axis is 2pi, not 0", {1, 0}, static_cast<double>(twoPi)},
        {"positive x axis with -0 y", {1, -0.0}, static_cast<double>(twoPi)},
        {"positive y axis", {0, 1}, 1.5707963267948966},
        {"negative x axis", {-1, 0}, kPiD},
        {"negative y axis", {0, -1}, 4.71238898038469},
        {"origin is 3pi/2", {0, 0}, 4.71238898038469},
        {"-0 x above the axis", {-0.0, 2}, 1.5707963267948966},
        {"fourth quadrant 7pi/4", {1, -1}, static_cast<double>(7 * pi / 4)},
        {"first quadrant", {1, 1}, static_cast<double>(pi / 4)},
        {"second quadrant", {-1, 1}, static_cast<double>(3 * pi / 4)},
        {"third quadrant", {-1, -1}, static_cast<double>(5 * pi / 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality needs a result already rounded to double: an extended pi/4 would differ
        // from the cast value in the table.
        EXPECT_EQ(VecAngle(c.v), c.expected);
    }
}

TEST_F(EngineTest, VecAngleAnswersAfreshWhenThePositionChanges) {
    // The same position asked twice, then a different one: the remembered angle must not leak.
    EXPECT_EQ(VecAngle({1, 1}), static_cast<double>(pi / 4));
    EXPECT_EQ(VecAngle({1, 1}), static_cast<double>(pi / 4));
    EXPECT_EQ(VecAngle({-1, 1}), static_cast<double>(3 * pi / 4));
    // Going back to an earlier position after another one must give its own angle again, not the
    // 3pi/4 just computed.
    EXPECT_EQ(VecAngle({1, 1}), static_cast<double>(pi / 4));
}

TEST_F(EngineTest, VecLength) {
    EXPECT_EQ(VecLength({3, 4}), 5);
    EXPECT_EQ(VecLength({0, 0}), 0);
    // Extended intermediates: no overflow in the squares of large doubles.
    EXPECT_DOUBLE_EQ(VecLength({3e200, 4e200}), 5e200);
    // The length is about 1.41 * DBL_MAX, which extended holds but double does not, so the fault
    // comes from narrowing the result.
    EXPECT_EQ(MathMessage([] { VecLength({DBL_MAX, DBL_MAX}); }), kOverflow);
}

TEST_F(EngineTest, PolarToVec) {
    TVec2 v;
    PolarToVec(2, 0, v);
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.y, 0);
    PolarToVec(-2, 0, v);  // a negative length points the opposite way
    EXPECT_EQ(v.x, -2);
    // Beyond 2^63 the processor's sine and cosine give 0.
    PolarToVec(5, 9223372036854775808.0L, v);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    extended s, c;
    // The integer just below 2^63 is exact in extended and still gets a true cosine, so the cutoff
    // to 0 begins at 2^63 itself.
    SinCos(9223372036854775807.0L, s, c);
    EXPECT_NE(c, 0);
}

// The components are stored one at a time, x before y. A fault leaves the failing component and
// those after it unchanged, while an earlier one keeps its new value.
TEST_F(EngineTest, PolarToVecOverflowKeepsTheFaultingComponent) {
    TVec2 v{7, 8};
    // cos(pi/2) is tiny, so x is stored; sin(pi/2) * 1e320 does not fit a double.
    EXPECT_EQ(MathMessage([&] { PolarToVec(1e320L, halfPi, v); }), kOverflow);
    // The extended halfPi misses pi/2 by some 1e-20, so x is of the order of 1e300 and fits a
    // double.
    EXPECT_NE(v.x, 7);
    EXPECT_EQ(v.y, 8);
    v = {7, 8};
    // At angle 0 it is x that overflows. y would be a harmless 0, but its store is never reached,
    // so both old values remain.
    EXPECT_EQ(MathMessage([&] { PolarToVec(1e400L, 0, v); }), kOverflow);
    EXPECT_EQ(v.x, 7);
    EXPECT_EQ(v.y, 8);
}

// The angle is extended so that a case such as 19pi/10 reaches NearPlate without first being
// rounded to double.
struct PlateCase {
    const char* name;
    extended angle;
    bool expected;
};

// Ten pairs make 20 lines, pi/10 (about 0.314) apart, from 0 to 19pi/10. Distance is measured
// along the number line and does not wrap: 2pi - 0.005 is 0.309 from the last line and so not
// near, although on the circle it is 0.005 from the collector at 0.
TEST_F(EngineTest, NearPlateWithTenPairs) {
    collectorCount = 10;
    sensitivity = 0.01L;
    const PlateCase cases[] = {
        {"just above the collector at 0", 0.005L, true},
        {"just below the deflector at pi/10", pi / 10 + 0.009L, true},
        {"between lines", 0.05L, false},
        {"just below 2pi: no line at 2pi", twoPi - 0.005L, false},
        {"exactly on the last deflector", 19 * pi / 10, true},
        {"2pi itself", twoPi, false},
        {"negative angle near 0", -0.005L, true},
        {"far negative", -1, false},
        {"far beyond 2pi", 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearPlate(c.angle), c.expected);
    }
}

TEST_F(EngineTest, NearPlateIsStrict) {
    // One pair leaves lines at 0 and pi only. 0.25 is exact in binary, so the equality cases
    // really test equality and not a rounding error.
    collectorCount = 1;
    sensitivity = 0.25L;
    EXPECT_FALSE(NearPlate(0.25L));  // distance to the line at 0 equal to the sensitivity
    EXPECT_TRUE(NearPlate(0.2499L));
    EXPECT_FALSE(NearPlate(-0.25L));
}

TEST_F(EngineTest, NearPlateWithoutPlatesIsFalse) {
    // A sensitivity this large would match at the first line tried, so false can only come from
    // there being no lines. Unlike CollectorAngle, a count of zero raises no fault here.
    sensitivity = 100;
    for (int n : {0, -3}) {
        collectorCount = n;
        EXPECT_FALSE(NearPlate(0.0L));
        EXPECT_FALSE(NearPlate(0.0));
    }
}

// The field is the voltage divided by r * ln(accelerator radius / emitter radius). Swapping the
// radii turns ln 2 into -ln 2 and flips the sign.
TEST_F(EngineTest, RadialFieldBetweenCoaxialCylinders) {
    emitterRadius = 0.025L;
    acceleratorRadius = 0.05L;
    accelerationVoltage = 5;
    // 5 / (0.025 ln 2) = 288.5390081777926...
    EXPECT_NEAR(static_cast<double>(RadialField(0.025L)), 288.53900817779268, 1e-11);
    emitterRadius = 0.05L;
    acceleratorRadius = 0.025L;
    EXPECT_NEAR(static_cast<double>(RadialField(0.025L)), -288.53900817779268, 1e-11);
    // The memo of the logarithm follows the radii.
    emitterRadius = 0.025L;
    // The ratio is now 4 and ln 4 is twice ln 2, so the field halves to 144.27. A logarithm left
    // over from the swapped radii would give -288.54.
    acceleratorRadius = 0.1L;
    EXPECT_NEAR(static_cast<double>(RadialField(0.025L)), 144.26950408889634, 1e-11);
}

// Both ends of the ring are excluded. Inside, the field is the voltage over the arc between
// neighbouring plate lines, pi * r / count: at r = 0.03 that is 5 / 0.0094248, about 530.5.
TEST_F(EngineTest, DeflectionFieldOnlyInsideTheOpenRing) {
    collectorStart = 0.027L;
    collectorEnd = 0.048L;
    collectorCount = 10;
    deflectionVoltage = 5;
    EXPECT_EQ(DeflectionField(0.027L), 0);
    EXPECT_EQ(DeflectionField(0.048L), 0);
    EXPECT_EQ(DeflectionField(0.01L), 0);
    EXPECT_EQ(DeflectionField(0.03L), 5 / ((pi * 0.03L) / 10));
    collectorStart = 0.048L;  // empty ring
    collectorEnd = 0.048L;
    EXPECT_EQ(DeflectionField(0.048L), 0);
    collectorStart = 0.05L;  // reversed ring
    collectorEnd = 0.02L;
    // 0.03 lies between the two numbers but not above the start and below the end, so a reversed
    // ring is empty rather than swapped round.
    EXPECT_EQ(DeflectionField(0.03L), 0);
}

// One fault: setup changes the default parameters, and call alone runs under MathMessage, so a
// fault in setup would not be taken for the expected one.
struct FaultCase {
    const char* name;
    std::function<void()> setup;
    std::function<void()> call;
    const char* message;
};

TEST_F(EngineTest, ArithmeticFaults) {
    const TElectronState at{{0.03, 0.01}, {0, 0}};
    // A nonzero value over zero, or the logarithm of zero, is a division by zero; 0/0 and the
    // logarithm of a negative number are invalid operations. That is why one zero radius and two
    // zero radii give different messages.
    const FaultCase cases[] = {
        {"field with no plates", [] { collectorCount = 0; }, [&] { FieldAt(at); }, kDivZero},
        {"equal radii, voltage", [] { emitterRadius = acceleratorRadius = 0.02L; },
         [] { RadialField(0.03L); }, kDivZero},
        {"equal radii, no voltage",
         [] {
             // Equal radii make the logarithm 0. With the voltage also 0 the quotient is 0/0,
             // hence the other message than in the case above.
             emitterRadius = acceleratorRadius = 0.02L;
             accelerationVoltage = 0;
         },
         [] { RadialField(0.03L); }, kInvalid},
        {"emitter radius zero", [] { emitterRadius = 0; }, [] { RadialField(0.03L); }, kDivZero},
        {"accelerator radius zero", [] { acceleratorRadius = 0; }, [] { RadialField(0.03L); },
         kDivZero},
        {"both radii zero", [] { emitterRadius = acceleratorRadius = 0; },
         [] { RadialField(0.03L); }, kInvalid},
        {"radii of opposite signs", [] { emitterRadius = -0.025L; }, [] { RadialField(0.03L); },
         kInvalid},
        {"electron at the origin", [] {}, [] { RadialField(0); }, kDivZero},
        {"deflection inside the ring with no plates", [] { collectorCount = 0; },
         [] { DeflectionField(0.03L); }, kDivZero},
        {"field at the origin", [] {}, [] { FieldAt(TElectronState{}); }, kDivZero},
        {"huge time step", [] { timeStep = 1e4000L; },
         [] {
             // The velocity change, about 1.8e4011, still fits extended; it overflows when
             // narrowed to the double state.
             TElectronState s{{0.03, 0}, {1, 1}};
             StepElectron(s, {1, 1});
         },
         kOverflow},
        {"pixel beyond the 64-bit range", [] {}, [] { TruncLow32(1e19L); }, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per case, so each case resets the globals itself. Its
        // setup must follow LoadDefaults, which would otherwise overwrite the changed parameters.
        ResetState();
        params::LoadDefaults();
        c.setup();
        EXPECT_EQ(MathMessage(c.call), c.message);
    }
}

// With no field the velocity stays (4, -6), and half a time unit moves the electron by (2, -3),
// from (1, 2) to (3, -1).
TEST_F(EngineTest, StepWithoutFieldMovesByVelocity) {
    timeStep = 0.5L;
    TElectronState s{{1, 2}, {4, -6}};
    StepElectron(s, {0, 0});
    EXPECT_EQ(s.vel.x, 4);
    EXPECT_EQ(s.vel.y, -6);
    EXPECT_EQ(s.pos.x, 3);
    EXPECT_EQ(s.pos.y, -1);
}

TEST_F(EngineTest, StepIsSemiImplicit) {
    timeStep = 1;
    TElectronState s{{0, 0}, {0, 0}};
    StepElectron(s, {1 / 1.8e11, 0});  // dv = 1 (to double rounding)
    EXPECT_NEAR(s.vel.x, 1, 1e-15);
    // A step using the old velocity, which was 0, would have left the electron where it was.
    EXPECT_EQ(s.pos.x, s.vel.x);  // the new velocity moves the electron
}

TEST_F(EngineTest, StepOverflowKeepsEarlierStores) {
    timeStep = 1;
    // Delta v x overflows: nothing of the state has been stored yet.
    TElectronState s{{1, 2}, {3, 4}};
    // 1e300 * 1.8e11 is beyond DBL_MAX. The y field of 1 would have changed vel.y, so its staying
    // 4 shows that the x change is worked out before vel.y is stored.
    EXPECT_EQ(MathMessage([&] { StepElectron(s, {1e300, 1}); }), kOverflow);
    EXPECT_EQ(s.vel.y, 4);
    EXPECT_EQ(s.vel.x, 3);
    // vel.x overflows: vel.y holds its new value, vel.x and the position keep theirs.
    s = {{1, 2}, {DBL_MAX, 4}};
    // The change alone is about DBL_MAX and fits; adding it to a velocity of DBL_MAX does not.
    EXPECT_EQ(MathMessage([&] { StepElectron(s, {DBL_MAX / 1.8e11, 0}); }), kOverflow);
    EXPECT_EQ(s.vel.y, 4);
    EXPECT_EQ(s.vel.x, DBL_MAX);
    EXPECT_EQ(s.pos.x, 1);
    EXPECT_EQ(s.pos.y, 2);
}

// Leaves the tangential field as the only push. The order matters: the reset clears the state, the
// defaults supply radii and plates, and only then is the voltage zeroed. The default radii keep
// the logarithm nonzero, so the radial field is 0 and not 0/0.
class FieldDirection : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        params::LoadDefaults();
        accelerationVoltage = 0;  // the tangential push alone
    }
};

// 0.1 lies between the collector at 0 and the deflector at pi/10. A clockwise push follows (sin,
// -cos), here about (0.10, -0.995), back towards the collector.
TEST_F(FieldDirection, EvenSectorPushesClockwise) {
    const double theta = 0.1;  // sector 0
    const TVec2 f = FieldAt({{0.03 * std::cos(theta), 0.03 * std::sin(theta)}, {0, 0}});
    EXPECT_GT(f.x, 0);
    EXPECT_LT(f.y, 0);
}

// About 0.414 lies between the deflector at pi/10 and the collector at 2pi/10. The push follows
// (-sin, cos), so again it leads away from the deflector.
TEST_F(FieldDirection, OddSectorPushesAnticlockwise) {
    const double theta = kPiD / 10 + 0.1;  // sector 1
    const TVec2 f = FieldAt({{0.03 * std::cos(theta), 0.03 * std::sin(theta)}, {0, 0}});
    EXPECT_LT(f.x, 0);
    EXPECT_GT(f.y, 0);
}

TEST_F(FieldDirection, PositiveXAxisIsInTheLastSector) {
    // theta is the double next to 2pi, below the extended 2pi: sector 19, pushed up.
    const TVec2 f = FieldAt({{0.03, 0}, {0, 0}});
    EXPECT_GT(f.y, 0);
    // On the x axis the tangent is vertical, so y carries the whole deflection field, about 530.5.
    EXPECT_NEAR(f.y, static_cast<double>(5 / ((pi * 0.03L) / 10)), 1e-9);
}

// The draws continue one sequence from the reset state. The two limits must alternate in this
// order, as one extra or missing draw would shift the later values.
TEST_F(EngineTest, FirstRandomDraws) {
    const int expected[][2] = {{0, 15}, {861, 101}, {272, 335}, {318, 80}, {372, 212}};
    for (const auto& pair : expected) {
        EXPECT_EQ(RandomDraw(1000), pair[0]);
        EXPECT_EQ(RandomDraw(500), pair[1]);
    }
}

// Values are first cut or rounded to a 64-bit integer, then the low 32 bits are taken as a signed
// number. Rounding sends ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
TEST_F(EngineTest, PixelRounding) {
    EXPECT_EQ(TruncLow32(2.9L), 2);
    EXPECT_EQ(TruncLow32(-2.9L), -2);
    EXPECT_EQ(RoundLow32(2.5L), 2);
    EXPECT_EQ(RoundLow32(3.5L), 4);
    EXPECT_EQ(RoundLow32(-2.5L), -2);
    EXPECT_EQ(TruncLow32(4294967296.0L + 5), 5);  // low 32 bits
    // -2^63 is the lowest 64-bit integer and is accepted; its low 32 bits are zero. +2^63 is one
    // past the top and faults.
    EXPECT_EQ(TruncLow32(-9223372036854775808.0L), 0);
    EXPECT_EQ(MathMessage([] { RoundLow32(9223372036854775808.0L); }), kInvalid);
    // 2^63 - 0.5 is an extended value: it truncates to 2^63 - 1 (low 32 bits all set) but
    // rounds to 2^63, outside the range.
    const extended justBelow = 9223372036854775807.5L;
    EXPECT_EQ(TruncLow32(justBelow), -1);
    // This truncates to -(2^63 - 1), whose bit pattern is 0x8000000000000001, so the low half is
    // 1.
    EXPECT_EQ(TruncLow32(-justBelow), 1);
    EXPECT_EQ(MathMessage([&] { RoundLow32(justBelow); }), kInvalid);
    EXPECT_EQ(RoundLow32(-justBelow), 0);                   // rounds to -2^63, inside the range
    // The argument is 2^62 - 0.5. Rounding to nearest would reach 2^62, with a low half of 0;
    // truncation must come back to 2^62 - 1, whose low 32 bits are all ones.
    EXPECT_EQ(TruncLow32(4611686018427387904.5L - 1), -1);  // just below 2^62, step back
}

}  // namespace
