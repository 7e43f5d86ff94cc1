#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "support/default_parameters.h"

// The engine's state is process-global and outlives each test: every test starts from the
// process-start state.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::ResetState(); }

    static void LoadDefaults() { LoadDefaultParameters(); }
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
