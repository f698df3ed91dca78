#include <gtest/gtest.h>

#include <cstring>

#include "effect/effect.h"
#include "fixture.h"
#include "render/glow.h"
#include "render/weights.h"

namespace {

TEST(Weights, TableEntriesAreTheBilinearWeightsInSixteenths) {
  buildWeightTable();
  struct Case {
    int entry;
    BilinearWeights w;
  };
  const Case cases[] = {
      {0, {256, 0, 0, 0}},
      {136, {64, 64, 64, 64}},
      {255, {1, 15, 15, 225}},
      {15, {16, 240, 0, 0}},
      {16, {240, 0, 16, 0}},  // fy = 1, fx = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(weightTable[c.entry].w0, c.w.w0);
    EXPECT_EQ(weightTable[c.entry].w1, c.w.w1);
    EXPECT_EQ(weightTable[c.entry].w2, c.w.w2);
    EXPECT_EQ(weightTable[c.entry].w3, c.w.w3);
  }
  for (const BilinearWeights& w : weightTable) EXPECT_EQ(w.w0 + w.w1 + w.w2 + w.w3, 256);
}

TEST(Weights, SamplingUsesTheTopFourFractionBitsAcrossAndDown) {
  buildWeightTable();
  static int32_t plane[kGridCells];
  // A plane rising 16 a column and 4096 a row: bilinear sampling returns a
  // linear plane's value exactly, so every sixteenth of a cell shows, across
  // as 1 and down as 256.
  for (int i = 0; i < kGridCells; ++i) plane[i] = 16 * (i % 256) + 4096 * (i / 256);
  struct Case {
    uint32_t X, Y;
    int32_t expected;
  };
  const Case cases[] = {
      {0x00108000u, 0x00050000u, 16 * 16 + 8 + 4096 * 5},             // 16.5 cells across: fx 8
      {0x00100FFFu, 0x00050000u, 16 * 16 + 4096 * 5},                 // fraction below 1/16 ignored
      {0x0010F000u, 0x00050000u, 16 * 16 + 15 + 4096 * 5},            // fx 15
      {0x00050000u, 0x00108000u, 16 * 5 + 4096 * 16 + 256 * 8},       // 16.5 cells down: fy 8
      {0x00050000u, 0x00100FFFu, 16 * 5 + 4096 * 16},                 // fraction below 1/16 ignored
      {0x00050000u, 0x0010F000u, 16 * 5 + 4096 * 16 + 256 * 15},      // fy 15
      {0x0003A000u, 0x0007C000u, 16 * 3 + 10 + 4096 * 7 + 256 * 12},  // fx 10 and fy 12 together
      {0x00000000u, 0x00000000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.X << ", " << c.Y);
    EXPECT_EQ(sampleBilinear(plane, c.X, c.Y), c.expected);
  }
  // ix = 255 reads the next row's first cell as its right neighbour.
  EXPECT_EQ(sampleBilinear(plane, 0x00FF8000u, 0x00050000u), (16 * 255 + 4096 * 5 + 4096 * 6) / 2);
}

TEST(Weights, ConstantPlaneSamplesToItsValueEverywhere) {
  buildWeightTable();
  static int32_t plane[kGridCells];
  for (int32_t value : {0, 1, 255 * 256, -70000, 8000000}) {
    for (int32_t& p : plane) p = value;
    for (uint32_t X = 0; X < (254u << 16); X += 0x3217u) {
      ASSERT_EQ(sampleBilinear(plane, X, X / 3), value) << X;
    }
  }
}

TEST(Glow, PassConstantsAreTheSameEveryFrame) {
  const GlowPassConstants expected[kGlowPasses] = {
      {56987, 1094272, 36930},
      {60963, 585344, 34857},
      {63167, 303232, 33813},
      {64329, 154496, 33291},
  };
  GlowPassConstants got[kGlowPasses];
  glowPassConstants(got);
  for (int n = 0; n < kGlowPasses; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(got[n].step, expected[n].step);
    EXPECT_EQ(got[n].start, expected[n].start);
    EXPECT_EQ(got[n].a, expected[n].a);
    // The furthest sample's bottom-right neighbour stays inside the plane.
    const uint32_t far = got[n].start + 255u * got[n].step;
    EXPECT_LE((far >> 16) * 256u + (far >> 16) + 257u, 65535u);
  }
}

struct UniformCase {
  uint32_t pixel;     // every cell
  uint32_t expected;  // every cell after the glow
};

TEST_F(EffectTest, GlowOfUniformGreenAddsHalfToGreenAndNewGreenToRed) {
  const UniformCase cases[] = {
      {0xAB000000u | (10u << 16) | (100u << 8) | 0x37u,
       0xAB000000u | (160u << 16) | (150u << 8) | 0x37u},
      {0x00000000u | (0u << 16) | (255u << 8), 0x00FFFF00u},  // both saturate
      {0x12345678u & 0xFFFF00FFu, 0x12345678u & 0xFFFF00FFu},  // no green: unchanged
      {(200u << 16) | (1u << 8), (201u << 16) | (1u << 8)},   // half of 1 is 0
  };
  for (const UniformCase& c : cases) {
    SCOPED_TRACE(c.pixel);
    for (uint32_t& p : testSurface) p = c.pixel;
    applyGlow();
    for (int i = 0; i < kGridCells; ++i) ASSERT_EQ(testSurface[i], c.expected) << i;
  }
}

TEST_F(EffectTest, GlowLeavesAZeroGreenSurfaceAlone) {
  for (int i = 0; i < kGridCells; ++i) {
    testSurface[i] = (static_cast<uint32_t>(i) * 2654435761u) & 0xFFFF00FFu;
  }
  applyGlow();
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(testSurface[i], (static_cast<uint32_t>(i) * 2654435761u) & 0xFFFF00FFu) << i;
  }
}

// Each output cell mixes itself with a point nearer the centre, so light
// flows outward only: a bright cell right of the centre lights cells further
// right and never the cells between it and the centre.
TEST_F(EffectTest, GlowStreaksAwayFromTheCentre) {
  const int row = 128, col = 200;
  testSurface[row * 256 + col] = 255u << 8;
  applyGlow();
  auto green = [](int r, int c) { return (testSurface[r * 256 + c] >> 8) & 0xFFu; };
  EXPECT_GT(green(row, col), 0u);
  EXPECT_GT(green(row, col + 3), 0u);
  for (int c = 0; c < col; ++c) EXPECT_EQ(green(row, c), 0u) << c;
  // Blue is never touched; red follows green.
  for (uint32_t p : testSurface) {
    EXPECT_EQ(p & 0xFFu, 0u);
    EXPECT_EQ((p >> 16) & 0xFFu, (p >> 8) & 0xFFu);
  }
}

}  // namespace
