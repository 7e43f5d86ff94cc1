// The integrators a run may move its electrons with: the model's semi-implicit Euler step
// (engine.h's StepElectron, the default), the leapfrog (kick-drift-kick velocity Verlet) and
// the classical fourth-order Runge-Kutta step. Each computes in extended precision, stores
// every vector component as a double and raises the arithmetic faults as the model's step
// does. The run loop picks one of them once per run (run.cpp); nothing inside the loop asks
// which one it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace engine {

enum class Integrator : std::uint8_t {
    Model,     ///< the model's step: first order, one field a step
    Leapfrog,  ///< kick-drift-kick: second order, one field a step (the last one's reused)
    Rk4,       ///< classical Runge-Kutta: fourth order, four fields a step
};

/// The integrator runs use (Model at process start and after ResetState).
inline Integrator integrator = Integrator::Model;

/// The integrators' names, in the order of the enum: "model", "leapfrog", "rk4".
inline constexpr const char* kIntegratorNames[] = {"model", "leapfrog", "rk4"};
inline constexpr int kIntegratorCount = 3;

const char* IntegratorName(Integrator i);
/// The integrator a name names (exactly, lower case); false for no integrator.
bool IntegratorOf(std::string_view name, Integrator& out);
/// "model, leapfrog, rk4", for messages.
std::string IntegratorList();

/// The leapfrog's step. `F` holds the field at state.pos on entry and the field at the new
/// position on return, so that a step evaluates the field once.
void LeapfrogStep(TElectronState& state, TVec2& F);
/// The Runge-Kutta step: the field at the start, at two midpoints and at the end.
void Rk4Step(TElectronState& state);

}  // namespace engine
