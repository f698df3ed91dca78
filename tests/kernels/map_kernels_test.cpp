// The map's step at every level this program runs, walked through the
// effect's tables, against the plain rate and integration passes word for
// word: sides that are no multiple of any vector width, bands that split the
// rows anywhere and run in any order, fields full of the values that break
// vector code, and real threads with a barrier between the passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <thread>
#endif

#include "common/rng.h"
#include "effect/kernels.h"
#include "effect/map_step.h"
#include "levels.h"

namespace {

struct Map {
  int side;
  std::vector<float> U, V, dU, dV, feed, kill;
  explicit Map(int n)
      : side(n),
        U(static_cast<size_t>(n) * n),
        V(U.size()),
        dU(U.size()),
        dV(U.size()),
        feed(static_cast<size_t>(n)),
        kill(static_cast<size_t>(n)) {}
  MapGrid grid(float du, float dv) {
    return MapGrid{side, U.data(), V.data(), dU.data(), dV.data(), feed.data(), kill.data(), du, dv};
  }
};

std::string hex(uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

bool isNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

// The first cell where got and want differ, -1 if none; a NaN matches any NaN
// where anyNaN is set.
long firstMismatch(const std::vector<float>& got, const std::vector<float>& want, bool anyNaN) {
  for (size_t i = 0; i < got.size(); ++i) {
    const uint32_t g = floatBits(got[i]);
    const uint32_t w = floatBits(want[i]);
    if (g != w && !(anyNaN && isNaN(g) && isNaN(w))) return static_cast<long>(i);
  }
  return -1;
}

// Values that break vector code; the one NaN is the hardware's own.
const uint32_t kSpecialBits[] = {0xFFC00000, 0x7F800000, 0xFF800000, 0x80000000, 0xBF000000, 0x7F7FFFFF,
                                 0x7149F2CA, 0xF149F2CA, 0x00000001, 0x807FFFFF, 0x3F800000, 0x4B000000};
constexpr int kSpecialCount = sizeof kSpecialBits / sizeof kSpecialBits[0];
// NaNs of several payloads and both signs: where two meet, the kernels need
// only agree that the result is a NaN (see known_answers_test.cpp).
const uint32_t kNaNBits[] = {0x7FC00000, 0xFFC00000, 0x7FC12345, 0xFFE54321, 0x7F800001, 0x3F000000};
constexpr int kNaNCount = sizeof kNaNBits / sizeof kNaNBits[0];

struct Fixture {
  const char* name;
  float du, dv;
  double F0, F1, K0, K1;
  int fields;  // 0 noise, 1 noise with special values, 2 NaNs of many payloads
};

const Fixture kFixtures[] = {
    {"noise over the presets' range", 0.2f, 0.1f, 0.0, 0.1, 0.03, 0.07, 0},
    {"special values in the noise", 0.21f, 0.105f, 0.0, 0.1, 0.03, 0.07, 1},
    {"unstable diffusion, the whole unit square", 1.0f, 0.6f, 0.0, 1.0, 0.0, 1.0, 1},
    {"huge and negative parameters", 3e30f, -1e-39f, -5.0, 1e20, -7.5, 2.0, 1},
    {"NaNs of many payloads", 0.06f, 0.04f, 0.01, 0.05, 0.04, 0.06, 2},
};

void fill(Map& m, const Fixture& f, uint32_t seed) {
  mapAxes(m.feed.data(), m.kill.data(), m.side, f.F0, f.F1, f.K0, f.K1);
  rngSeed(seed);
  for (size_t i = 0; i < m.U.size(); ++i) {
    m.U[i] = static_cast<float>(rngUniform01());
    m.V[i] = static_cast<float>(rngUniform01() * 0.5);
    if (f.fields == 1 && rngNext() % 5 == 0) {
      m.U[i] = floatFromBits(kSpecialBits[rngNext() % kSpecialCount]);
      m.V[i] = floatFromBits(kSpecialBits[rngNext() % kSpecialCount]);
    } else if (f.fields == 2) {
      m.U[i] = floatFromBits(kNaNBits[i % kNaNCount]);
      m.V[i] = floatFromBits(kNaNBits[(i / 5 + 2) % kNaNCount]);
    }
  }
  // Stale rates of a pattern no kernel writes.
  std::fill(m.dU.begin(), m.dU.end(), floatFromBits(0x5A5A5A5A));
  std::fill(m.dV.begin(), m.dV.end(), floatFromBits(0x5A5A5A5A));
}

// U and V everywhere; dU and dV where the passes keep them, at each band's
// first and last rows (`bands`: the rows where bands begin, then the side).
::testing::AssertionResult same(const Map& got, const Map& want, bool anyNaN, const std::vector<int>& bands) {
  const struct {
    const char* what;
    const std::vector<float>& g;
    const std::vector<float>& w;
  } parts[] = {{"U", got.U, want.U}, {"V", got.V, want.V}};
  for (const auto& p : parts) {
    const long at = firstMismatch(p.g, p.w, anyNaN);
    if (at >= 0) {
      return ::testing::AssertionFailure() << p.what << " differs at cell " << at << " (x " << at % got.side << ", y "
                                           << at / got.side << "): " << hex(floatBits(p.g[at])) << " instead of "
                                           << hex(floatBits(p.w[at]));
    }
  }
  const size_t n = static_cast<size_t>(got.side);
  for (size_t b = 1; b < bands.size(); ++b) {
    for (int row : {bands[b - 1], bands[b] - 1}) {
      for (size_t x = 0; x < n; ++x) {
        const size_t i = static_cast<size_t>(row) * n + x;
        const uint32_t g[2] = {floatBits(got.dU[i]), floatBits(got.dV[i])};
        const uint32_t w[2] = {floatBits(want.dU[i]), floatBits(want.dV[i])};
        for (int k = 0; k < 2; ++k) {
          if (g[k] != w[k] && !(anyNaN && isNaN(g[k]) && isNaN(w[k]))) {
            return ::testing::AssertionFailure() << (k == 0 ? "dU" : "dV") << " of row " << row << " differs at x "
                                                 << x << ": " << hex(g[k]) << " instead of " << hex(w[k]);
          }
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One step by the plain rate and integration passes over the whole grid.
void referenceStep(Map& m, float du, float dv) {
  mapRatesScalar(m.grid(du, dv), 0, m.side);
  mapIntegrateScalar(m.grid(du, dv), 0, m.side);
}

// Row splits: one band; bands of one row at the top and bottom; uneven bands.
std::vector<int> splits(int n, int kind) {
  switch (kind) {
    case 0:
      return {0, n};
    case 1:
      return {0, 1, 2, n - 2, n - 1, n};
    default:
      return {0, n / 3, n / 3 + 1, n / 2 + 3, n};
  }
}

class MapKernels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  const EffectKernels& kernels() const {
    const EffectKernels* t = effectKernelsOf(GetParam());
    EXPECT_NE(t, nullptr);
    return t != nullptr ? *t : kEffectKernelsScalar;
  }
};

TEST_P(MapKernels, EveryBandSplitMatchesThePlainPasses) {
  const int sides[] = {64, 65, 100, 257};
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    for (int n : sides) {
      SCOPED_TRACE(testing::Message() << "side " << n);
      Map want(n);
      fill(want, f, 1000u + static_cast<uint32_t>(n));
      const Map start = want;
      // Three steps, so that the edges' values feed back.
      for (int s = 0; s < 3; ++s) referenceStep(want, f.du, f.dv);
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(testing::Message() << "split " << kind);
        Map got = start;
        const std::vector<int> at = splits(n, kind);
        for (int s = 0; s < 3; ++s) {
          // The bands in reverse order in the first pass, in order in the
          // second: the order must not matter.
          for (size_t b = at.size() - 1; b > 0; --b) kernels().mapStepBand(got.grid(f.du, f.dv), at[b - 1], at[b]);
          for (size_t b = 1; b < at.size(); ++b) kernels().mapFinishBand(got.grid(f.du, f.dv), at[b - 1], at[b]);
        }
        ASSERT_TRUE(same(got, want, f.fields == 2, at));
      }
    }
  }
}

TEST_P(MapKernels, AWideGridSplitIntoTilesMatchesOnEveryRow) {
  // 1031 columns: five tiles of uneven widths to a row; the whole grid in
  // one band, then in bands of one, two and many rows.
  constexpr int n = 1031;
  const Fixture f = kFixtures[1];
  Map want(n);
  fill(want, f, 3);
  Map got = want;
  const std::vector<int> splitsToRun[] = {{0, n}, {0, 1, 3, 500, n - 2, n}};
  for (const std::vector<int>& at : splitsToRun) {
    referenceStep(want, f.du, f.dv);
    for (size_t b = 1; b < at.size(); ++b) kernels().mapStepBand(got.grid(f.du, f.dv), at[b - 1], at[b]);
    for (size_t b = 1; b < at.size(); ++b) kernels().mapFinishBand(got.grid(f.du, f.dv), at[b - 1], at[b]);
    ASSERT_TRUE(same(got, want, false, at));
  }
}

TEST_P(MapKernels, TheDispatchRunsTheForcedLevel) {
  Map want(100);
  fill(want, kFixtures[0], 8);
  Map got = want;
  referenceStep(want, 0.2f, 0.1f);
  {
    ForcedLevel level(GetParam());
    EXPECT_EQ(effectKernels().mapStepBand, kernels().mapStepBand);
    mapStep(got.grid(0.2f, 0.1f));
  }
  ASSERT_TRUE(same(got, want, false, {0, 100}));
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Threads with a barrier between the passes, as a caller runs them: the
// same bytes for 1, 2 and 3 threads.
TEST_P(MapKernels, AnyNumberOfThreadsGivesTheSameBytes) {
  constexpr int n = 257;
  const Fixture f = kFixtures[0];
  Map one(n);
  fill(one, f, 11);
  const Map start = one;
  for (int s = 0; s < 20; ++s) referenceStep(one, f.du, f.dv);
  for (int threads = 2; threads <= 3; ++threads) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Map many = start;
    const MapGrid g = many.grid(f.du, f.dv);
    const EffectKernels& k = kernels();
    for (int s = 0; s < 20; ++s) {
      for (int pass = 0; pass < 2; ++pass) {
        // Joining every thread is the barrier between the passes.
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
          const int b = n * t / threads;
          const int e = n * (t + 1) / threads;
          running.emplace_back([&k, g, b, e, pass]() {
            if (pass == 0) {
              k.mapStepBand(g, b, e);
            } else {
              k.mapFinishBand(g, b, e);
            }
          });
        }
        for (std::thread& t : running) t.join();
      }
    }
    std::vector<int> bands;
    for (int t = 0; t <= threads; ++t) bands.push_back(n * t / threads);
    // The last step's rates at the bands' edges are those of the reference's
    // last step.
    ASSERT_TRUE(same(many, one, false, bands));
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Levels, MapKernels, ::testing::ValuesIn(supportedLevels()), levelTestName);

}  // namespace
