#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/effect.h"
#include "effect/step.h"
#include "fixture.h"

namespace {

constexpr float kBias = static_cast<float>(1e-30);

class StepTest : public EffectTest {
 protected:
  static void fill(float u, float v) {
    for (int i = 0; i < kGridCells; ++i) {
      U[i] = u;
      V[i] = v;
    }
  }
  static void step(const ReactionParams& p) { reactionStep(U, V, dU, dV, p); }
};

TEST_F(StepTest, ZeroStateGainsOnlyTheBias) {
  fill(0.0f, 0.0f);
  step(ReactionParams{0, 0, 0, 0});
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(bitsOf(U[i]), bitsOf(kBias)) << i;
    ASSERT_EQ(bitsOf(V[i]), bitsOf(kBias)) << i;
  }
}

TEST_F(StepTest, UniformStateStaysUniformUnderFeed) {
  const float feeds[] = {0.016f, 0.025f, 0.1f};
  for (float F : feeds) {
    SCOPED_TRACE(F);
    fill(0.5f, 0.0f);
    step(ReactionParams{0.06f, 0.03f, F, 0.05f});
    // dU = F * (1 - 0.5) rounded to float, Laplacian zero.
    const float rate = static_cast<float>(static_cast<double>(F) * 0.5);
    const float u = static_cast<float>(0.5 + (3.0 * rate + 1e-30));
    EXPECT_NEAR(u, 0.5 + 1.5 * F, 1e-7);
    for (int i = 0; i < kGridCells; ++i) {
      ASSERT_EQ(bitsOf(U[i]), bitsOf(u)) << i;
      ASSERT_EQ(bitsOf(V[i]), bitsOf(kBias)) << i;
    }
  }
}

// The horizontal neighbours run along one ring of 65536 cells: the last cell
// of a row touches the first cell of the next row, not of its own.
TEST_F(StepTest, DiffusionWrapsAlongTheRingAndVertically) {
  struct Case {
    int cell;
    int touched[4];
    int untouched;
  };
  const Case cases[] = {
      // last column of row 10: left, right = next row's first cell, above, below
      {10 * 256 + 255, {10 * 256 + 254, 11 * 256, 9 * 256 + 255, 11 * 256 + 255}, 10 * 256},
      // first column of row 10: left = previous row's last cell
      {10 * 256, {9 * 256 + 255, 10 * 256 + 1, 9 * 256, 11 * 256}, 10 * 256 + 255},
      // cell 65535: right neighbour is cell 0, below is the top row
      {65535, {65534, 0, 65535 - 256, 255}, 255 * 256},
      // cell 0: above is the bottom row
      {0, {65535, 1, 255 * 256, 256}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    fill(0.0f, 0.0f);
    V[c.cell] = 1.0f;
    step(ReactionParams{0.0f, 0.1f, 0.0f, 0.0f});
    for (int n : c.touched) EXPECT_GT(V[n], 0.2f) << n;
    EXPECT_EQ(bitsOf(V[c.untouched]), bitsOf(kBias));
    EXPECT_LT(V[c.cell], 1.0f);
  }
}

// The neighbour sum is right + left + below + above, in double. Values that
// cancel only in that order pin it: 2^60 + 1 rounds back to 2^60 in double.
TEST_F(StepTest, NeighbourSumOrderIsRightLeftBelowAbove) {
  fill(0.0f, 0.0f);
  const int c = 100 * 256 + 100;
  U[c + 1] = std::ldexp(1.0f, 60);    // right
  U[c - 1] = 1.0f;                    // left
  U[c + 256] = -std::ldexp(1.0f, 60); // below
  U[c - 256] = 1.0f;                  // above
  step(ReactionParams{1.0f, 0.0f, 0.0f, 0.0f});
  // ((2^60 + 1) - 2^60) + 1 = 1 in double; any other order gives 0 or 2.
  EXPECT_EQ(U[c], static_cast<float>(3.0 + 1e-30));
}

// With no diffusion each cell follows its own reaction, whatever its
// neighbours hold.
TEST_F(StepTest, WithoutDiffusionCellsEvolveAlone) {
  rngSeed(5);
  for (int i = 0; i < kGridCells; ++i) {
    U[i] = static_cast<float>(rngUniform01());
    V[i] = static_cast<float>(rngUniform01());
  }
  static float u0[kGridCells], v0[kGridCells];
  std::memcpy(u0, U, sizeof u0);
  std::memcpy(v0, V, sizeof v0);
  const ReactionParams p{0.0f, 0.0f, 0.025f, 0.055f};
  step(p);
  for (int i = 0; i < kGridCells; ++i) {
    const double u = u0[i], v = v0[i];
    const float ru = static_cast<float>(static_cast<double>(p.feed) * (1.0 - u) - u * v * v);
    const float rv = static_cast<float>(u * v * v - (static_cast<double>(p.kill) + p.feed) * v);
    const float eu = static_cast<float>(u0[i] + (3.0 * ru + 1e-30));
    const float ev = static_cast<float>(v0[i] + (3.0 * rv + 1e-30));
    ASSERT_EQ(bitsOf(U[i]), bitsOf(eu)) << i;
    ASSERT_EQ(bitsOf(V[i]), bitsOf(ev)) << i;
  }
}

// Without feed and kill the reaction only moves u*v*v from U to V, and every
// cell is the neighbour of exactly four cells, so the total is kept up to
// the bias and float rounding.
TEST_F(StepTest, FeedAndKillZeroConserveMaterial) {
  rngSeed(8);
  resetFields();
  auto total = [] {
    double s = 0;
    for (int i = 0; i < kGridCells; ++i) s += static_cast<double>(U[i]) + V[i];
    return s;
  };
  const double before = total();
  for (int n = 0; n < 50; ++n) step(ReactionParams{0.06f, 0.03f, 0.0f, 0.0f});
  EXPECT_NEAR(total(), before, before * 1e-5);
}

TEST_F(StepTest, UnstableParametersPropagateInfAndNaNWithoutClamping) {
  fill(0.5f, 0.25f);
  V[0] = INFINITY;
  step(ReactionParams{0.06f, 0.03f, 0.02f, 0.05f});
  EXPECT_TRUE(std::isnan(V[0]) || std::isinf(V[0]));
  EXPECT_TRUE(std::isinf(V[1]) || std::isnan(V[1]));  // left neighbour of cell 1 is cell 0
  EXPECT_FALSE(std::isfinite(U[0]));
}

}  // namespace
