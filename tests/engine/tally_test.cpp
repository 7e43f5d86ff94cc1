// Which plate line ends a flight, and the landing tally that counts them.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/tally.h"
#include "engine_fixture.h"
#include "support/plate_rule.h"

using namespace engine;

namespace {

// Checks the choice of a plate line for an angle and the tally that counts landings by line. The
// first two tests sweep angles around the lines and compare PlateLine and NearPlate with the
// simpler rule in PlainPlateLine. Inputs pass through engine globals, so each test sets the ones
// it relies on before calling. TallyLanding receives only a line number; the position and speed it
// records come from the global electron, which must be set first.
struct LineCase {
    const char* name;
    std::int32_t n;
    extended sensitivity;
};

TEST_F(EngineTest, PlateLineIsTheFirstLineWithinTheTolerance) {
    const LineCase cases[] = {
        {"default", 10, 0.01L},
        {"one pair", 1, 0.01L},
        {"odd count", 7, 0.2L},
        {"tolerance wider than a line's spacing", 10, 0.5L},
        {"tolerance wider than the circle", 3, 10},
        {"many lines", 1000, 0.001L},
        {"zero tolerance", 10, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        collectorCount = c.n;
        sensitivity = c.sensitivity;
        std::vector<extended> angles = {0, -0.0L, 2 * pi, -1, 7, 1e-30L};
        for (std::int64_t b = 0; b <= 2 * static_cast<std::int64_t>(c.n); ++b) {
            const extended at = (pi / c.n) * static_cast<extended>(b);
            for (extended off :
                 {extended{0}, c.sensitivity, c.sensitivity / 2, c.sensitivity * 2}) {
                for (extended a : {at - off, at + off}) {
                    angles.push_back(a);
                    // The adjacent representable values on both sides tell an inclusive tolerance
                    // limit from an exclusive one; a + 1 and a - 1 only give the direction.
                    angles.push_back(std::nextafter(a, a + 1));
                    angles.push_back(std::nextafter(a, a - 1));
                }
            }
        }
        for (extended a : angles) {
            SCOPED_TRACE(testing::Message() << "angle " << static_cast<double>(a));
            const std::int64_t expected = PlainPlateLine(a);
            EXPECT_EQ(PlateLine(a), expected);
            EXPECT_EQ(NearPlate(a), expected >= 0);
        }
    }
}

TEST_F(EngineTest, PlateLineAgreesWithThePlainRuleAtEveryLinesBoundary) {
    // Angles right at the tolerance boundary of each line, where an off-by-one in the choice
    // of nearby lines would show.
    for (int n : {1, 2, 3, 7, 10, 64, 1000}) {
        collectorCount = n;
        for (extended s : {1e-3L, 0.01L, 0.3L, 2.0L}) {
            sensitivity = s;
            const extended step = pi / n;
            // The range runs two lines past both ends of the circle; for N = 1000 a stride of 37
            // samples 55 positions.
            for (int b = -2; b <= 2 * n + 2; b += (n > 64 ? 37 : 1)) {
                // Half a step lies midway between two lines, where both are equally near.
                for (extended off :
                     {-s, s, -s * (1 + 1e-18L), s * (1 - 1e-18L), 0.0L, step / 2, -step / 2}) {
                    const extended angle = step * b + off;
                    SCOPED_TRACE(testing::Message()
                                 << "N=" << n << " s=" << static_cast<double>(s) << " b=" << b);
                    ASSERT_EQ(PlateLine(angle), PlainPlateLine(angle));
                    ASSERT_EQ(NearPlate(angle), PlainPlateLine(angle) >= 0);
                }
            }
        }
    }
}

TEST_F(EngineTest, PlateLineWithoutPlatesIsNone) {
    sensitivity = 1;
    for (std::int32_t n : {0, -3}) {
        collectorCount = n;
        EXPECT_EQ(PlateLine(0.5L), -1) << n;
    }
}

TEST_F(EngineTest, TallyCountsLandingsByLine) {
    params::LoadDefaults();  // N = 10: lines 0 ... 19
    collectorEnd = 0.048;    // a double, so that a position can lie exactly on it
    StartTally();
    EXPECT_EQ(tally.plates, 10);
    TallyEmission();
    electron = {{0.030, 0}, {3e5, 4e5}};  // within the ring, speed 5e5 m/s
    TallyLanding(0);
    TallyEmission();
    electron = {{0.048, 0}, {0, 1e5}};  // on the ring's outer edge: within it
    TallyLanding(0);
    TallyEmission();
    electron = {{0.049, 0}, {0, 1e5}};  // beyond it
    TallyLanding(19);
    TallyEmission();
    TallyLanding(20);  // a line of a larger N accepted during the run
    TallyEmission();
    TallyStop();

    // The five emissions end as four landings and one stop.
    EXPECT_EQ(tally.emitted, 5);
    EXPECT_EQ(tally.stopped, 1);
    ASSERT_EQ(tally.lines.size(), 2u);
    EXPECT_EQ(tally.lines[0].electrons, 2);
    EXPECT_EQ(tally.lines[0].inRing, 2);
    EXPECT_EQ(tally.lines[19].electrons, 1);
    EXPECT_EQ(tally.lines[19].inRing, 0);
    EXPECT_EQ(tally.other.electrons, 1);
    EXPECT_EQ(LandedCount(tally), 4);
    // (5e5)^2 / (2 * 1.8e11) + (1e5)^2 / (2 * 1.8e11)
    EXPECT_NEAR(static_cast<double>(tally.lines[0].energySum.Value()),
                25e10 / 3.6e11 + 1e10 / 3.6e11, 1e-15);

    // Saved before the restart, because this counter must keep rising while the other counts
    // return to zero.
    const std::uint64_t changes = tally.changes;
    collectorCount = 3;
    StartTally();
    EXPECT_EQ(tally.plates, 3);
    EXPECT_EQ(tally.emitted, 0);
    EXPECT_TRUE(tally.lines.empty());
    EXPECT_GT(tally.changes, changes) << "a display must see the cleared tally as new";
}

TEST_F(EngineTest, KineticEnergyOfTheEmissionSpeedIsTheEmissionEnergy) {
    params::LoadDefaults();
    const TVec2 v{static_cast<double>(emissionSpeed), 0};
    EXPECT_NEAR(static_cast<double>(KineticEnergy(v)), 0.5, 1e-15);
    // No overflow for any double: 2 DBL_MAX^2 / 3.6e11 is about 2e605.
    const extended most = KineticEnergy({DBL_MAX, DBL_MAX});
    EXPECT_TRUE(std::isfinite(most));
    // The logarithm is taken before the cast, since a value near 1e605 would not fit a double.
    EXPECT_NEAR(static_cast<double>(std::log10(most)), 605.25, 0.01);
}

}  // namespace
