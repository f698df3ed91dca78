// Shared set-up for tests that drive the effect: every test starts from the
// state a freshly started process has, with a fixed seed and a zero surface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/paint.h"
#include "effect/step.h"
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

// What a cell deep inside a painted disc holds after its frame's step under
// `p`: one step of a grid painted all over, whose cells all agree.
inline void paintedCellAfterStep(const ReactionParams& p, float& u, float& v) {
  static Field paintedU;
  static Field paintedV;
  static Field rateU;
  static Field rateV;
  for (int i = 0; i < kGridCells; ++i) {
    paintedU[i] = kPaintU;
    paintedV[i] = kPaintV;
  }
  reactionStep(paintedU, paintedV, rateU, rateV, p);
  u = paintedU[0];
  v = paintedV[0];
}
