// Thousands of whole frames at every vector level side by side with the plain
// kernels: every preset, resets, and fields that suddenly hold NaN, infinities,
// negative and huge values. After every frame every word of the state must be
// the same: fields, rate buffers, glow planes, surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/keys.h"
#include "levels.h"
#include "render/glow.h"
#include "render/weights.h"
#include "replay/scripted_keys.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kFrames = 600;  // the sanitizers make every frame many times slower
#else
constexpr int kFrames = 2400;
#endif

// Everything a frame reads or writes.
struct State {
  Field U, V, dU, dV;
  GlowPlane planes[2];
  int srcPlane;
  uint32_t surface[kGridCells];
  ReactionParams params;
  int32_t pendingKey;
  RandomState rng;
};

State reference;
State candidates[kSimdLevelCount];

void save(State& s) {
  std::memcpy(s.U, U, sizeof U);
  std::memcpy(s.V, V, sizeof V);
  std::memcpy(s.dU, dU, sizeof dU);
  std::memcpy(s.dV, dV, sizeof dV);
  std::memcpy(s.planes, glowPlanes, sizeof glowPlanes);
  s.srcPlane = glowSrc == glowPlanes[0] ? 0 : 1;
  s.params = params;
  s.pendingKey = pendingKey;
  s.rng = randomState;
}

void load(State& s) {
  std::memcpy(U, s.U, sizeof U);
  std::memcpy(V, s.V, sizeof V);
  std::memcpy(dU, s.dU, sizeof dU);
  std::memcpy(dV, s.dV, sizeof dV);
  std::memcpy(glowPlanes, s.planes, sizeof glowPlanes);
  glowSrc = glowPlanes[s.srcPlane];
  glowDst = glowPlanes[1 - s.srcPlane];
  params = s.params;
  pendingKey = s.pendingKey;
  randomState = s.rng;
  surfacePixels = s.surface;
}

// The first difference between two states, or nullptr.
const char* compare(const State& a, const State& b, int& at) {
  const struct {
    const char* what;
    const void* x;
    const void* y;
    int words;
  } parts[] = {
      {"U", a.U, b.U, kGridCells},
      {"V", a.V, b.V, kGridCells},
      {"dU", a.dU, b.dU, kGridCells},
      {"dV", a.dV, b.dV, kGridCells},
      {"glow planes", a.planes, b.planes, 2 * kGridCells},
      {"surface", a.surface, b.surface, kGridCells},
  };
  for (const auto& p : parts) {
    at = firstDifference(p.x, p.y, p.words);
    if (at >= 0) return p.what;
  }
  at = 0;
  if (a.srcPlane != b.srcPlane) return "glow plane slots";
  if (std::memcmp(&a.params, &b.params, sizeof a.params) != 0) return "params";
  if (a.pendingKey != b.pendingKey) return "pending key";
  if (std::memcmp(&a.rng, &b.rng, sizeof a.rng) != 0) return "generator";
  return nullptr;
}

// Writes NaN, infinities, negative and huge values into a patch of both
// fields, the same in every state: they spread from there over the frames.
// The NaN is the hardware's own, the only one the toy can make: NaNs of other
// payloads need not keep their payload when two of them meet (see the known
// answers).
void injectSpecials(State& s, int frame) {
  const uint32_t bits[] = {0xFFC00000, 0x7F800000, 0xFF800000, 0xC2C80000, 0x7F7FFFFF,
                           0x7149F2CA, 0x00000007, 0xBF800000, 0x80000000, 0x4B000000};
  constexpr int n = sizeof bits / sizeof bits[0];
  const int corner = (frame * 7919) & 0xFFFF;
  for (int k = 0; k < 40; ++k) {
    const int i = (corner + (k / 8) * 256 + k % 8) & 0xFFFF;
    std::memcpy(&s.U[i], &bits[k % n], sizeof(float));
    std::memcpy(&s.V[i], &bits[(k + 3) % n], sizeof(float));
  }
  // Cells at the ends of the grid, where the vector kernels wrap by hand.
  std::memcpy(&s.V[0], &bits[frame % n], sizeof(float));
  std::memcpy(&s.U[65535], &bits[(frame + 1) % n], sizeof(float));
}

TEST(KernelLongRun, EveryLevelMatchesThePlainKernelsFrameByFrame) {
  const std::vector<SimdLevel> levels = supportedLevels();
  ASSERT_FALSE(levels.empty());

  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(20240611);
  std::memset(reference.surface, 0, sizeof reference.surface);
  startEffect(reference.surface);
  save(reference);
  for (SimdLevel l : levels) candidates[static_cast<int>(l)] = reference;

  // A new preset every so many frames, in table order, so that the run goes
  // through all 17; resets now and then; special values twice, each time some
  // frames before a reset clears them.
  const int presetPeriod = kFrames / (kPresetCount + 2);
  for (int frame = 0; frame < kFrames; ++frame) {
    int key = 0;
    if (frame % presetPeriod == 0 && frame / presetPeriod < kPresetCount) key = presetTable[frame / presetPeriod].key;
    if (frame == kFrames / 4 || frame == 3 * kFrames / 4) key = 'P';
    const bool inject = frame == kFrames / 2 || frame == kFrames - kFrames / 10;
    if (inject) {
      injectSpecials(reference, frame);
      for (SimdLevel l : levels) injectSpecials(candidates[static_cast<int>(l)], frame);
    }
    if (key != 0) scriptedKeyDown(key, true);

    simdForceLevel(SimdLevel::Scalar);
    load(reference);
    effectFrame(0.0);
    save(reference);
    for (SimdLevel l : levels) {
      if (l == SimdLevel::Scalar) continue;
      State& s = candidates[static_cast<int>(l)];
      simdForceLevel(l);
      load(s);
      effectFrame(0.0);
      save(s);
      int at = 0;
      const char* part = compare(s, reference, at);
      if (part != nullptr) {
        simdForceLevel(simdBestLevel());
        scriptedKeysReleaseAll();
        FAIL() << simdLevelName(l) << ": " << part << " differs from the plain kernels at word " << at
               << " after frame " << frame;
      }
    }
    if (key != 0) scriptedKeyDown(key, false);
  }
  simdForceLevel(simdBestLevel());
  // The run did reach unstable values: some cells are not finite at the end.
  int nonFinite = 0;
  for (float x : reference.V) nonFinite += (floatBits(x) & 0x7F800000u) == 0x7F800000u ? 1 : 0;
  EXPECT_GT(nonFinite, 0);
}

}  // namespace
