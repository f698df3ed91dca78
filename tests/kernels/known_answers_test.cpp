// Known answers for every kernel level this CPU runs: the plain kernels'
// values on small fixtures full of the values that break vector code (NaN
// with different payloads, infinities, negative, huge and denormal values,
// saturating green, the grid's wrapping ends), and every level's tables
// compared with the plain kernels word for word. The tests walk the tables
// (render/kernels.h, effect/kernels.h): a level is tested by being in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/kernels.h"
#include "effect/step.h"
#include "levels.h"
#include "render/colour.h"
#include "render/glow.h"
#include "render/kernels.h"
#include "render/weights.h"

namespace {

uint32_t surface[kGridCells];

class KernelLevel : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    effectRestoreStartState();
    buildWeightTable();
    std::memset(surface, 0, sizeof surface);
    surfacePixels = surface;
  }
  void TearDown() override { simdForceLevel(simdBestLevel()); }

  // The level's tables; a supported level has both, every entry filled.
  const RenderKernels& render() const {
    const RenderKernels* t = renderKernelsOf(GetParam());
    EXPECT_NE(t, nullptr);
    return t != nullptr ? *t : kRenderKernelsScalar;
  }
  const EffectKernels& effect() const {
    const EffectKernels* t = effectKernelsOf(GetParam());
    EXPECT_NE(t, nullptr);
    return t != nullptr ? *t : kEffectKernelsScalar;
  }
};

// ---------------------------------------------------------------- tables

TEST(KernelTables, EveryLevelThisProgramRunsHasItsTablesWhole) {
  for (int n = 0; n < kSimdLevelCount; ++n) {
    const SimdLevel level = static_cast<SimdLevel>(n);
    SCOPED_TRACE(simdLevelName(level));
    const RenderKernels* render = renderKernelsOf(level);
    const EffectKernels* effect = effectKernelsOf(level);
    if (!simdLevelSupported(level)) continue;
    ASSERT_NE(render, nullptr);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(render->mapColours, nullptr);
    EXPECT_NE(render->zoomBlendPass, nullptr);
    EXPECT_NE(render->applyGlow, nullptr);
    EXPECT_NE(effect->reactionStep, nullptr);
    EXPECT_NE(effect->mapStepBand, nullptr);
    EXPECT_NE(effect->mapFinishBand, nullptr);
  }
  EXPECT_EQ(renderKernelsOf(static_cast<SimdLevel>(kSimdLevelCount)), nullptr);
  EXPECT_EQ(effectKernelsOf(static_cast<SimdLevel>(-1)), nullptr);
  EXPECT_STREQ(simdLevelName(static_cast<SimdLevel>(kSimdLevelCount)), "unknown");
}

TEST(KernelTables, TheStagesRunTheForcedLevelsTables) {
  for (SimdLevel level : supportedLevels()) {
    SCOPED_TRACE(simdLevelName(level));
    ForcedLevel forced(level);
    EXPECT_EQ(simdActiveLevel(), level);
    EXPECT_EQ(&renderKernels(), renderKernelsOf(level));
    EXPECT_EQ(&effectKernels(), effectKernelsOf(level));
  }
  EXPECT_EQ(simdActiveLevel(), simdBestLevel());
  EXPECT_EQ(&renderKernels(), renderKernelsOf(simdBestLevel()));
}

// ---------------------------------------------------------------- colour

struct ColourCase {
  uint32_t u, v;     // bit patterns
  uint32_t pixel;    // surface before
  uint32_t blended;  // surface after
};

// 17 cases: not a multiple of any vector width, so laid out over the whole
// grid every case lands in every lane.
const ColourCase kColourCases[] = {
    {0x3F000000, 0x00000000, 0x00000000, 0x003F0010},  // 0.5, 0: c = 0x007F0020
    {0x3F800000, 0x00000000, 0x00000000, 0x7F7F0020},  // 1.0, 0: c = 0xFFFF0040
    {0x00000000, 0x3E800000, 0x00000000, 0x007F2000},  // 0, 0.25: c = 0x00FF4000
    {0xBA83126F, 0x00000000, 0x00000000, 0x007F0000},  // -0.001 truncates to 0
    {0x7FC00000, 0x7FC00000, 0x00000000, 0x707F0000},  // NaN, NaN: c = 0xE0FF0000
    {0xFFC00001, 0x7FA00000, 0xFFFFFFFF, 0xEFFF7F7F},  // negative NaN, signalling NaN
    {0x7F800000, 0x00000000, 0x00000000, 0x707F0000},  // +inf
    {0xFF800000, 0x3F800000, 0xFFFFFFFF, 0xF07F7F7F},  // -inf, v = 1.0 carries into red
    {0x7F61B1E6, 0x00000000, 0x12345678, 0x79992B3C},  // 3e38: u * 256 overflows
    {0x7149F2CA, 0xF149F2CA, 0x00000000, 0x707F0000},  // +-1e30: out of int32 range
    {0xC0000000, 0xBF800000, 0x00000001, 0x017E7F40},  // -2, -1: wrapping bytes
    {0x4AFFFFFE, 0x00000000, 0x00000000, 0x107F7F60},  // 8388607: the largest in range
    {0x4B000000, 0x00000000, 0x00000000, 0x707F0000},  // 8388608: 2^31, out of range
    {0xCB000000, 0x00000000, 0x00000000, 0x707F0000},  // -8388608: exactly INT32_MIN
    {0x00000001, 0x807FFFFF, 0xFFFFFFFF, 0x7FFF7F7F},  // denormals
    {0x3F7FBE77, 0x3F7FBE77, 0x80808080, 0x4040BF5F},  // 0.999, 0.999
    {0x3E800000, 0x3F800000, 0x00FF00FF, 0x00DF0087},  // 0.25, 1.0
};
constexpr int kColourCaseCount = sizeof kColourCases / sizeof kColourCases[0];

TEST_P(KernelLevel, ColourKnownAnswersInEveryLane) {
  for (int i = 0; i < kGridCells; ++i) {
    const ColourCase& c = kColourCases[i % kColourCaseCount];
    U[i] = floatFromBits(c.u);
    V[i] = floatFromBits(c.v);
    surface[i] = c.pixel;
  }
  render().mapColours(U, V, surface);
  for (int i = 0; i < kGridCells; ++i) {
    const ColourCase& c = kColourCases[i % kColourCaseCount];
    if (surface[i] != c.blended) {
      ADD_FAILURE() << "cell " << i << " (case " << i % kColourCaseCount << "): got " << std::hex << surface[i]
                    << ", expected " << c.blended;
      break;
    }
  }
}

// ---------------------------------------------------------------- step

// Special values for the step. The only NaN here is the one the hardware
// makes (from inf - inf or 0 x inf), the only NaN the toy can ever hold.
const uint32_t kSpecialBits[] = {
    0xFFC00000,  // the default NaN
    0x7F800000,  // +inf
    0xFF800000,  // -inf
    0x80000000,  // -0
    0xBF000000,  // -0.5
    0x7F7FFFFF,  // FLT_MAX
    0x7149F2CA,  // 1e30
    0xF149F2CA,  // -1e30
    0x00000001,  // the smallest denormal
    0x807FFFFF,  // the largest negative denormal
    0x3F000000,  // 0.5
    0x3E800000,  // 0.25
    0x00000000,  // 0
    0x3F800000,  // 1
    0x4B000000,  // 2^23
};
constexpr int kSpecialCount = sizeof kSpecialBits / sizeof kSpecialBits[0];

// NaNs of several payloads and both signs. Where two different NaNs meet in
// one addition or multiplication, x86 returns the first operand's, and the
// compiler may swap the operands of + and x in any kernel, the plain one
// included; so only for these fields do the kernels agree on "NaN" without
// agreeing on its payload.
const uint32_t kNaNBits[] = {0x7FC00000, 0xFFC00000, 0x7FC12345, 0xFFE54321, 0x7F800001, 0x3F000000, 0x3E800000};
constexpr int kNaNCount = sizeof kNaNBits / sizeof kNaNBits[0];

struct StepFixture {
  const char* name;
  void (*fill)(int i, float& u, float& v);
  ReactionParams params;
  bool uniformKnown;  // every cell of U and V must then hold expectU, expectV
  uint32_t expectU;
  uint32_t expectV;
  bool mixedNaNs;  // NaN results need not carry the same payload
};

bool isNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

// The first cell where got and want differ; a NaN matches any NaN when
// anyNaN is set.
int firstMismatch(const float* got, const float* want, bool anyNaN) {
  for (int i = 0; i < kGridCells; ++i) {
    const uint32_t g = floatBits(got[i]);
    const uint32_t w = floatBits(want[i]);
    if (g != w && !(anyNaN && isNaN(g) && isNaN(w))) return i;
  }
  return -1;
}

const StepFixture kStepFixtures[] = {
    // 1e-30 rounded to single precision is 0x0DA24260.
    {"zero fields, zero parameters",
     [](int, float& u, float& v) { u = v = 0.0f; },
     {0.0f, 0.0f, 0.0f, 0.0f}, true, 0x0DA24260, 0x0DA24260, false},
    // 0.5 + 3 * (0.02 * 0.5) + bias in single precision.
    {"uniform substrate with feed",
     [](int, float& u, float& v) { u = 0.5f; v = 0.0f; },
     {0.04f, 0.02f, 0.02f, 0.05f}, true, 0x3F07AE14, 0x0DA24260, false},
    // 3 dU = -0.75 exactly: the bias vanishes in 3 dU + 1e-30 before U is
    // added, so U lands on exactly 0 (not on the bias).
    {"bias absorbed before the sum",
     [](int, float& u, float& v) { u = 0.75f; v = 0.0f; },
     {0.05f, 0.05f, -1.0f, 0.0f}, true, 0x00000000, 0x0DA24260, false},
    {"special values everywhere",
     [](int i, float& u, float& v) {
       u = floatFromBits(kSpecialBits[i % kSpecialCount]);
       v = floatFromBits(kSpecialBits[(i / 7 + 3) % kSpecialCount]);
     },
     {0.06f, 0.04f, 0.016f, 0.04325f}, false, 0, 0, false},
    {"special values at the wrapping ends",
     [](int i, float& u, float& v) {
       u = 0.5f;
       v = 0.0f;
       const int ends[] = {0, 1, 255, 256, 65279, 65280, 65534, 65535};
       for (int k = 0; k < 8; ++k) {
         if (i == ends[k]) {
           u = floatFromBits(kSpecialBits[(k * 3) % kSpecialCount]);
           v = floatFromBits(kSpecialBits[(k * 5 + 1) % kSpecialCount]);
         }
       }
       if (i == 511) v = 1.0f;  // last column: spreads left, up, down and to cell 512
     },
     {0.2f, 0.1f, 0.03f, 0.06f}, false, 0, 0, false},
    {"noise with huge parameters",
     [](int i, float& u, float& v) {
       u = static_cast<float>(rngUniform01());
       v = static_cast<float>(rngUniform01() * (i % 3 == 0 ? -4.0 : 1.0));
     },
     {3e30f, -1e-39f, 1e20f, -7.5f}, false, 0, 0, false},
    // Sums of floats are mostly exact in double; huge values of both signs
    // next to small ones are not, so any change in the order of the sums or
    // of the bias shows here.
    {"huge values that cancel beside small ones",
     [](int, float& u, float& v) {
       const float pick[] = {1e30f, -1e30f, 3e-31f, -2e-30f, 0.0f, 1.0f};
       u = pick[rngNext() % 6] * (rngNext() % 2 == 0 ? 1.0f : static_cast<float>(rngUniform01()));
       v = pick[rngNext() % 6] * (rngNext() % 2 == 0 ? 1.0f : static_cast<float>(rngUniform01()));
     },
     {0.21f, 0.13f, 0.035f, 0.06f}, false, 0, 0, false},
    {"NaNs of different payloads",
     [](int i, float& u, float& v) {
       u = floatFromBits(kNaNBits[i % kNaNCount]);
       v = floatFromBits(kNaNBits[(i / 5 + 2) % kNaNCount]);
     },
     {0.06f, 0.04f, 0.016f, 0.04325f}, false, 0, 0, true},
};

TEST_P(KernelLevel, StepMatchesThePlainKernelOnEveryFixture) {
  static Field u0, v0, refU, refV, refDU, refDV;
  for (const StepFixture& f : kStepFixtures) {
    SCOPED_TRACE(f.name);
    rngSeed(99);
    for (int i = 0; i < kGridCells; ++i) f.fill(i, u0[i], v0[i]);

    std::memcpy(refU, u0, sizeof u0);
    std::memcpy(refV, v0, sizeof v0);
    std::memset(refDU, 0xA5, sizeof refDU);
    std::memset(refDV, 0xA5, sizeof refDV);
    reactionStepScalar(refU, refV, refDU, refDV, f.params);
    if (f.uniformKnown) {
      EXPECT_EQ(firstDifference(refU, refU + 1, kGridCells - 1), -1);
      EXPECT_EQ(floatBits(refU[0]), f.expectU);
      EXPECT_EQ(firstDifference(refV, refV + 1, kGridCells - 1), -1);
      EXPECT_EQ(floatBits(refV[0]), f.expectV);
    }

    std::memcpy(U, u0, sizeof u0);
    std::memcpy(V, v0, sizeof v0);
    std::memset(dU, 0x5A, sizeof dU);  // a different stale pattern
    std::memset(dV, 0x5A, sizeof dV);
    effect().reactionStep(U, V, dU, dV, f.params);
    const struct {
      const char* what;
      const float* got;
      const float* want;
    } outputs[] = {{"U", U, refU}, {"V", V, refV}, {"dU", dU, refDU}, {"dV", dV, refDV}};
    for (const auto& o : outputs) {
      const int at = firstMismatch(o.got, o.want, f.mixedNaNs);
      EXPECT_EQ(at, -1) << o.what << " differs at cell " << at << ": " << std::hex
                        << floatBits(o.got[at < 0 ? 0 : at]) << " instead of " << floatBits(o.want[at < 0 ? 0 : at]);
    }
  }
}

// ---------------------------------------------------------------- glow

struct GlowCase {
  const char* name;
  uint32_t pixel;     // every cell
  uint32_t expected;  // every cell after the glow stage
};

// A uniform green stays exactly green x 256 through the four passes, so the
// composite adds half of it: green min(G + G / 2, 255), red min(R + green, 255).
const GlowCase kGlowCases[] = {
    {"no green: untouched", 0xFFAB00CD, 0xFFAB00CD},
    {"green 100, red 10", 0x7F0A6433, 0x7FA09633},
    {"green 255 saturates red", 0x0000FF00, 0x00FFFF00},
    {"green and red both saturate", 0x8064C8FF, 0x80FFFFFF},
    {"green 1: half of it is lost", 0x00FE0100, 0x00FF0100},
    {"green 100 with red 200: only red saturates", 0x00C86400, 0x00FF9600},
};

TEST_P(KernelLevel, GlowKnownAnswersOnUniformSurfaces) {
  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  for (const GlowCase& c : kGlowCases) {
    SCOPED_TRACE(c.name);
    for (uint32_t& p : surface) p = c.pixel;
    // Every level takes the passes every frame gets.
    ASSERT_TRUE(render().applyGlow(surface, glowPlanes[0], glowPlanes[1], passes));
    const uint32_t want[1] = {c.expected};
    for (int i = 0; i < kGridCells; ++i) {
      if (surface[i] != want[0]) {
        ADD_FAILURE() << "cell " << i << ": got " << std::hex << surface[i] << ", expected " << want[0];
        break;
      }
    }
  }
}

TEST_P(KernelLevel, GlowStageMatchesThePlainKernelsOnNoise) {
  static uint32_t refSurface[kGridCells];
  static GlowPlane refPlanes[2];
  rngSeed(7);
  for (uint32_t& p : surface) p = rngNext();
  surface[3 * 256 + 200] |= 0x0000FF00;  // one bright cell away from the centre
  std::memcpy(refSurface, surface, sizeof surface);

  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  std::memset(refPlanes, 0x11, sizeof refPlanes);
  applyGlowScalar(refSurface, refPlanes[0], refPlanes[1], passes);
  std::memset(glowPlanes, 0x22, sizeof glowPlanes);
  ASSERT_TRUE(render().applyGlow(surface, glowPlanes[0], glowPlanes[1], passes));
  int at = firstDifference(surface, refSurface, kGridCells);
  EXPECT_EQ(at, -1) << "surface differs at cell " << at;
  at = firstDifference(glowPlanes, refPlanes, 2 * kGridCells);
  EXPECT_EQ(at, -1) << "glow planes differ at word " << at;
}

TEST_P(KernelLevel, TheGlowStageLeavesItsPlanesAsThePlainOneDoes) {
  // Through the stage as a frame runs it, at this level.
  rngSeed(8);
  for (uint32_t& p : surface) p = rngNext();
  static uint32_t refSurface[kGridCells];
  static GlowPlane refPlanes[2];
  std::memcpy(refSurface, surface, sizeof surface);
  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  applyGlowScalar(refSurface, refPlanes[0], refPlanes[1], passes);
  {
    ForcedLevel level(GetParam());
    applyGlow();
  }
  EXPECT_EQ(glowSrc, glowPlanes[0]);
  EXPECT_EQ(glowDst, glowPlanes[1]);
  EXPECT_EQ(firstDifference(surface, refSurface, kGridCells), -1);
  EXPECT_EQ(firstDifference(glowPlanes, refPlanes, 2 * kGridCells), -1);
}

TEST_P(KernelLevel, EachZoomPassMatchesThePlainKernel) {
  static GlowPlane src, want, got;
  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  struct Geometry {
    const char* name;
    GlowPassConstants k;
  };
  const Geometry geometries[] = {
      {"pass 0", passes[0]},
      {"pass 1", passes[1]},
      {"pass 2", passes[2]},
      {"pass 3", passes[3]},
      // Samples up to the plane's last cell: vector loads past it must not
      // happen, so the kernels fall back there.
      {"step 255/256, start 0", {65280u, 0u, 40000u}},
      {"zero step: every cell samples one point", {0u, 0x00404321u, 30000u}},
  };
  for (int planeKind = 0; planeKind < 2; ++planeKind) {
    rngSeed(1234 + planeKind);
    for (int32_t& p : src) {
      // Real glow values (0..65280), then arbitrary words so that every
      // product wraps.
      p = planeKind == 0 ? static_cast<int32_t>(rngNext() % 65281u) : static_cast<int32_t>(rngNext());
    }
    if (planeKind == 1) {
      src[0] = INT32_MIN;
      src[257] = INT32_MAX;
      src[65535] = -1;
    }
    for (const Geometry& g : geometries) {
      SCOPED_TRACE(g.name);
      SCOPED_TRACE(planeKind == 0 ? "glow values" : "arbitrary words");
      zoomBlendPassScalar(src, want, g.k.step, g.k.start, g.k.a);
      std::memset(got, 0x5A, sizeof got);
      render().zoomBlendPass(src, got, g.k.step, g.k.start, g.k.a);
      const int at = firstDifference(got, want, kGridCells);
      EXPECT_EQ(at, -1) << "cell " << at << ": got " << got[at < 0 ? 0 : at] << ", expected " << want[at < 0 ? 0 : at];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevel, ::testing::ValuesIn(supportedLevels()), levelTestName);

}  // namespace
