// The landing point on the Hermite segment of the last step.
#include "engine/landing.h"

#include <cmath>

#include "engine/records.h"
#include "engine/tally.h"

namespace engine {

namespace {

struct Point {
    extended x, y, vx, vy;
};

/// The Hermite segment at fraction s of the step.
Point Segment(const TElectronState& a, const TElectronState& b, extended h, extended s) {
    // The weights make the curve meet both ends: at s = 0 only h00 is 1, at s = 1 only h01, and
    // the rest are 0.
    const extended s2 = s * s, s3 = s2 * s;
    const extended h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const extended h01 = 3 * s2 - 2 * s3, h11 = s3 - s2;
    const extended d00 = 6 * s2 - 6 * s, d10 = 3 * s2 - 4 * s + 1;
    const extended d01 = 6 * s - 6 * s2, d11 = 3 * s2 - 2 * s;
    auto at = [&](extended p0, extended v0, extended p1, extended v1) {
        // The slopes are per unit of s, so velocities are scaled by h to become metres per whole
        // step.
        return h00 * p0 + h10 * h * v0 + h01 * p1 + h11 * h * v1;
    };
    // Derivative by s, with the position terms divided by h to give metres per second.
    auto rate = [&](extended p0, extended v0, extended p1, extended v1) {
        return (d00 * p0 + d01 * p1) / h + d10 * v0 + d11 * v1;
    };
    return {at(a.pos.x, a.vel.x, b.pos.x, b.vel.x), at(a.pos.y, a.vel.y, b.pos.y, b.vel.y),
            rate(a.pos.x, a.vel.x, b.pos.x, b.vel.x), rate(a.pos.y, a.vel.y, b.pos.y, b.vel.y)};
}

}  // namespace

extended PolarAngle(extended x, extended y) {
    const extended a = std::atan2(y, x);
    // atan2 gives -pi to pi; adding a turn to results of 0 or below maps (1, 0) to 2pi and (0, -1)
    // to 3pi/2.
    return a > 0 ? a : a + twoPi;
}

LandingHit FindLandingHit(const TElectronState& before, const TElectronState& after, extended dt,
                          extended lineAngle, extended halfWidth) {
    auto inside = [&](const Point& p) {
        return halfWidth > std::fabs(PolarAngle(p.x, p.y) - lineAngle);
    };
    auto hit = [&](extended s) {
        // At s = 0 the stored state is returned as it is, without rounding through the segment.
        const Point p = s == 0 ? Point{before.pos.x, before.pos.y, before.vel.x, before.vel.y}
                               : Segment(before, after, dt, s);
        return LandingHit{s,
                          {static_cast<double>(p.x), static_cast<double>(p.y)},
                          {static_cast<double>(p.vx), static_cast<double>(p.vy)}};
    };
    if (!(dt > 0)) return hit(1);
    if (inside({before.pos.x, before.pos.y, 0, 0})) return hit(0);
    // Outside at lo, inside at hi: halved until the two fractions meet.
    extended lo = 0, hi = 1;
    // Stops once rounding leaves no value strictly between lo and hi. The cap matters when lo
    // stays 0, because hi could then go on halving far longer.
    for (int i = 0; i < 80; ++i) {
        const extended mid = (lo + hi) / 2;
        if (!(mid > lo && mid < hi)) break;
        (inside(Segment(before, after, dt, mid)) ? hi : lo) = mid;
    }
    // hi has moved only to fractions tested inside the band, so the hit lies on its inner side.
    return hit(hi);
}

void RecordHit(const TElectronState& before, std::int64_t line, std::int64_t steps) {
    if (!records.keep || !records.failure.empty() || records.list.empty() || line < 0) return;
    const extended dt = timeStep;
    const LandingHit h = FindLandingHit(
        before, electron, dt, (pi / collectorCount) * static_cast<extended>(line), sensitivity);
    ElectronRecord& r = records.list.back();
    r.hitPos = h.pos;
    // The last step began after steps - 1 whole ones: steps = 5 and fraction 0.25 give 4.25 * dt.
    r.hitTime = static_cast<double>((static_cast<extended>(steps - 1) + h.fraction) * dt);
    r.hitEnergy = static_cast<double>(KineticEnergy(h.vel));
    r.hasHit = 1;
}

}  // namespace engine
