// The parameter window's default values, as Accept stores them (radii in metres, the time
// step in seconds), for tests and benchmarks that set the engine's state directly.
#pragma once

#include "engine/engine.h"

inline void LoadDefaultParameters() {
    using namespace engine;
    emitterRadius = 25.0L / 1000;
    acceleratorRadius = 50.0L / 1000;
    collectorStart = 27.0L / 1000;
    collectorEnd = 48.0L / 1000;
    collectorCount = 10;
    accelerationVoltage = 5;
    deflectionVoltage = 5;
    timeStep = 0.08L / 1e9L;
    electronCount = 100;
    emissionEnergy = 0.5L;
    sensitivity = 0.01L;
    ComputeEmissionSpeed();
}
