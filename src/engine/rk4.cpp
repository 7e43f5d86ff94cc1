// The classical fourth-order Runge-Kutta step of the motion x' = v, v' = (q/m) E(x): the
// field at the start, twice at the middle of the step and at its end. Each trial state is
// kept as doubles, as every stored vector is; the weighted sums are extended.
#include "engine/integrator.h"
#include "engine/stored.h"

namespace engine {

using stored::ToDouble;

namespace {

/// The rate of change of a state: its velocity and its acceleration.
struct Rate {
    extended px, py, vx, vy;
};

Rate RateAt(const TElectronState& s) {
    const TVec2 F = FieldAt(s);
    return {s.vel.x, s.vel.y, CheckedMul(chargeToMass, F.x), CheckedMul(chargeToMass, F.y)};
}

/// The state `s` advanced by `h` at the rate `k`.
TElectronState Advanced(const TElectronState& s, const Rate& k, extended h) {
    TElectronState t;
    t.pos.y = ToDouble(CheckedMul(h, k.py) + s.pos.y);
    t.pos.x = ToDouble(CheckedMul(h, k.px) + s.pos.x);
    t.vel.y = ToDouble(CheckedMul(h, k.vy) + s.vel.y);
    t.vel.x = ToDouble(CheckedMul(h, k.vx) + s.vel.x);
    return t;
}

}  // namespace

void Rk4Step(TElectronState& state) {
    const extended dt = timeStep;
    const extended half = dt / 2;
    const Rate k1 = RateAt(state);
    const Rate k2 = RateAt(Advanced(state, k1, half));
    const Rate k3 = RateAt(Advanced(state, k2, half));
    const Rate k4 = RateAt(Advanced(state, k3, dt));
    auto sum = [](extended a, extended b, extended c, extended d) { return a + 2 * b + 2 * c + d; };
    const Rate k{sum(k1.px, k2.px, k3.px, k4.px), sum(k1.py, k2.py, k3.py, k4.py),
                 sum(k1.vx, k2.vx, k3.vx, k4.vx), sum(k1.vy, k2.vy, k3.vy, k4.vy)};
    state = Advanced(state, k, dt / 6);
}

}  // namespace engine
