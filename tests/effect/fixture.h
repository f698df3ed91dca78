// Shared set-up for tests that drive the effect: every test starts from the
// state a freshly started process has, with a fixed seed and a zero surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "render/weights.h"
#include "replay/scripted_keys.h"

inline uint32_t testSurface[kGridCells];

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effectRestoreStartState();
    scriptedKeysReleaseAll();
    rngSeed(12345);
    std::memset(testSurface, 0, sizeof testSurface);
    surfacePixels = testSurface;
    buildWeightTable();
  }
  void TearDown() override { scriptedKeysReleaseAll(); }

  // The window's creation: fresh noise and the weight table.
  static void startUp() { startEffect(testSurface); }
};

inline uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
