// The reaction stage: what the queue takes and refuses, how changes queued
// before one frame merge, and where in the frame the change lands: after
// the keys (a letter in the same frame is applied first), before the paint
// and the step.
#include "effect/reaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/paint.h"
#include "effect/step.h"
#include "fixture.h"

namespace {

constexpr ReactionParams kRowA = {0.06f, 0.03f, 0.02f, 0.055f};
constexpr ReactionParams kRowZ = {0.06f, 0.015f, 0.025f, 0.05f};

bool sameBits(const ReactionParams& a, const ReactionParams& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

ReactionChange change(uint8_t mask, float du, float dv, float feed, float kill) {
  return {mask, {du, dv, feed, kill}};
}

TEST_F(EffectTest, EffectReactionQueueTakesValuesFrom0To1AndMergesThem) {
  const float taken[] = {0.0f, 1.0f, 0.06f, 1e-45f, 0.5f, kStableDiffusionLimit,
                         0.0834f};
  for (float value : taken) {
    EXPECT_TRUE(reactionValueAccepted(value)) << value;
    EXPECT_TRUE(queueReaction(change(kReactFeed, 9.0f, 9.0f, value, 9.0f))) << value;
  }
  discardReaction();
  // -0 is refused: its sign would reach the step.
  const float refused[] = {-0.0f, -1e-45f, -0.5f, 1.0000001f, 2.0f, INFINITY, -INFINITY, NAN, -NAN};
  for (float value : refused) {
    EXPECT_FALSE(reactionValueAccepted(value)) << value;
    EXPECT_FALSE(queueReaction(change(kReactKill, 0.0f, 0.0f, 0.0f, value))) << value;
    EXPECT_EQ(reactionQueued().mask, 0) << value << ": nothing queued";
  }
  // Only the values the mask names are looked at, and only its four bits exist.
  EXPECT_TRUE(queueReaction(change(kReactDu, 0.5f, NAN, -1.0f, INFINITY)));
  EXPECT_FALSE(queueReaction(change(16, 0.5f, 0.5f, 0.5f, 0.5f)));
  EXPECT_FALSE(queueReaction(change(kReactAll | 32, 0.5f, 0.5f, 0.5f, 0.5f)));
  // Merged: a value set twice keeps the later one.
  EXPECT_TRUE(queueReaction(change(kReactFeed | kReactKill, 0.0f, 0.0f, 0.01f, 0.02f)));
  EXPECT_TRUE(queueReaction(change(kReactKill, 0.0f, 0.0f, 0.0f, 0.03f)));
  const ReactionChange queued = reactionQueued();
  EXPECT_EQ(queued.mask, kReactDu | kReactFeed | kReactKill);
  EXPECT_EQ(queued.values.du, 0.5f);
  EXPECT_EQ(queued.values.feed, 0.01f);
  EXPECT_EQ(queued.values.kill, 0.03f);
  // Applied: the masked values only, then nothing is queued.
  params = kRowZ;
  applyReaction();
  EXPECT_TRUE(sameBits(params, ReactionParams{0.5f, kRowZ.dv, 0.01f, 0.03f}));
  EXPECT_EQ(reactionQueued().mask, 0);
  applyReaction();
  EXPECT_TRUE(sameBits(params, ReactionParams{0.5f, kRowZ.dv, 0.01f, 0.03f}));
  // Discarded, and gone with the rest of the state.
  EXPECT_TRUE(queueReaction(change(kReactAll, 0.1f, 0.1f, 0.1f, 0.1f)));
  discardReaction();
  EXPECT_EQ(reactionQueued().mask, 0);
  EXPECT_TRUE(queueReaction(change(kReactAll, 0.1f, 0.1f, 0.1f, 0.1f)));
  effectRestoreStartState();
  EXPECT_EQ(reactionQueued().mask, 0);
}

TEST_F(EffectTest, EffectReactionComesAfterTheKeysAndBeforeThePaintAndTheStep) {
  startUp();
  static Field startU;
  static Field startV;
  std::memcpy(startU, U, sizeof startU);
  std::memcpy(startV, V, sizeof startV);
  // Frame 0: A held, F and k changed, a disc painted, all together.
  scriptedKeyDown('A', true);
  ASSERT_TRUE(queueReaction(change(kReactFeed | kReactKill, 0.0f, 0.0f, 0.03f, 0.06f)));
  const PaintSegment disc = {100, 60, 0, 0, 9, kPaintGrow};
  ASSERT_TRUE(queuePaint(disc));
  effectFrame(0.0);
  const ReactionParams want = {kRowA.du, kRowA.dv, 0.03f, 0.06f};
  EXPECT_TRUE(sameBits(params, want)) << "the change over the letter's row";
  EXPECT_EQ(pendingKey, 0);
  EXPECT_EQ(reactionQueued().mask, 0) << "the frame empties the queue";
  // The same frame by hand: the paint, then one step under the changed reaction.
  static Field byHandU;
  static Field byHandV;
  static Field rateU;
  static Field rateV;
  std::memcpy(U, startU, sizeof startU);
  std::memcpy(V, startV, sizeof startV);
  paintSegment(disc);
  std::memcpy(byHandU, U, sizeof byHandU);
  std::memcpy(byHandV, V, sizeof byHandV);
  reactionStep(byHandU, byHandV, rateU, rateV, want);
  // Frame 0 again, for real, from the same start.
  effectRestoreStartState();
  std::memcpy(U, startU, sizeof startU);
  std::memcpy(V, startV, sizeof startV);
  ASSERT_TRUE(queueReaction(change(kReactFeed | kReactKill, 0.0f, 0.0f, 0.03f, 0.06f)));
  ASSERT_TRUE(queuePaint(disc));
  effectFrame(0.0);
  EXPECT_EQ(std::memcmp(U, byHandU, sizeof byHandU), 0);
  EXPECT_EQ(std::memcmp(V, byHandV, sizeof byHandV), 0);
  // A letter in a later frame replaces the change, as a preset does.
  scriptedKeyDown('A', false);
  scriptedKeyDown('Z', true);
  effectFrame(0.0);
  EXPECT_TRUE(sameBits(params, kRowZ));
  // And a change with P in its frame keeps P's new noise and changes the reaction.
  scriptedKeyDown('Z', false);
  scriptedKeyDown('P', true);
  ASSERT_TRUE(queueReaction(change(kReactDu, 0.07f, 0.0f, 0.0f, 0.0f)));
  effectFrame(0.0);
  EXPECT_TRUE(sameBits(params, ReactionParams{0.07f, kRowZ.dv, kRowZ.feed, kRowZ.kill}));
}

// One step of the empty state (u = 1, v = 0) with a checkerboard of
// amplitude `e` on U (`onV` false) or on V: what the step multiplies it by,
// read at a cell away from the ends of the rows, where the grid's ring
// breaks the checkerboard.
double checkerboardFactor(const ReactionParams& p, bool onV, double e) {
  static Field u;
  static Field v;
  static Field ru;
  static Field rv;
  for (int i = 0; i < kGridCells; ++i) {
    const int sign = ((i / kGridSide + i % kGridSide) % 2) == 0 ? 1 : -1;
    u[i] = onV ? 1.0f : static_cast<float>(1.0 + e * sign);
    v[i] = onV ? static_cast<float>(e * sign) : 0.0f;
  }
  reactionStep(u, v, ru, rv, p);
  const int cell = 100 * kGridSide + 100;  // sign +1
  return onV ? (v[cell] - 1e-30) / e : (u[cell] - 1.0) / e;
}

TEST_F(EffectTest, EffectReactionStableIsWhereTheEmptyStatesFinestPatternDoesNotGrow) {
  // The limits, and a little either side, against the step itself.
  for (float feed : {0.0f, 0.01f, 0.02f, 0.04f, 0.06f, 0.1f}) {
    for (float kill : {0.0f, 0.03f, 0.055f, 0.07f}) {
      const double duLimit = (2.0 - 3.0 * feed) / 24.0;
      const double dvLimit = (2.0 - 3.0 * (feed + kill)) / 24.0;
      for (double off : {-0.002, 0.002}) {
        const ReactionParams pu = {static_cast<float>(duLimit + off), 0.0f, feed, kill};
        const ReactionParams pv = {0.0f, static_cast<float>(dvLimit + off), feed, kill};
        EXPECT_EQ(reactionStable(pu), checkerboardFactor(pu, false, 1e-3) >= -1.0)
            << feed << " " << kill << " " << off;
        EXPECT_EQ(reactionStable(pv), checkerboardFactor(pv, true, 1e-6) >= -1.0)
            << feed << " " << kill << " " << off;
        EXPECT_EQ(reactionStable(pu), off < 0);
        EXPECT_EQ(reactionStable(pv), off < 0);
      }
    }
  }
  // Every preset is stable, and so is the sliders' top where F and k are 0;
  // 1/12 alone is not enough once F is above 0.
  for (const Preset& row : presetTable) EXPECT_TRUE(reactionStable(row.params)) << row.key;
  EXPECT_TRUE(reactionStable({kStableDiffusionLimit, kStableDiffusionLimit, 0.0f, 0.0f}));
  EXPECT_FALSE(reactionStable({kStableDiffusionLimit, 0.03f, 0.02f, 0.055f}));
  EXPECT_FALSE(reactionStable({0.082f, 0.03f, 0.02f, 0.055f}));
  EXPECT_TRUE(reactionStable({0.079f, 0.03f, 0.02f, 0.055f}));
  EXPECT_FALSE(reactionStable({NAN, 0.03f, 0.02f, 0.055f}));
  EXPECT_FALSE(reactionStable({0.05f, 0.03f, NAN, 0.055f}));
}

TEST_F(EffectTest, EffectReactionBeyondTheStableLimitRunsTheSameEveryTime) {
  // du and dv of 1: the fields leave every range, into infinities and NaNs,
  // and the picture is the same bits on every run.
  static uint32_t first[kGridCells];
  for (int run = 0; run < 2; ++run) {
    effectRestoreStartState();
    rngSeed(7);
    std::memset(testSurface, 0, sizeof testSurface);
    startUp();
    ASSERT_TRUE(queueReaction(change(kReactAll, 1.0f, 1.0f, 0.02f, 0.05f)));
    for (int frame = 0; frame < 60; ++frame) effectFrame(0.0);
    if (run == 0) {
      std::memcpy(first, testSurface, sizeof first);
      int unusual = 0;
      for (int i = 0; i < kGridCells; ++i) unusual += std::isfinite(V[i]) ? 0 : 1;
      EXPECT_GT(unusual, 1000) << "the fields did not leave their range";
    }
  }
  EXPECT_EQ(std::memcmp(first, testSurface, sizeof first), 0);
}

}  // namespace
