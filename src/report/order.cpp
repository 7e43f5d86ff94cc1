// The observed order and the extrapolation to a step of zero.
#include "report/order.h"

#include <cmath>

namespace report {

std::optional<double> MeanAbsoluteChange(const std::vector<double>& a,
                                         const std::vector<double>& b) {
    // This also turns away empty lists, so the division by the size below cannot be by zero.
    if (a.empty() || a.size() != b.size()) return std::nullopt;
    long double sum = 0;
    // Each difference is taken and summed in long double and narrowed only once, at the end.
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::fabs(static_cast<long double>(b[i]) - a[i]);
    return static_cast<double>(sum / static_cast<long double>(a.size()));
}

std::optional<double> ObservedOrder(double coarse, double fine) {
    if (!(std::isfinite(coarse) && std::isfinite(fine) && coarse > 0 && fine > 0))
        return std::nullopt;
    // Changes of 0.04 and then 0.01 give log2(4) = 2, a second-order method.
    return std::log2(coarse / fine);
}

std::optional<double> Extrapolated(double half, double quarter, double order) {
    // An order of 0 would make the divisor 2^0 - 1 zero.
    if (!(std::isfinite(order) && order > 0)) return std::nullopt;
    // With half 1.04, quarter 1.01 and order 2 the result is 1.01 - 0.03 / 3 = 1.00.
    return quarter + (quarter - half) / (std::exp2(order) - 1);
}

}  // namespace report
