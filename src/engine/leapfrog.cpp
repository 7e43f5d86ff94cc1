// The leapfrog: half a kick with the field where the electron is, a drift with that
// velocity, and half a kick with the field where it arrives. In this electrostatic field
// this is what the Boris scheme reduces to; it is second order and time-reversible.
#include "engine/integrator.h"
#include "engine/stored.h"

namespace engine {

using stored::ToDouble;

void LeapfrogStep(TElectronState& state, TVec2& F) {
    const extended dt = timeStep;
    const extended half = dt / 2;
    const double vy = ToDouble(state.vel.y + CheckedMul(CheckedMul(chargeToMass, F.y), half));
    const double vx = ToDouble(state.vel.x + CheckedMul(CheckedMul(chargeToMass, F.x), half));
    state.pos.y = ToDouble(CheckedMul(dt, vy) + state.pos.y);
    state.pos.x = ToDouble(CheckedMul(dt, vx) + state.pos.x);
    F = FieldAt(state);
    state.vel.y = ToDouble(vy + CheckedMul(CheckedMul(chargeToMass, F.y), half));
    state.vel.x = ToDouble(vx + CheckedMul(CheckedMul(chargeToMass, F.x), half));
}

}  // namespace engine
