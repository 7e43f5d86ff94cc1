// The engine tests' fixture: every test starts from the process-start state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "engine/engine.h"
#include "params/params.h"
#include "support/raised.h"

// The engine's state is process-global and outlives each test: every test starts from the
// process-start state.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::ResetState(); }
};

/// The message of the arithmetic fault that `body` raises, or "" when it raises none.
template <typename F>
std::string MathMessage(F&& body) {
    return RaisedMessage<core::MathError>(body);
}

inline constexpr const char* kDivZero = "Floating point division by zero";
inline constexpr const char* kInvalid = "Invalid floating point operation";
inline constexpr const char* kOverflow = "Floating point overflow";
