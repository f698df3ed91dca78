// Long runs of the effect, headless, with a scripted keyboard: every preset,
// random storms of held letters and resets, and fields forced out of [0, 1]
// (NaN, infinities, huge and negative values). Whatever the fields hold, each
// frame's surface must be exactly what the per-cell colour rule, the byte
// blend and the glow give; the sanitizer build checks that nothing on the way
// is undefined.
//
// Run lengths: the test keeps CI short; TARNEL_NUMERICS_FRAMES sets the frames
// of each preset run and of each random schedule (scripts/numerics-long.sh runs
// the full 100 000).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/grid.h"
#include "common/rng.h"
#include "common/simd.h"
#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/step.h"
#include "render/colour.h"
#include "render/glow.h"
#include "render/weights.h"
#include "replay/scripted_keys.h"

namespace {

constexpr uint32_t kDefaultFrames = 4000;

uint32_t runFrames() {
  const char* text = std::getenv("TARNEL_NUMERICS_FRAMES");
  if (text == nullptr || *text == '\0') return kDefaultFrames;
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  return (*end == '\0' && n > 0 && n <= 100000000ul) ? static_cast<uint32_t>(n) : kDefaultFrames;
}

// The test's own small generator for schedules and forced values, apart from
// the effect's, so that choosing the schedule never disturbs the noise.
struct TestRandom {
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Forced states go through every kernel this machine can run, since each
// vector kernel has its own way of meeting NaN and out-of-range values. The
// weight table is built, as every program has it before its first glow.
template <typename Body>
void forEachKernel(Body body) {
  buildWeightTable();
  for (int l = 0; l < kSimdLevelCount; ++l) {
    const SimdLevel level = static_cast<SimdLevel>(l);
    if (!simdForceLevel(level)) continue;
    SCOPED_TRACE(simdLevelName(level));
    body();
    if (::testing::Test::HasFatalFailure()) break;
  }
  simdForceLevel(simdBestLevel());
}

uint32_t surface[kGridCells];
uint32_t previous[kGridCells];
uint32_t expected[kGridCells];
int32_t planeA[kGridCells];
int32_t planeB[kGridCells];
Field stepU;
Field stepV;
Field stepDU;
Field stepDV;

// ---- The rules, written out again independently of the effect's code ----

// u * 256 rounded to float and truncated toward zero; no int32 truncation
// (NaN, infinities, 2^31 and beyond) gives -2^31.
int64_t cellUnits(float f) {
  const float scaled = static_cast<float>(static_cast<double>(f) * 256.0);
  if (std::isnan(scaled) || std::fabs(static_cast<double>(scaled)) >= 2147483648.0) {
    return -2147483648LL;
  }
  return static_cast<int64_t>(std::trunc(static_cast<double>(scaled)));
}

int64_t floorDiv4(int64_t x) { return (x - (((x % 4) + 4) % 4)) / 4; }

uint32_t ruleColour(float u, float v) {
  const int64_t a = cellUnits(u);
  const int64_t b = cellUnits(v);
  // Everything modulo 2^32.
  const int64_t c = b * 256 - a * 65536 + floorDiv4(a) + 0x00FF0000;
  return static_cast<uint32_t>(static_cast<uint64_t>(c) & 0xFFFFFFFFu);
}

uint32_t ruleBlend(uint32_t p, uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t mean = (((p >> shift) & 0xFFu) + ((c >> shift) & 0xFFu)) / 2;
    out |= mean << shift;
  }
  return out;
}

// The glow stage by the plain reference kernels, on its own planes.
void referenceGlow(uint32_t* surface) {
  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  applyGlowScalar(surface, planeA, planeB, passes);
}

// The colour stage by the rule, then the glow by the plain reference kernels.
void expectedFrame(const uint32_t* before, const float* u, const float* v, uint32_t* out,
                   bool withGlow) {
  for (int i = 0; i < kGridCells; ++i) out[i] = ruleBlend(before[i], ruleColour(u[i], v[i]));
  if (withGlow) referenceGlow(out);
}

bool sameFloat(float a, float b) {
  // NaN payloads may differ between kernels without changing the picture.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint32_t x;
  uint32_t y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

::testing::AssertionResult surfaceMatches(const char* when) {
  for (int i = 0; i < kGridCells; ++i) {
    if (surface[i] != expected[i]) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s: cell %d is 0x%08X, expected 0x%08X (u %.9g, v %.9g, before 0x%08X)",
                    when, i, surface[i], expected[i], static_cast<double>(U[i]),
                    static_cast<double>(V[i]), previous[i]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// ---- Running frames ----

struct FieldStats {
  uint64_t outside;   // cells seen with u or v outside [0, 1]
  uint64_t notFinite; // cells seen NaN or infinite
  uint32_t checked;   // frames checked against the rules
};

void countFields(FieldStats& stats) {
  for (int i = 0; i < kGridCells; ++i) {
    const float u = U[i];
    const float v = V[i];
    if (!std::isfinite(u) || !std::isfinite(v)) {
      ++stats.notFinite;
    } else if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) {
      ++stats.outside;
    }
  }
}

void startRun(uint32_t seed) {
  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(seed);
  std::memset(surface, 0, sizeof surface);
  startEffect(surface);
}

// One real frame, checked: the step against the plain kernel (unless the
// frame reseeds), the surface against the rules.
::testing::AssertionResult checkedFrame(bool reseeds, FieldStats& stats) {
  std::memcpy(previous, surface, sizeof surface);
  std::memcpy(stepU, U, sizeof U);
  std::memcpy(stepV, V, sizeof V);
  effectFrame(0.0);
  ++stats.checked;
  if (!reseeds) {
    // The key stage of this frame has already set params for its step.
    reactionStepScalar(stepU, stepV, stepDU, stepDV, params);
    for (int i = 0; i < kGridCells; ++i) {
      if (!sameFloat(U[i], stepU[i]) || !sameFloat(V[i], stepV[i])) {
        return ::testing::AssertionFailure()
               << "step differs from the plain kernel at cell " << i << ": U " << U[i] << " vs "
               << stepU[i] << ", V " << V[i] << " vs " << stepV[i];
      }
    }
  }
  expectedFrame(previous, U, V, expected, true);
  return surfaceMatches("frame");
}

void printStats(const char* name, uint32_t frames, const FieldStats& s) {
  std::printf("%s: %u frames, %u checked, %llu cell-frames outside [0,1], %llu not finite\n", name,
              frames, s.checked, static_cast<unsigned long long>(s.outside),
              static_cast<unsigned long long>(s.notFinite));
}

// ---- Every preset, held once and left to run ----

class PresetRun : public ::testing::TestWithParam<int> {};

TEST_P(PresetRun, SurfaceFollowsTheRulesAllTheWay) {
  const Preset& preset = presetTable[GetParam()];
  const uint32_t frames = runFrames();
  startRun(1000u + static_cast<uint32_t>(GetParam()));
  FieldStats stats = {};
  // Checked densely at first, where the noise collapses into patterns, then
  // sparsely, and always in the last frame.
  for (uint32_t f = 0; f < frames; ++f) {
    scriptedKeyDown(preset.key, f == 0);
    const bool check = f < 64 || f % 40 == 0 || f + 1 == frames;
    if (check) {
      ASSERT_TRUE(checkedFrame(false, stats)) << "preset " << preset.key << ", frame " << f;
    } else {
      effectFrame(0.0);
    }
    if (f % 100 == 0) countFields(stats);
    ASSERT_EQ(std::memcmp(&params, &preset.params, sizeof params), 0)
        << "preset " << preset.key << " lost at frame " << f;
  }
  char name[32];
  std::snprintf(name, sizeof name, "preset %c", preset.key);
  printStats(name, frames, stats);
}

INSTANTIATE_TEST_SUITE_P(AllPresets, PresetRun, ::testing::Range(0, kPresetCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(1, presetTable[info.param].key);
                         });

// ---- Random storms of keys ----

// What the key stage must leave in params after a frame with `held` down
// (bit letter - 'A'): the last polled key held wins; P keeps params.
bool modelKeys(uint32_t held, ReactionParams& model) {
  int last = 0;
  for (const char* c = presetKeys; *c != '\0'; ++c) {
    if (held & (1u << (*c - 'A'))) last = *c;
  }
  if (last == 'P') return true;
  if (last != 0) model = *findPreset(last);
  return false;
}

uint32_t polledLetters() {
  uint32_t mask = 0;
  for (const char* c = presetKeys; *c != '\0'; ++c) mask |= 1u << (*c - 'A');
  return mask;
}

class RandomSchedule : public ::testing::TestWithParam<int> {};

TEST_P(RandomSchedule, KeysAndResetsKeepTheRules) {
  const uint32_t frames = runFrames();
  TestRandom random = {0x9E3779B97F4A7C15ull * static_cast<uint64_t>(GetParam() + 1)};
  startRun(random.next());
  ReactionParams model = params;
  // Frame 0 applies the pending Q unless a key overrides it.
  bool first = true;
  FieldStats stats = {};
  uint32_t held = 0;
  uint32_t left = 0;
  uint32_t resets = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    if (left == 0) {
      // A new segment: quiet stretches long enough for patterns to grow,
      // short bursts, chords of up to four letters (polled or not), taps and
      // holds of P.
      const uint32_t kind = random.below(10);
      held = 0;
      if (kind < 3) {
        left = 20 + random.below(380);
      } else if (kind < 7) {
        const uint32_t count = 1 + random.below(4);
        for (uint32_t k = 0; k < count; ++k) held |= 1u << random.below(26);
        left = 1 + random.below(kind < 5 ? 5 : 120);
      } else {
        held = 1u << ('P' - 'A');
        if (kind == 9) held |= 1u << random.below(26);
        left = 1 + random.below(kind == 8 ? 8 : 2);
      }
    }
    --left;
    for (int k = 0; k < 26; ++k) scriptedKeyDown('A' + k, (held >> k) & 1u);
    uint32_t polled = held;
    if (first && (held & polledLetters()) == 0) polled = 1u << ('Q' - 'A');
    first = false;
    const bool reseeds = modelKeys(polled, model);
    if (reseeds) ++resets;
    const bool check = reseeds || f < 32 || f % 10 == 0 || left == 0;
    if (check) {
      ASSERT_TRUE(checkedFrame(reseeds, stats)) << "schedule " << GetParam() << ", frame " << f;
    } else {
      effectFrame(0.0);
    }
    ASSERT_EQ(std::memcmp(&params, &model, sizeof params), 0)
        << "schedule " << GetParam() << ": wrong parameters after frame " << f;
    ASSERT_EQ(pendingKey, 0);
    if (f % 100 == 0) countFields(stats);
  }
  char name[32];
  std::snprintf(name, sizeof name, "schedule %d (%u resets)", GetParam(), resets);
  printStats(name, frames, stats);
}

INSTANTIATE_TEST_SUITE_P(Storms, RandomSchedule, ::testing::Range(0, 3));

// ---- Forced states ----

// Values that have no int32 truncation, sit on its edges, wrap the colour
// bytes, or are merely odd for a concentration.
const float kOddValues[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::signaling_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    1e30f,
    -1e30f,
    8388608.0f,      // x 256 = 2^31: just out of range
    8388607.5f,      // x 256 = 2^31 - 128: the largest in range
    -8388608.0f,     // x 256 = -2^31: in range, exactly INT32_MIN
    -8388608.5f,     // x 256 just below -2^31
    16777216.0f,
    -0.0f,
    0.0f,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(),
    -0.001f,
    -1.0f,
    -0.75f,
    0.99999994f,
    1.0f,            // a = 256: the fourth byte appears
    1.00390625f,     // a = 257
    0.25f,
    0.5f,
    2.0f,
    1000.0f,
    -1000.0f,
    65535.99f,
};
constexpr int kOddCount = static_cast<int>(sizeof kOddValues / sizeof kOddValues[0]);

void checkColourStageFollowsTheRuleForEveryOddPair() {
  // Every pair of odd values, each over a different previous pixel, so that
  // a vector kernel meets them in every lane position.
  TestRandom random = {12345};
  int cell = 0;
  for (int round = 0; cell < kGridCells; ++round) {
    for (int a = 0; a < kOddCount && cell < kGridCells; ++a) {
      for (int b = 0; b < kOddCount && cell < kGridCells; ++b, ++cell) {
        U[cell] = kOddValues[(a + round) % kOddCount];
        V[cell] = kOddValues[b];
        surface[cell] = random.next() ^ (random.next() << 16);
      }
    }
  }
  surfacePixels = surface;
  std::memcpy(previous, surface, sizeof surface);
  mapColours();
  expectedFrame(previous, U, V, expected, false);
  EXPECT_TRUE(surfaceMatches("colour stage"));

  // The glow stage on the wrapped words: blue and the fourth byte untouched,
  // green and red as the reference kernels give.
  std::memcpy(previous, surface, sizeof surface);
  std::memcpy(expected, surface, sizeof surface);
  applyGlow();
  referenceGlow(expected);
  EXPECT_TRUE(surfaceMatches("glow stage"));
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(surface[i] & 0xFF0000FFu, previous[i] & 0xFF0000FFu) << "cell " << i;
  }
}

TEST(ForcedStates, ColourStageFollowsTheRuleForEveryOddPair) {
  forEachKernel(checkColourStageFollowsTheRuleForEveryOddPair);
}

void checkDocumentedWordsOfOddCells() {
  struct Case {
    float u;
    float v;
    uint32_t colour;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.5f, 0.0f, 0x007F0020u},  {1.0f, 0.0f, 0xFFFF0040u},   {0.0f, 0.25f, 0x00FF4000u},
      {-0.001f, 0.0f, 0x00FF0000u}, {nan, nan, 0xE0FF0000u},   {inf, -inf, 0xE0FF0000u},
      {0.0f, 1.0f, 0x01000000u},  {8388608.0f, 0.0f, 0xE0FF0000u}, {0.0f, nan, 0x00FF0000u},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kGridCells; ++i) {
      U[i] = c.u;
      V[i] = c.v;
      surface[i] = c.colour;  // blending a colour with itself leaves it
    }
    surfacePixels = surface;
    mapColours();
    for (int i = 0; i < kGridCells; ++i) {
      ASSERT_EQ(surface[i], c.colour) << "u " << c.u << ", v " << c.v << ", cell " << i;
    }
    EXPECT_EQ(ruleColour(c.u, c.v), c.colour) << "u " << c.u << ", v " << c.v;
  }
}

TEST(ForcedStates, DocumentedWordsOfOddCells) {
  forEachKernel(checkDocumentedWordsOfOddCells);
}

// Odd values dropped into a running simulation spread through the step;
// every frame afterwards must still be exactly what the rules give, until
// the fields are NaN everywhere and the picture settles on the NaN colour.
void checkOddValuesInjectedIntoARunningSimulation() {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    startRun(777u + static_cast<uint32_t>(mode));
    TestRandom random = {99u + static_cast<uint64_t>(mode)};
    FieldStats stats = {};
    for (int f = 0; f < 40; ++f) effectFrame(0.0);
    if (mode == 0) {
      // A sprinkle of every odd value into both fields.
      for (int n = 0; n < 400; ++n) {
        U[random.below(kGridCells)] = kOddValues[random.below(kOddCount)];
        V[random.below(kGridCells)] = kOddValues[random.below(kOddCount)];
      }
    } else if (mode == 1) {
      // Huge and negative but finite: overflows to infinity inside the step.
      for (int i = 0; i < kGridCells; ++i) {
        if (i % 7 == 0) U[i] = (i % 2 == 0) ? 3e38f : -3e38f;
        if (i % 11 == 0) V[i] = -1e20f;
      }
    } else if (mode == 2) {
      // One NaN cell at the edge of the ring.
      V[kGridCells - 1] = std::numeric_limits<float>::quiet_NaN();
    } else {
      // Too much activator in one patch, all of it finite: the explicit step
      // overshoots, the values run away to infinity and NaN by themselves,
      // as some presets do after tens of thousands of frames.
      for (int y = 100; y < 108; ++y) {
        for (int x = 250; x < 256; ++x) V[y * kGridSide + x] = 3.0f;
      }
    }
    // Keys keep arriving meanwhile; P in the middle brings clean noise back
    // and a second injection spoils it again.
    for (int f = 0; f < 120; ++f) {
      const bool reseed = f == 60;
      scriptedKeyDown('P', reseed);
      scriptedKeyDown("QWERTYASDFGHZXCVB"[f % 17], f % 40 == 5);
      if (f == 61) V[32768] = -std::numeric_limits<float>::infinity();
      ASSERT_TRUE(checkedFrame(reseed, stats)) << "mode " << mode << ", frame " << f;
      countFields(stats);
    }
    EXPECT_GT(stats.notFinite + stats.outside, 0u);
    printStats("injected", 120, stats);
  }
}

TEST(ForcedStates, OddValuesInjectedIntoARunningSimulation) {
  forEachKernel(checkOddValuesInjectedIntoARunningSimulation);
}

void checkAllNaNFieldsSettleOnTheNaNColour() {
  startRun(5);
  FieldStats stats = {};
  for (int f = 0; f < 10; ++f) effectFrame(0.0);
  for (int i = 0; i < kGridCells; ++i) U[i] = std::numeric_limits<float>::quiet_NaN();
  for (int f = 0; f < 40; ++f) {
    ASSERT_TRUE(checkedFrame(false, stats)) << "frame " << f;
  }
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_TRUE(std::isnan(U[i]) && std::isnan(V[i])) << "cell " << i;
  }
  // Colour 0xE0FF0000 has no green, so the glow dies out with the green.
  // The floored mean stops one short of a byte it approaches from below.
  for (int i = 0; i < kGridCells; ++i) {
    const uint32_t p = surface[i];
    ASSERT_EQ(p & 0x0000FFFFu, 0u) << "cell " << i;
    ASSERT_GE((p >> 16) & 0xFFu, 0xFEu) << "cell " << i;
    ASSERT_TRUE((p >> 24) == 0xE0u || (p >> 24) == 0xDFu) << "cell " << i;
  }
}

TEST(ForcedStates, AllNaNFieldsSettleOnTheNaNColour) {
  forEachKernel(checkAllNaNFieldsSettleOnTheNaNColour);
}

}  // namespace
