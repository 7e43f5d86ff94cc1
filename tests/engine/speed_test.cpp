// The speed layer's shortcuts against the plain forms they replace, over tables of edge states:
// the field and the step against engine::plain bit for bit (signed zeros and NaN included) and
// fault for fault, whole flights step by step, and the plate test of a double angle against the
// plate rule at and around every line's tolerance.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/speed.h"
#include "engine_fixture.h"
#include "support/plate_rule.h"

using namespace engine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Doubles compared by their bits: -0 is not +0, and a NaN equals only the same NaN.
::testing::AssertionResult SameBits(const char* what, double fast, double plain) {
    if (std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(plain))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << ": " << fast << " (bits " << std::hex << std::bit_cast<std::uint64_t>(fast)
           << "), plain " << plain << " (bits " << std::bit_cast<std::uint64_t>(plain) << ")";
}

/// A field or a step's result and the fault raised on the way ("" for none).
struct Outcome {
    TElectronState state;
    TVec2 field;
    std::string fault;
};

void ExpectSame(const Outcome& fast, const Outcome& plain) {
    EXPECT_EQ(fast.fault, plain.fault);
    EXPECT_TRUE(SameBits("field x", fast.field.x, plain.field.x));
    EXPECT_TRUE(SameBits("field y", fast.field.y, plain.field.y));
    EXPECT_TRUE(SameBits("pos x", fast.state.pos.x, plain.state.pos.x));
    EXPECT_TRUE(SameBits("pos y", fast.state.pos.y, plain.state.pos.y));
    EXPECT_TRUE(SameBits("vel x", fast.state.vel.x, plain.state.vel.x));
    EXPECT_TRUE(SameBits("vel y", fast.state.vel.y, plain.state.vel.y));
}

/// The field at `s`, {7, 7} where it raised.
Outcome FieldOutcome(TVec2 (*field)(const TElectronState&), const TElectronState& s) {
    Outcome o{s, {7, 7}, ""};
    o.fault = MathMessage([&] { o.field = field(s); });
    return o;
}

/// The state after a step from `s` with `F`, with what the step stored before a fault.
Outcome StepOutcome(void (*step)(TElectronState&, TVec2), const TElectronState& s, TVec2 F) {
    Outcome o{s, {}, ""};
    o.fault = MathMessage([&] { step(o.state, F); });
    return o;
}

/// A parameter set: the defaults, then `change`.
struct Setting {
    const char* name;
    std::function<void()> change;
};

const Setting kSettings[] = {
    {"defaults", [] {}},
    {"no deflection voltage", [] { deflectionVoltage = 0; }},
    {"deflection voltage -0", [] { deflectionVoltage = -0.0L; }},
    {"no acceleration voltage", [] { accelerationVoltage = 0; }},
    {"acceleration voltage -0", [] { accelerationVoltage = -0.0L; }},
    {"no voltages",
     [] {
         accelerationVoltage = 0;
         deflectionVoltage = -0.0L;
     }},
    {"negative voltages",
     [] {
         accelerationVoltage = -5;
         deflectionVoltage = -5;
     }},
    {"voltages beyond the double range",
     [] {
         accelerationVoltage = 1e4000L;
         deflectionVoltage = -1e4000L;
     }},
    {"largest voltages",
     [] {
         accelerationVoltage = LDBL_MAX;
         deflectionVoltage = LDBL_MAX;
     }},
    // Fields near the end of the double range: at (0.01, 0.03) only the y component of the
    // radial or the tangential part overflows its store, at (0.03, 0.01) only the x component.
    {"acceleration voltage near the end of the double range",
     [] {
         accelerationVoltage = 5.6e306L;
         deflectionVoltage = 0;
     }},
    {"deflection voltage near the end of the double range", [] { deflectionVoltage = 2.5e306L; }},
    {"voltages below the double range",
     [] {
         accelerationVoltage = 1e-4000L;
         deflectionVoltage = 1e-4000L;
     }},
    // A radial field so weak that one of its components underflows to a signed zero while the
    // other does not: the sum with the tangential zeros decides that zero's sign.
    {"feeble acceleration voltage, no deflection voltage",
     [] {
         accelerationVoltage = 1e-310L;
         deflectionVoltage = 0;
     }},
    {"feeble negative acceleration voltage, deflection voltage -0",
     [] {
         accelerationVoltage = -1e-310L;
         deflectionVoltage = -0.0L;
     }},
    {"voltages with bits below a double",
     [] {
         accelerationVoltage = 5 + 0x1p-61L;
         deflectionVoltage = 1e-310L * (1 + 0x1p-60L);
     }},
    {"emitter outside the accelerator",
     [] {
         emitterRadius = 0.05L;
         acceleratorRadius = 0.025L;
     }},
    {"equal radii", [] { emitterRadius = acceleratorRadius = 0.025L; }},
    {"equal radii, no voltage",
     [] {
         emitterRadius = acceleratorRadius = 0.025L;
         accelerationVoltage = 0;
     }},
    {"emitter radius 0", [] { emitterRadius = 0; }},
    {"radii of opposite signs", [] { emitterRadius = -0.025L; }},
    {"radii of vast ratio",
     [] {
         emitterRadius = 1e-4000L;
         acceleratorRadius = 1e4000L;
     }},
    {"no plates", [] { collectorCount = 0; }},
    {"negative count", [] { collectorCount = -3; }},
    {"one pair", [] { collectorCount = 1; }},
    {"the most plates", [] { collectorCount = INT32_MAX; }},
    {"ring reversed",
     [] {
         collectorStart = 0.048L;
         collectorEnd = 0.027L;
     }},
    {"ring around the origin",
     [] {
         collectorStart = -1;
         collectorEnd = 1;
     }},
    {"ring around the origin, no deflection voltage",
     [] {
         collectorStart = -1;
         collectorEnd = 1;
         deflectionVoltage = 0;
     }},
    {"ring without a double edge",
     [] {
         collectorStart = 0.027L + 0x1p-70L;
         collectorEnd = 0.048L - 0x1p-70L;
     }},
    {"zero time step", [] { timeStep = 0; }},
    {"time step -0", [] { timeStep = -0.0L; }},
    {"negative time step", [] { timeStep = -8e-11L; }},
    {"huge time step", [] { timeStep = 1e300L; }},
    {"time step beyond the double range", [] { timeStep = 1e4000L; }},
    {"time step below the double range", [] { timeStep = 1e-4000L; }},
    {"time step with bits below a double", [] { timeStep = 8e-11L * (1 + 0x1p-62L); }},
};

const TVec2 kPositions[] = {
    {0.03, 0.01},     {0.01, 0.03},    {-0.03, 0.02},     {-0.035, -0.01},
    {0.04, -0.02},    {0.03, 0},       {0.03, -0.0},      {-0.03, 0},
    {-0.03, -0.0},    {0, 0.03},       {-0.0, -0.03},     {0, 0},
    {-0.0, 0},        {0, -0.0},       {-0.0, -0.0},      {0.027, 0},
    {0.048, 0},       {0.01, 0.001},   {DBL_TRUE_MIN, 0}, {DBL_TRUE_MIN, -DBL_TRUE_MIN},
    {1e-300, 1e-300}, {1e300, -1e300}, {DBL_MAX, 0},      {DBL_MAX, DBL_MAX},
    {kInf, 0.01},     {0.01, -kInf},   {kNaN, 0.01},      {0.01, kNaN},
};

const TVec2 kVelocities[] = {
    {0, 0}, {-0.0, -0.0}, {3e5, -2e5}, {-1e6, 1e6}, {DBL_MAX, -DBL_MAX}, {kInf, 0}, {0, kNaN},
};

const TVec2 kFields[] = {
    {0, 0},     {-0.0, -0.0},  {0, -0.0}, {300, -200}, {-1e-300, 1e-320}, {1e300, 1},
    {1, 1e300}, {DBL_MAX, -1}, {kInf, 1}, {1, -kInf},  {kNaN, 1},         {1, kNaN},
};

/// Extended values compared by their bits (sign, exponent and the 64-bit significand).
bool SameExtended(extended a, extended b) {
    return speed::BitsOf(a) == speed::BitsOf(b);
}

TEST_F(EngineTest, ProcessorPiIsTheExtendedPi) {
    EXPECT_TRUE(SameExtended(speed::Pi(), pi));
    EXPECT_TRUE(SameExtended(speed::TwoPi(), twoPi));
    EXPECT_TRUE(SameExtended(speed::HalfPi(), halfPi));
}

TEST_F(EngineTest, ProcessorArcTangentIsTheLibrarys) {
    const extended values[] = {0,
                               -0.0L,
                               1,
                               -1,
                               0.5L,
                               1e-4000L,
                               -1e-300L,
                               1e300L,
                               -1e4000L,
                               LDBL_MAX,
                               std::numeric_limits<extended>::denorm_min(),
                               std::numeric_limits<extended>::infinity(),
                               -std::numeric_limits<extended>::infinity(),
                               std::numeric_limits<extended>::quiet_NaN()};
    for (extended v : values) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(v));
        EXPECT_TRUE(SameExtended(speed::Atan(v), atanl(v)));
    }
}

TEST_F(EngineTest, ExactPairsGiveBackTheirValueBitForBit) {
    const extended values[] = {0,
                               -0.0L,
                               1,
                               0.08e-9L,
                               8e-11L * (1 + 0x1p-62L),
                               5 + 0x1p-61L,
                               -0.025L,
                               LDBL_MAX,
                               1e4000L,
                               1e-4000L,
                               1e-310L * (1 + 0x1p-60L),
                               std::numeric_limits<extended>::denorm_min()};
    for (extended v : values) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(v));
        EXPECT_TRUE(SameExtended(speed::ValueOf(speed::ExactOf(v)), v));
    }
    EXPECT_TRUE(speed::ExactOf(0.08e-9L).pair);
    EXPECT_FALSE(speed::ExactOf(-0.0L).pair);  // -0 + +0 would be +0
    EXPECT_FALSE(speed::ExactOf(1e4000L).pair);
}

TEST_F(EngineTest, FieldAndStepAgreeWithThePlainFormsOverEdgeStates) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        ResetState();
        params::LoadDefaults();
        setting.change();
        for (const TVec2& pos : kPositions) {
            SCOPED_TRACE(testing::Message() << "pos " << pos.x << ", " << pos.y);
            double angle = 7, plainAngle = 7;
            EXPECT_EQ(MathMessage([&] { angle = VecAngle(pos); }),
                      MathMessage([&] { plainAngle = plain::VecAngle(pos); }));
            EXPECT_TRUE(SameBits("angle", angle, plainAngle));
            for (const TVec2& vel : kVelocities) {
                const TElectronState s{pos, vel};
                const Outcome field = FieldOutcome(plain::FieldAt, s);
                ExpectSame(FieldOutcome(FieldAt, s), field);
                std::vector<TVec2> fields(std::begin(kFields), std::end(kFields));
                if (field.fault.empty()) fields.push_back(field.field);
                for (const TVec2& F : fields) {
                    SCOPED_TRACE(testing::Message() << "vel " << vel.x << ", " << vel.y << " F "
                                                    << F.x << ", " << F.y);
                    ExpectSame(StepOutcome(StepElectron, s, F),
                               StepOutcome(plain::StepElectron, s, F));
                }
            }
        }
    }
}

TEST_F(EngineTest, FlightsAgreeWithThePlainFormsStepByStep) {
    // Whole flights of the first electrons of a run, each step of the shortcuts against the
    // same step by the plain forms from the same state.
    const Setting settings[] = {
        {"defaults", [] {}},
        {"no deflection voltage", [] { deflectionVoltage = 0; }},
        {"emitter outside the accelerator",
         [] {
             emitterRadius = 0.05L;
             acceleratorRadius = 0.025L;
         }},
        {"three pairs, wide tolerance",
         [] {
             collectorCount = 3;
             sensitivity = 0.2L;
         }},
        {"negative voltages",
         [] {
             accelerationVoltage = -5;
             deflectionVoltage = -5;
         }},
    };
    long steps = 0;
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        ResetState();
        params::LoadDefaults();
        setting.change();
        const extended sign = EmissionSign();
        for (int e = 0; e < 20; ++e) {
            EmitElectron(sign);
            TElectronState plainState = electron;
            for (int i = 0; i < 20000; ++i, ++steps) {
                SCOPED_TRACE(testing::Message() << "electron " << e << " step " << i);
                const TVec2 F = FieldAt(electron);
                const TVec2 plainF = plain::FieldAt(plainState);
                ASSERT_TRUE(SameBits("field x", F.x, plainF.x));
                ASSERT_TRUE(SameBits("field y", F.y, plainF.y));
                StepElectron(electron, F);
                plain::StepElectron(plainState, plainF);
                ASSERT_TRUE(SameBits("pos x", electron.pos.x, plainState.pos.x));
                ASSERT_TRUE(SameBits("pos y", electron.pos.y, plainState.pos.y));
                ASSERT_TRUE(SameBits("vel x", electron.vel.x, plainState.vel.x));
                ASSERT_TRUE(SameBits("vel y", electron.vel.y, plainState.vel.y));
                const bool near = NearPlate(VecAngle(electron.pos));
                ASSERT_EQ(near, PlainPlateLine(plain::VecAngle(plainState.pos)) >= 0);
                if (near) break;
            }
        }
    }
    EXPECT_GT(steps, 10000);
}

struct CopyCase {
    const char* name;
    TVec2 stored;  ///< the copy the routine may load from
    TVec2 given;   ///< the double it is given
};

TEST_F(EngineTest, StepLoadsTheStoredFieldOnlyWhereItIsTheFieldGiven) {
    // The step reads the field from FieldAt's copy where F is that copy bit for bit. A zero of
    // the other sign is equal, not the same: with a velocity of -0 it decides the sign of the
    // new velocity (-0 + -0 is -0, -0 + +0 is +0).
    const CopyCase cases[] = {
        {"the field given", {300, -200}, {300, -200}},
        {"another field", {300, -200}, {600, -400}},
        {"only y differs", {300, -200}, {300, -201}},
        {"+0 stored, -0 given", {0, 0}, {-0.0, -0.0}},
        {"-0 stored, +0 given", {-0.0, -0.0}, {0, 0}},
        {"-0 stored in x only, +0 given", {-0.0, 0}, {0, 0}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        params::LoadDefaults();
        for (const TVec2& vel : {TVec2{-0.0, -0.0}, TVec2{0, 0}, TVec2{3e5, -2e5}}) {
            const TElectronState s{{0.03, 0.01}, vel};
            memo::field = c.stored;
            const Outcome fast = StepOutcome(StepElectron, s, c.given);
            ExpectSame(fast, StepOutcome(plain::StepElectron, s, c.given));
        }
    }
}

TEST_F(EngineTest, AngleLoadsTheSteppedPositionOnlyWhereItIsThePositionGiven) {
    const CopyCase cases[] = {
        {"the position given", {0.03, 0.01}, {0.03, 0.01}},
        {"another x", {0.03, 0.01}, {-0.04, 0.01}},
        {"another y", {0.03, 0.01}, {0.03, -0.02}},
        {"the next double in y", {0.03, 0.01}, {0.03, 0.010000000000000002}},
        {"-0 stored, +0 given", {0.03, -0.0}, {0.03, 0}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        params::LoadDefaults();
        memo::stepped = c.stored;
        double angle = 7;
        EXPECT_EQ(MathMessage([&] { angle = VecAngle(c.given); }), "");
        EXPECT_TRUE(SameBits("angle", angle, plain::VecAngle(c.given)));
    }
}

/// The double `steps` units in the last place away from d (towards +inf for steps > 0).
double UlpsAway(double d, int steps) {
    for (; steps > 0; --steps)
        d = std::nextafter(d, kInf);
    for (; steps < 0; ++steps)
        d = std::nextafter(d, -kInf);
    return d;
}

/// The plain answer: the rule line by line where that is affordable, else the extended test
/// (which tally_test checks against the rule).
bool PlainNearPlate(double angle) {
    if (collectorCount > 100000) return NearPlate(static_cast<extended>(angle));
    return PlainPlateLine(angle) >= 0;
}

struct ScreenCase {
    const char* name;
    std::int32_t n;
    extended sensitivity;  ///< NaN: half the lines' spacing
};

TEST_F(EngineTest, DoublePlateTestAgreesWithThePlateRule) {
    const extended half = std::numeric_limits<extended>::quiet_NaN();
    const ScreenCase cases[] = {
        {"defaults", 10, 0.01L},
        {"one pair", 1, 0.01L},
        {"two pairs", 2, 0.3L},
        {"odd count", 7, 0.2L},
        {"many lines", 1000, 1e-4L},
        {"the most lines", INT32_MAX, 1e-12L},
        {"half the spacing", 10, half},
        {"half the spacing, many lines", 1000, half},
        {"tolerance wider than a line's spacing", 10, 0.5L},
        {"tolerance wider than the circle", 3, 10},
        {"zero tolerance", 10, 0},
        {"negative zero tolerance", 10, -0.0L},
        {"negative tolerance", 10, -1},
        {"smallest tolerance", 10, std::numeric_limits<extended>::denorm_min()},
        {"tiny tolerance", 10, 1e-300L},
        {"tolerance beyond the double range", 10, 1e4000L},
        {"largest tolerance", 10, LDBL_MAX},
        {"no plates", 0, 0.01L},
        {"negative count", -3, 0.01L},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetState();
        collectorCount = c.n;
        const std::int64_t lineCount = 2 * static_cast<std::int64_t>(c.n);
        const extended step = c.n > 0 ? pi / c.n : 0;
        sensitivity = std::isnan(c.sensitivity) ? step / 2 : c.sensitivity;
        std::vector<double> angles = {0,
                                      -0.0,
                                      DBL_TRUE_MIN,
                                      -DBL_TRUE_MIN,
                                      DBL_MIN,
                                      1e-300,
                                      static_cast<double>(pi),
                                      static_cast<double>(twoPi),
                                      UlpsAway(static_cast<double>(twoPi), 1),
                                      7,
                                      -1,
                                      DBL_MAX,
                                      -DBL_MAX,
                                      kInf,
                                      -kInf,
                                      std::numeric_limits<double>::quiet_NaN()};
        // The lines next to both ends and a spread between them; around each, the doubles
        // next to its centre and to both ends of its tolerance.
        std::vector<std::int64_t> lines;
        const std::int64_t stride = lineCount / 20 + 1;
        for (std::int64_t b = 0; b < lineCount; b += (b < 3 || b > lineCount - 4 ? 1 : stride))
            lines.push_back(b);
        for (std::int64_t b = lineCount - 3; b < lineCount; ++b)
            if (b >= 0 && (lines.empty() || b > lines.back())) lines.push_back(b);
        for (std::int64_t b : lines) {
            const extended centre = step * static_cast<extended>(b);
            for (extended off : {extended{0}, sensitivity, -sensitivity}) {
                const double at = static_cast<double>(centre + off);
                for (int ulps = -2; ulps <= 2; ++ulps)
                    angles.push_back(UlpsAway(at, ulps));
            }
        }
        for (double a : angles) {
            SCOPED_TRACE(testing::Message() << "angle " << a);
            ASSERT_EQ(NearPlate(a), PlainNearPlate(a));
        }
    }
}

TEST_F(EngineTest, SectorFromTheDoubleQuotientIsTheExtendedOnes) {
    // Where the double quotient names a sector it is the truncated extended quotient's, also
    // at the doubles next to every line; next to a line it may defer, never disagree.
    for (std::int32_t n : {1, 3, 10, 1000, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "N=" << n);
        collectorCount = n;
        const memo::Screen screen = speed::ScreenOf(n, 0.01L);
        const extended step = pi / n;
        const std::int64_t lineCount = 2 * static_cast<std::int64_t>(n);
        long named = 0;
        for (std::int64_t b = 0; b <= lineCount;
             b += (b < 3 || b > lineCount - 4 ? 1 : 1 + lineCount / 50)) {
            const double at = static_cast<double>(step * static_cast<extended>(b));
            for (int ulps = -3; ulps <= 3; ++ulps) {
                for (double a :
                     {UlpsAway(at, ulps), UlpsAway(at, ulps) + 0.25 * static_cast<double>(step)}) {
                    if (!(a > 0 && a <= static_cast<double>(twoPi))) continue;
                    SCOPED_TRACE(testing::Message() << "angle " << a);
                    const std::int64_t k = speed::SectorOf(a, screen);
                    if (k < 0) continue;
                    ++named;
                    EXPECT_EQ(k, core::TruncInRange(a / step));
                }
            }
        }
        EXPECT_GT(named, 0);
    }
}

TEST_F(EngineTest, DoublePlateTestAtAToleranceThatIsADoubleAnglesDistance) {
    // The tolerance equal to a double angle's distance from a line: that angle is out (the
    // test is strict), the double next to it towards the line is in.
    collectorCount = 10;
    const extended step = pi / 10;
    for (std::int64_t b : {0, 1, 9, 19}) {
        const extended centre = step * static_cast<extended>(b);
        for (double a :
             {static_cast<double>(centre + 0.01L), static_cast<double>(centre - 0.01L)}) {
            if (a < 0) continue;
            SCOPED_TRACE(testing::Message() << "line " << b << " angle " << a);
            sensitivity = std::fabs(a - centre);
            const double inner = std::nextafter(a, static_cast<double>(centre));
            EXPECT_FALSE(NearPlate(a));
            EXPECT_TRUE(NearPlate(inner));
            EXPECT_EQ(NearPlate(a), PlainNearPlate(a));
            EXPECT_EQ(NearPlate(inner), PlainNearPlate(inner));
        }
    }
}

TEST_F(EngineTest, DoublePlateTestFollowsTheSensitivitysLastBit) {
    // A memo keyed by anything coarser than the exact bits would keep the first answer.
    collectorCount = 10;
    const double a = 0.01;
    sensitivity = a;  // exactly the distance from line 0: out
    EXPECT_FALSE(NearPlate(a));
    sensitivity = std::nextafter(static_cast<extended>(a), extended{1});
    EXPECT_TRUE(NearPlate(a));
    sensitivity = a;
    EXPECT_FALSE(NearPlate(a));
    collectorCount = 1;  // and the count: line 0 is the only one near a
    EXPECT_FALSE(NearPlate(a));
    EXPECT_TRUE(NearPlate(0.005));
}

}  // namespace
