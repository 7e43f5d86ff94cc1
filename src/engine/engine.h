// The simulation engine: the whole state of the simulation as process-global variables and
// the physics of field, motion and plate test as free functions over it.
//
// Units are SI: metres, seconds, volts, metres per second, radians; energies in electronvolts;
// the display scale in pixels per metre. Parameters are extended (80-bit x87), vectors double,
// counts 32-bit signed. Not thread-safe: one thread owns all of it.
//
// Arithmetic faults are raised as core::MathError before the faulting value is stored:
// "Floating point division by zero", "Invalid floating point operation", "Floating point
// overflow". Underflow, denormals and inexact results are not faults.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "core/x87.h"

namespace engine {

using core::extended;

struct TVec2 {
    double x = 0;
    double y = 0;
};

struct TElectronState {
    TVec2 pos;  ///< position, m
    TVec2 vel;  ///< velocity, m/s
};

/// Charge-to-mass ratio of the electron, C/kg.
inline constexpr extended chargeToMass = 180000000000.0L;
/// The extended constant nearest pi, and exactly twice and half of it.
inline constexpr extended pi = 3.14159265358979323846264338327950288L;
inline constexpr extended twoPi = 2 * pi;
inline constexpr extended halfPi = pi / 2;

// ---- State (all zero or false at process start) ----
inline extended emitterRadius = 0;        ///< m, radius of the emitter circle around the origin
inline extended acceleratorRadius = 0;    ///< m, radius of the accelerator circle
inline extended collectorStart = 0;       ///< m, inner radius of the ring of plates
inline extended collectorEnd = 0;         ///< m, outer radius of the ring of plates
inline std::int32_t collectorCount = 0;   ///< N, number of collector/deflector pairs
inline extended accelerationVoltage = 0;  ///< V, voltage of the radial field
inline extended deflectionVoltage = 0;    ///< V, voltage of the tangential field
inline extended timeStep = 0;             ///< s, integration step
inline std::int32_t electronCount = 0;    ///< electrons emitted per run
inline extended emissionEnergy = 0;       ///< eV, kinetic energy of an emitted electron
inline extended sensitivity = 0;          ///< rad, angular tolerance of the plate test
inline extended emissionSpeed = 0;        ///< m/s, speed of an emitted electron
inline extended zoom = 0;                 ///< pixels per metre, scale of the trajectory window
inline bool stopRequested = false;        ///< asks a run to end after its current step
inline TElectronState electron;           ///< the electron in flight (or the last one flown)
inline std::uint32_t randSeed = 0;        ///< seed of the uniform random generator

/// Puts every state variable back to its process-start value (for tests).
void ResetState();

/// emissionSpeed = EmissionSpeedOf(emissionEnergy) (tests: Accept derives the speed itself).
void ComputeEmissionSpeed();
/// sqrt(energy * 2 * chargeToMass), in extended precision; a negative energy is an invalid
/// operation.
extended EmissionSpeedOf(extended energy);

// ---- Geometry, field and motion ----
double CollectorAngle(std::int32_t i);  ///< (pi / N) * i * 2
double DeflectorAngle(std::int32_t j);  ///< (j * 2pi) / N + pi / N
double VecAngle(TVec2 v);               ///< polar angle in (0, 2pi]; the origin gives 3pi/2
double VecLength(TVec2 v);              ///< sqrt(v.y * v.y + v.x * v.x)
/// x = cos(angle) * length, then y = sin(angle) * length, each stored as it is computed.
void PolarToVec(extended length, extended angle, TVec2& out);
bool NearPlate(extended angle);  ///< within sensitivity of a plate line's angle
/// The same test for a double angle, as VecAngle gives it: the answer "no line" is found in
/// double arithmetic wherever that is certain, the rest by NearPlate(extended).
bool NearPlate(double angle);
/// The plate line whose test ends a flight at `angle`: the first b = 0 ... 2N - 1, counted
/// from 0, with sensitivity > |angle - (pi / N) * b|; -1 when there is none (NearPlate false).
std::int64_t PlateLine(extended angle);
extended RadialField(extended r);      ///< V/m, field between the coaxial emitter and accelerator
extended DeflectionField(extended r);  ///< V/m, tangential field inside the ring of plates
TVec2 FieldAt(const TElectronState& state);         ///< field at state.pos, V/m
void StepElectron(TElectronState& state, TVec2 F);  ///< one semi-implicit Euler step

/// The plain forms of the step's routines, without the shortcuts of engine/speed.h: the same
/// results bit for bit and the same faults, computed as the model states them (for tests).
namespace plain {
double VecAngle(TVec2 v);
TVec2 FieldAt(const TElectronState& state);
void StepElectron(TElectronState& state, TVec2 F);
}  // namespace plain

// The x87 operations (core/x87.h), which the windows' pixel mapping shares.
using core::CheckedMul;
using core::RoundLow32;
using core::SinCos;
using core::TruncLow32;

// ---- Random numbers ----
/// The random generator: seed -> seed * kRandomMultiplier + kRandomIncrement (mod 2^32), and a
/// draw below n is the new seed times n over 2^32.
inline constexpr std::uint32_t kRandomMultiplier = 134775813u;
inline constexpr std::uint32_t kRandomIncrement = 1u;
/// An emission draws one of kEmissionAngles points of the emitter circle, then one of
/// kEmissionDirections directions spread over a quarter turn around the way out.
inline constexpr std::int32_t kEmissionAngles = 1000;
inline constexpr std::int32_t kEmissionDirections = 500;
/// A uniform integer in 0 .. n-1 from the 32-bit linear congruential generator.
std::int32_t RandomDraw(std::int32_t n);

/// Emits a new electron: a random point of the emitter circle and a random direction within
/// 45 degrees of the way towards the accelerator (sign +1 or -1), at emissionSpeed.
void EmitElectron(extended sign);
/// +1 when the accelerator is at least as far out as the emitter, -1 otherwise.
extended EmissionSign();

}  // namespace engine
