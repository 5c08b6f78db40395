// Puts the engine back to what a fresh load of the library gives, for the test
// binaries that link the engine statically and run many tests in one process.
#pragma once

#include <gtest/gtest.h>

#include "frame/engine_state.h"
#include "tavrin/tavrin.h"

namespace tavrin_test {

inline void fresh_engine() {
  tavrin::engine() = tavrin::EngineState{};
  sim_time = 0;
}

// A test of engine parts that starts from a fresh engine and leaves one behind.
class FreshEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_engine(); }
  void TearDown() override { fresh_engine(); }
};

}  // namespace tavrin_test
