/*
 * Checks how held letter keys choose a reaction preset and where that choice lands in a frame.
 * holdKeys scripts the keyboard, pollKeys turns the held keys into pendingKey, and applyPendingKey
 * either copies that letter's row into params or, for P, keeps params and reseeds V; either way
 * pendingKey ends at 0. The parameterised cases run that path once, straight after startUp. The
 * frame tests run it through effectFrame and compare the result with the stages called by hand in
 * the same order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/step.h"
#include "fixture.h"
#include "render/colour.h"
#include "render/glow.h"
#include "render/weights.h"

namespace {

// What params holds before any key is applied; P keeps these, while with no letter polled the Q
// that startUp leaves pending replaces them.
constexpr ReactionParams kStart = {0.04f, 0.02f, 0.0f, 0.0f};
constexpr ReactionParams kRowQ = {0.06f, 0.04f, 0.016f, 0.04325f};
constexpr ReactionParams kRowZ = {0.06f, 0.015f, 0.025f, 0.05f};
constexpr ReactionParams kRowA = {0.06f, 0.03f, 0.02f, 0.055f};

bool sameParams(const ReactionParams& a, const ReactionParams& b) {
  return a.du == b.du && a.dv == b.dv && a.feed == b.feed && a.kill == b.kill;
}

// Releasing everything first makes each call state the whole keyboard, so a key held by an earlier
// frame or test cannot linger.
void holdKeys(const char* keys) {
  scriptedKeysReleaseAll();
  for (const char* k = keys; *k != '\0'; ++k) scriptedKeyDown(*k, true);
}

TEST(Presets, TableHasSeventeenRowsForThePolledLettersButP) {
  EXPECT_STREQ(presetKeys, "QWERTYASDFGHZXCVBP");
  EXPECT_EQ(findPreset('P'), nullptr);
  EXPECT_EQ(findPreset('I'), nullptr);
  // The loop ends on reaching 'P', which the string check above guarantees is present.
  for (const char* k = presetKeys; *k != 'P'; ++k) EXPECT_NE(findPreset(*k), nullptr) << *k;
  // Rows C, R, T and V diffuse U less than V; every other row more.
  for (const Preset& row : presetTable) {
    const bool slowU = row.key == 'C' || row.key == 'R' || row.key == 'T' || row.key == 'V';
    EXPECT_EQ(row.params.du < row.params.dv, slowU) << row.key;
  }
}

struct KeyCase {
  const char* name;
  const char* held;  // in the first frame
  bool reseeded;
  ReactionParams after;
};
// Names the case in test listings, which would otherwise show its bytes,
// pointers included, and so change from build to build.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyStage : public EffectTest, public ::testing::WithParamInterface<KeyCase> {};

// V is copied before polling so that a reseed shows as any changed byte. Of several held polled
// letters, the one later in presetKeys wins: with A and Z held, Z is applied whatever order they
// went down in, and P beats Q.
TEST_P(KeyStage, FirstFrameAppliesTheLastHeldPolledKey) {
  const KeyCase& c = GetParam();
  startUp();
  static float noise[kGridCells];
  std::memcpy(noise, V, sizeof noise);
  holdKeys(c.held);
  pollKeys();
  applyPendingKey();
  EXPECT_EQ(pendingKey, 0);
  EXPECT_TRUE(sameParams(params, c.after));
  EXPECT_EQ(std::memcmp(noise, V, sizeof noise) != 0, c.reseeded);
}

const KeyCase kKeyCases[] = {
    {"NothingHeldAppliesQ", "", false, kRowQ},
    {"PReplacesQAndKeepsStartValues", "P", true, kStart},
    {"ZBeatsAHeldWithIt", "AZ", false, kRowZ},
    {"PBeatsQHeldWithIt", "QP", true, kStart},
    {"UnpolledLetterLeavesQPending", "I", false, kRowQ},
    {"NonLetterKeysLeaveQPending", "\x1b" "1 ", false, kRowQ},
    {"OrderOfHoldingDoesNotMatter", "ZA", false, kRowZ},
};
INSTANTIATE_TEST_SUITE_P(Keys, KeyStage, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectTest, PendingLettersWithoutARowDoNothingAndAreCleared) {
  // Letters without a row, 0 and non-letters all leave params as they were, and each is still
  // cleared.
  for (int key : {int{'I'}, int{'U'}, int{'O'}, 0, int{'1'}, 0x1B}) {
    params = kRowA;
    pendingKey = key;
    applyPendingKey();
    EXPECT_EQ(pendingKey, 0);
    EXPECT_TRUE(sameParams(params, kRowA)) << key;
  }
}

TEST_F(EffectTest, PKeepsTheLastPresetAndRebuildsTheWeightTable) {
  startUp();
  holdKeys("A");
  effectFrame(0.0);
  // The table is zeroed here so that a 225 in entry 255 afterwards can only come from P rebuilding
  // it; 225 is 15 × 15, the bottom-right weight at fx = fy = 15.
  std::memset(weightTable, 0, sizeof weightTable);
  holdKeys("P");
  pollKeys();
  applyPendingKey();
  EXPECT_TRUE(sameParams(params, kRowA));
  EXPECT_EQ(weightTable[255].w3, 225);
}

TEST_F(EffectTest, HeldPReseedsEveryFrameAndHeldPresetReappliesHarmlessly) {
  startUp();
  holdKeys("P");
  effectFrame(0.0);
  const RandomState afterFirst = randomState;
  effectFrame(0.0);
  // Each frame with P held reseeds, so the generator moves on again.
  EXPECT_NE(randomState.s3, afterFirst.s3);  // 65536 more draws
  holdKeys("W");
  effectFrame(0.0);
  effectFrame(0.0);
  EXPECT_TRUE(sameParams(params, ReactionParams{0.06f, 0.04f, 0.02f, 0.05f}));
}

// effectFrame is keys, step, colours, glow, in that order, and returns none.
TEST_F(EffectTest, FrameRunsKeysStepColoursGlowInOrder) {
  startUp();
  static float u0[kGridCells], v0[kGridCells];
  static uint32_t s0[kGridCells];
  // A few frames in, so the colour stage blends with a glowed picture.
  for (int n = 0; n < 3; ++n) ASSERT_EQ(effectFrame(0.0), nullptr);
  std::memcpy(u0, U, sizeof u0);
  std::memcpy(v0, V, sizeof v0);
  std::memcpy(s0, testSurface, sizeof s0);

  holdKeys("B");
  ASSERT_EQ(effectFrame(1.5), nullptr);
  static float u1[kGridCells], v1[kGridCells];
  static uint32_t s1[kGridCells];
  std::memcpy(u1, U, sizeof u1);
  std::memcpy(v1, V, sizeof v1);
  std::memcpy(s1, testSurface, sizeof s1);

  // By hand: the new row B already governs this frame's step.
  std::memcpy(U, u0, sizeof u0);
  std::memcpy(V, v0, sizeof v0);
  std::memcpy(testSurface, s0, sizeof s0);
  // Row B goes straight to the step because in effectFrame the keys stage applies B before
  // stepping.
  reactionStep(U, V, dU, dV, *findPreset('B'));
  mapColours();
  applyGlow();
  EXPECT_EQ(std::memcmp(U, u1, sizeof u1), 0);
  EXPECT_EQ(std::memcmp(V, v1, sizeof v1), 0);
  EXPECT_EQ(std::memcmp(testSurface, s1, sizeof s1), 0);
}

}  // namespace
