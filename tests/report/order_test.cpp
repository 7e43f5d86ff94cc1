// The observed order and the extrapolation to a step of zero, on sequences whose error
// terms are known exactly.
#include "report/order.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ObservedOrder, RecoversTheOrderOfAPowerLawError) {
    // v(h) = v0 + c h^p: the changes dt -> dt/2 and dt/2 -> dt/4 are in the ratio 2^p, and
    // the extrapolation gives v0 back.
    struct Case {
        double p, c;
    };
    for (const Case k : {Case{1, 0.3}, Case{2, -4.0}, Case{4, 1e3}, Case{1.5, 2.0}}) {
        const double v0 = 7.25, h = 0.08;
        auto v = [&](double step) { return v0 + k.c * std::pow(step, k.p); };
        const double coarse = std::fabs(v(h / 2) - v(h)), fine = std::fabs(v(h / 4) - v(h / 2));
        const auto p = report::ObservedOrder(coarse, fine);
        ASSERT_TRUE(p.has_value()) << k.p;
        EXPECT_NEAR(*p, k.p, 1e-9);
        const auto zero = report::Extrapolated(v(h / 2), v(h / 4), *p);
        ASSERT_TRUE(zero.has_value());
        EXPECT_NEAR(*zero, v0, 1e-9 * std::fabs(k.c) + 1e-12) << k.p;
    }
}

TEST(ObservedOrder, NoOrderWhereTheValuesDoNotChangeOrAreNotNumbers) {
    for (const auto& [coarse, fine] :
         {std::pair{0.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}, {-1.0, 1.0}, {NAN, 1.0}, {1.0, INFINITY}})
        EXPECT_FALSE(report::ObservedOrder(coarse, fine).has_value()) << coarse << " " << fine;
    // A change that grows as the step shrinks is an order below zero, and has no extrapolation.
    const auto p = report::ObservedOrder(1.0, 2.0);
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(*p, -1.0);
    EXPECT_FALSE(report::Extrapolated(1.0, 2.0, *p).has_value());
    EXPECT_FALSE(report::Extrapolated(1.0, 2.0, 0.0).has_value());
}

TEST(MeanAbsoluteChange, AveragesTheSizeOfEveryChange) {
    EXPECT_DOUBLE_EQ(*report::MeanAbsoluteChange({1, 2, 3}, {2, 0, 3}), 1.0);  // (1 + 2 + 0) / 3
    EXPECT_FALSE(report::MeanAbsoluteChange({}, {}).has_value());
    EXPECT_FALSE(report::MeanAbsoluteChange({1}, {1, 2}).has_value());
}

}  // namespace
