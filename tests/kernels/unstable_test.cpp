// Reactions beyond the stable range (du or dv above 1/12, F and k far from
// the presets), run until the fields hold infinities and NaNs, through the
// toy's frame and through the map: the pictures must be the same bits at
// every level and in every build (x86-64, both WebAssembly modules), and the
// fields the same up to the payloads and signs of their NaNs, which the
// levels and WebAssembly leave open.
//
// Each case folds every frame's picture, and every frame's fields with their
// NaNs made one, into a hash; the expected hashes are those of the plain
// kernels on x86-64. The same file runs in the native kernel tests and in
// node, built into both of the page's modules (tests/web/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/map_step.h"
#include "levels.h"
#include "replay/scripted_keys.h"

namespace {

// FNV-1a's step, 64 bits, taken a 32-bit word at a time.
uint64_t fold(uint64_t h, const void* data, size_t words) {
  const uint32_t* w = static_cast<const uint32_t*>(data);
  for (size_t i = 0; i < words; ++i) {
    h ^= w[i];
    h *= 0x100000001B3ull;
  }
  return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

// A field's words with every NaN made the one quiet NaN.
uint64_t foldCanonical(uint64_t h, const float* field, size_t cells, std::vector<uint32_t>& scratch) {
  scratch.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const uint32_t bits = floatBits(field[i]);
    const bool nan = (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
    scratch[i] = nan ? 0x7FC00000u : bits;
  }
  return fold(h, scratch.data(), cells);
}

struct Seen {
  bool infinite = false;
  bool nan = false;
  void look(const float* field, size_t cells) {
    for (size_t i = 0; i < cells; ++i) {
      const uint32_t bits = floatBits(field[i]) & 0x7FFFFFFFu;
      infinite = infinite || bits == 0x7F800000u;
      nan = nan || bits > 0x7F800000u;
    }
  }
};

struct Hashes {
  uint64_t pictures;
  uint64_t fields;
};

::testing::AssertionResult matches(const Hashes& got, const Hashes& want) {
  if (got.pictures == want.pictures && got.fields == want.fields) return ::testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof text, "pictures 0x%016llxull, fields 0x%016llxull (expected 0x%016llx, 0x%016llx)",
                static_cast<unsigned long long>(got.pictures), static_cast<unsigned long long>(got.fields),
                static_cast<unsigned long long>(want.pictures), static_cast<unsigned long long>(want.fields));
  return ::testing::AssertionFailure() << text;
}

// ---------------------------------------------------------------- the toy

struct ToyCase {
  const char* name;
  ReactionParams params;
  int frames;
  Hashes want;
};

const ToyCase kToyCases[] = {
    {"du_dv_1", {1.0f, 1.0f, 0.04f, 0.06f}, 40, {0xaa5478f4ac73e486ull, 0x267e1c847489920cull}},
    {"du_half_F_k_1", {0.5f, 0.25f, 1.0f, 1.0f}, 40, {0xc5a4a01850fef36full, 0xf7de8dc8d62a1163ull}},
    {"just_past_the_limit", {0.1f, 0.1f, 0.04f, 0.06f}, 40, {0xa74d190fc6f9af06ull, 0xadab1f48ec4b4e82ull}},
    {"dv_1_only", {0.04f, 1.0f, 0.03f, 0.06f}, 40, {0x899ae2beb3b2546aull, 0x6d331685e15a42cbull}},
    {"F_1_no_diffusion", {0.0f, 0.0f, 1.0f, 0.0f}, 40, {0xb96480599d7c247eull, 0x118091c131832cf1ull}},
};

uint32_t toySurface[kGridCells];

Hashes runToy(const ToyCase& c, bool& reachedNaN) {
  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(31);
  std::memset(toySurface, 0, sizeof toySurface);
  startEffect(toySurface);
  // The reaction is the case's from the first frame: no preset waiting.
  pendingKey = 0;
  params = c.params;
  Hashes h = {kFnvStart, kFnvStart};
  std::vector<uint32_t> scratch;
  Seen seen;
  for (int f = 0; f < c.frames; ++f) {
    effectFrame(0.0);
    h.pictures = fold(h.pictures, toySurface, kGridCells);
    h.fields = foldCanonical(h.fields, U, kGridCells, scratch);
    h.fields = foldCanonical(h.fields, V, kGridCells, scratch);
    seen.look(U, kGridCells);
    seen.look(V, kGridCells);
  }
  reachedNaN = seen.infinite && seen.nan;
  return h;
}

void PrintTo(const ToyCase& c, std::ostream* os) { *os << c.name; }

class UnstableToy : public ::testing::TestWithParam<ToyCase> {};

TEST_P(UnstableToy, EveryLevelDrawsTheSameBits) {
  const ToyCase& c = GetParam();
  for (SimdLevel level : supportedLevels()) {
    SCOPED_TRACE(simdLevelName(level));
    bool reachedNaN = false;
    Hashes got;
    {
      ForcedLevel forced(level);
      got = runToy(c, reachedNaN);
    }
    EXPECT_TRUE(reachedNaN) << "the fields never held both infinities and NaNs";
    EXPECT_TRUE(matches(got, c.want));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnstableToy, ::testing::ValuesIn(kToyCases),
                         [](const ::testing::TestParamInfo<ToyCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- the map

struct MapCase {
  const char* name;
  int side;
  float du, dv;
  double F0, F1, K0, K1;
  int frames;
  Hashes want;
};

const MapCase kMapCases[] = {
    {"du_dv_1_unit_square", 100, 1.0f, 1.0f, 0.0, 1.0, 0.0, 1.0, 40, {0x1ee532449410bcb7ull, 0x0e424e76f4257141ull}},
    {"du_half_unit_square", 65, 0.5f, 0.25f, 0.0, 1.0, 0.0, 1.0, 40, {0x85afaaa84062f818ull, 0x9b87a0e55e705abaull}},
    {"stable_diffusion_wild_reactions", 257, 0.06f, 0.04f, 0.5, 1.0, 0.0, 1.0, 40, {0xd2ba5394df9c4788ull, 0x173c7a4e7a5d577cull}},
};

Hashes runMap(const MapCase& c, bool& reachedNaN) {
  const size_t cells = static_cast<size_t>(c.side) * c.side;
  std::vector<float> U(cells), V(cells), dU(cells), dV(cells), feed(c.side), kill(c.side);
  std::vector<uint32_t> pixels(cells), scratch;
  const MapGrid g = {c.side, U.data(), V.data(), dU.data(), dV.data(), feed.data(), kill.data(), c.du, c.dv};
  mapAxes(feed.data(), kill.data(), c.side, c.F0, c.F1, c.K0, c.K1);
  rngSeed(32);
  mapSeed(g);
  Hashes h = {kFnvStart, kFnvStart};
  Seen seen;
  for (int f = 0; f < c.frames; ++f) {
    mapStep(g);
    mapPicture(g, pixels.data());
    h.pictures = fold(h.pictures, pixels.data(), cells);
    h.fields = foldCanonical(h.fields, U.data(), cells, scratch);
    h.fields = foldCanonical(h.fields, V.data(), cells, scratch);
    seen.look(U.data(), cells);
    seen.look(V.data(), cells);
  }
  reachedNaN = seen.infinite && seen.nan;
  return h;
}

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class UnstableMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(UnstableMap, EveryLevelDrawsTheSameBits) {
  const MapCase& c = GetParam();
  for (SimdLevel level : supportedLevels()) {
    SCOPED_TRACE(simdLevelName(level));
    bool reachedNaN = false;
    Hashes got;
    {
      ForcedLevel forced(level);
      got = runMap(c, reachedNaN);
    }
    EXPECT_TRUE(reachedNaN) << "the fields never held both infinities and NaNs";
    EXPECT_TRUE(matches(got, c.want));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnstableMap, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return info.param.name; });

}  // namespace
