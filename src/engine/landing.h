// Where a landed electron's path entered the band of the plate line it landed on. A flight
// ends at the first step that lies within the sensitivity of a line's angle, which may be up
// to a step past the band's edge. The path between the last two steps is the cubic Hermite
// segment through the positions and velocities at both ends; the hit is the first point of
// that segment whose polar angle lies within the sensitivity of the line's, found by
// bisection on the fraction of the step.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace engine {

struct LandingHit {
    extended fraction = 0;  ///< of the last step, 0 ... 1: where on it the band was entered
    TVec2 pos;              ///< m, the hit
    TVec2 vel;              ///< m/s, the velocity there
};

/// The polar angle of (x, y) in (0, 2pi], as VecAngle measures it, in extended precision.
extended PolarAngle(extended x, extended y);

/// The hit on the step from `before` to `after`, `dt` seconds long, for the line at
/// `lineAngle` and the band half-width `halfWidth` (the sensitivity). When `before` is inside the
/// band already the hit is `before`.
LandingHit FindLandingHit(const TElectronState& before, const TElectronState& after, extended dt,
                          extended lineAngle, extended halfWidth);

/// The hit of the electron in flight, which has just landed on `line` at the end of step
/// `steps`, coming from `before`; into the record of the electron.
void RecordHit(const TElectronState& before, std::int64_t line, std::int64_t steps);

}  // namespace engine
