#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"

// The engine's state is process-global and outlives each test: every test starts from the
// process-start state.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::ResetState(); }

    /// The parameter window's default values, as Accept stores them.
    static void LoadDefaults() {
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
};

/// The message of the engine error that `body` raises, or "" when it raises none.
template <typename F>
std::string RaisedMessage(F&& body) {
    try {
        body();
    } catch (const engine::MathError& e) {
        return e.what();
    }
    return "";
}

inline constexpr const char* kDivZero = "Floating point division by zero";
inline constexpr const char* kInvalid = "Invalid floating point operation";
inline constexpr const char* kOverflow = "Floating point overflow";
