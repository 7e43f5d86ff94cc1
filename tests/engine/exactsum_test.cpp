// The exact sum of final energies: exact whatever the order, rounded once.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/exactsum.h"

using core::extended;
using engine::ExactSum;

namespace {

// Adds in the order given; rounding to extended happens once, in Value.
extended Sum(const std::vector<extended>& values) {
    ExactSum s;
    for (extended v : values)
        s += v;
    return s.Value();
}

// The rows sit at and around the rounding boundary. A term of 2^-200 is far too small for an
// extended near 1 to hold, yet it must survive in the sum to turn a tie into a round up.
TEST(ExactSum, RoundsTheExactSumOnceToNearestTiesToEven) {
    const extended u = std::ldexp(extended{1}, -63);  // the spacing of extended numbers at 1
    const struct {
        const char* name;
        std::vector<extended> values;
        extended expected;
    } cases[] = {
        {"nothing", {}, 0},
        {"two halves of a spacing make one (added one by one in extended, both are lost)",
         {1, u / 2, u / 2},
         1 + u},
        {"a half spacing alone ties to the even 1", {1, u / 2}, 1},
        {"a half spacing above an odd significand ties up", {1, u, u / 2}, 1 + 2 * u},
        {"just over half rounds up", {1, u / 2, std::ldexp(extended{1}, -200)}, 1 + u},
        {"a carry out of the top significand bit",
         {2 - u, u / 2, std::ldexp(extended{1}, -200)},
         2},
        {"far apart magnitudes",
         {std::ldexp(extended{1}, 3000), 1, std::ldexp(extended{1}, -3000)},
         std::ldexp(extended{1}, 3000)},
        {"denormal extended values", {LDBL_TRUE_MIN, LDBL_TRUE_MIN}, 2 * LDBL_TRUE_MIN},
        {"zeros", {0, -0.0L, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sum(c.values), c.expected);
        // Plain extended addition depends on order: 1 + u/2 + u/2 stays 1, but starting from the
        // small terms gives 1 + u. Both directions must agree here.
        std::vector<extended> reversed(c.values.rbegin(), c.values.rend());
        EXPECT_EQ(Sum(reversed), c.expected) << "in the other order";
    }
}

// Sums collected separately can be merged without loss, however unevenly the terms are shared out.
TEST(ExactSum, PartsAddUpToTheWholeBitForBit) {
    std::vector<extended> energies;
    // Each term is above 2/3, since sin / 3 is never below -1/3, so none is refused as negative.
    for (int i = 1; i <= 1000; ++i)
        energies.push_back(static_cast<extended>(i) / 7 + std::sin(static_cast<extended>(i)) / 3 +
                           1);
    ExactSum whole;
    for (extended e : energies)
        whole += e;
    for (std::size_t split : {1u, 3u, 17u, 999u}) {
        ExactSum a, b;
        // The first split terms go to b and the rest to a, so merging also changes the order of
        // addition.
        for (std::size_t i = 0; i < energies.size(); ++i)
            (i < split ? b : a) += energies[i];
        a += b;
        // Compares the exact sums themselves; equal rounded values alone could hide a difference
        // in the low bits.
        EXPECT_EQ(a, whole) << split;
        EXPECT_EQ(a.Value(), whole.Value());
    }
}

TEST(ExactSum, TextReadsBackExactly) {
    ExactSum s;
    // The magnitudes run from 2^-70 to 1e300, far more than one extended significand can span.
    for (extended v : {extended{3}, std::ldexp(extended{1}, -70), 1e300L, 0.1L})
        s += v;
    ExactSum back;
    ASSERT_TRUE(ExactSum::FromText(s.ToText(), back));
    EXPECT_EQ(back, s);
    // Reading replaces the old content: back held the sum s until now.
    ASSERT_TRUE(ExactSum::FromText("0", back));
    EXPECT_TRUE(back.IsZero());
    // Malformed text gives a false return and not an exception.
    for (const char* bad :
         {"", "x", "1", "1:", "1:0", "0:1:0", "1:g", "5000:1", "1:12345678901234567"})
        EXPECT_FALSE(ExactSum::FromText(bad, back)) << bad;
}

// Even the smallest negative denormal is refused, while -0.0 is accepted as a zero in the table
// above. A refused value leaves the sum untouched.
TEST(ExactSum, TakesOnlyFiniteValuesOfAtLeastZero) {
    ExactSum s;
    for (extended bad : {-1.0L, -LDBL_TRUE_MIN, extended{INFINITY}, extended{NAN}})
        EXPECT_THROW(s.Add(bad), std::invalid_argument) << static_cast<double>(bad);
    EXPECT_TRUE(s.IsZero());
}

}  // namespace
