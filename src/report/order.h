// How a quantity converges as the time step is halved: the observed order of the changes
// from dt to dt/2 and from dt/2 to dt/4, and the value extrapolated to a step of zero
// (Richardson). Pure functions of the measured values. No Qt.
#pragma once

#include <optional>
#include <vector>

namespace report {

/// The mean of |b[i] - a[i]| over the pairs (both of one size); nullopt for none.
std::optional<double> MeanAbsoluteChange(const std::vector<double>& a,
                                         const std::vector<double>& b);

/// p = log2(coarse / fine), from the mean absolute change dt -> dt/2 (`coarse`) and
/// dt/2 -> dt/4 (`fine`); nullopt when either is 0 or not a finite positive number (the
/// values no longer change, or an order cannot be told).
std::optional<double> ObservedOrder(double coarse, double fine);

/// The value at a step of zero from the values at dt/2 (`half`) and dt/4 (`quarter`) and the
/// order p: quarter + (quarter - half) / (2^p - 1); nullopt for an order of 0 or below.
std::optional<double> Extrapolated(double half, double quarter, double order);

}  // namespace report
