/*
 * startEffect binds the output surface, fills the fields with noise and builds the weight table.
 * Each effectFrame then applies keys, reaction changes and paint, takes one step on U and V, maps
 * colours and adds glow. effectRestoreStartState zeroes every field and glow plane and restores
 * the start parameters.
 */
#include "effect/effect.h"

#include <cstring>

#include "common/rng.h"
#include "effect/keys.h"
#include "effect/paint.h"
#include "effect/reaction.h"
#include "effect/step.h"
#include "render/colour.h"
#include "render/glow.h"
#include "render/weights.h"

void resetFields() {
  for (int i = 0; i < kGridCells; ++i) {
    // U starts at 0.5 everywhere; V is noise in [0, 0.25), from rngUniform01's [0, 1).
    U[i] = 0.5f;
    V[i] = static_cast<float>(0.25 * rngUniform01());
  }
}

void startEffect(uint32_t* surface) {
  surfacePixels = surface;
  resetFields();
  buildWeightTable();
}

const char* effectFrame(double /*seconds*/) {
  pollKeys();
  applyPendingKey();
  applyReaction();
  // After the keys, so that paint in the frame of a P lands on the new noise.
  applyPaint();
  reactionStep(U, V, dU, dV, params);
  mapColours();
  applyGlow();
  return nullptr;
}

void effectRestoreStartState() {
  std::memset(U, 0, sizeof U);
  std::memset(V, 0, sizeof V);
  std::memset(dU, 0, sizeof dU);
  std::memset(dV, 0, sizeof dV);
  std::memset(glowPlanes, 0, sizeof glowPlanes);
  glowSrc = glowPlanes[0];
  glowDst = glowPlanes[1];
  params = kStartParams;
  pendingKey = 'Q';
  discardPaint();
  discardReaction();
}
