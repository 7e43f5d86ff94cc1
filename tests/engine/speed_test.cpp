// The speed layer's shortcuts against the plain forms they replace, over tables of edge states:
// the plate test of a double angle against the plate rule, at and around every line's
// tolerance.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine_fixture.h"
#include "support/plate_rule.h"

using namespace engine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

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
