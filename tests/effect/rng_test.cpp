#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "common/rng.h"
#include "effect/effect.h"
#include "fixture.h"

namespace {

struct SeedVector {
  uint32_t seed;
  RandomState state;
  uint32_t outputs[4];
};

const SeedVector kSeedVectors[] = {
    {0, {0, 1, 1812433255u, 1900727105u}, {916905990u, 4080097386u, 2999952877u, 3959562407u}},
    {1,
     {1, 1812433254u, 3713160357u, 3109174145u},
     {3163191397u, 34364997u, 1189341169u, 463820906u}},
};

TEST(Generator, SeedsAndFirstOutputsMatchKnownVectors) {
  for (const SeedVector& v : kSeedVectors) {
    SCOPED_TRACE(v.seed);
    rngSeed(v.seed);
    EXPECT_EQ(randomState.s0, v.state.s0);
    EXPECT_EQ(randomState.s1, v.state.s1);
    EXPECT_EQ(randomState.s2, v.state.s2);
    EXPECT_EQ(randomState.s3, v.state.s3);
    for (uint32_t out : v.outputs) EXPECT_EQ(rngNext(), out);
  }
}

TEST(Generator, CarryStaysBelowTwoToThirty) {
  rngSeed(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    rngNext();
    ASSERT_LT(randomState.s0, 1u << 30);
  }
}

TEST(Generator, UnseededStateGivesZeroForever) {
  randomState = RandomState{0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rngNext(), 0u);
}

// The mapping reads the output as signed: the bottom of the unit interval is
// 0x80000000, not 0.
TEST(Generator, UniformMapsSignedOutputsOntoUnitInterval) {
  struct Case {
    uint32_t output;
    double expected;
  };
  const Case cases[] = {
      {0x80000000u, 0.0},
      {0x00000000u, 0.5},
      {0xFFFFFFFFu, 0.5 - 1.0 / 4294967296.0},
      {0x7FFFFFFFu, 1.0 - 1.0 / 4294967296.0},
      {0x40000000u, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // With s1 = 0 the next output is the carry word itself.
    randomState = RandomState{c.output, 0, 0, 0};
    EXPECT_EQ(rngUniform01(), c.expected);
  }
  rngSeed(0);
  EXPECT_NEAR(rngUniform01(), 0.7134838, 1e-7);
}

// The generator is seeded from the calendar time before main runs. A
// re-executed child (threadsafe death-test style) sees the state exactly as
// start-up left it: the carry still holds the seed, which is the time.
TEST(GeneratorDeathTest, IsSeededFromTheClockBeforeMain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        const uint32_t age = now - randomState.s0;  // wraps harmlessly
        std::exit(age < 120u ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EffectTest, ResetFillsUHalfAndVWithScaledNoiseInIndexOrder) {
  rngSeed(99);
  resetFields();
  rngSeed(99);
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(U[i], 0.5f) << i;
    const float expected = static_cast<float>(0.25 * rngUniform01());
    ASSERT_EQ(bitsOf(V[i]), bitsOf(expected)) << i;
    ASSERT_GE(V[i], 0.0f);
    ASSERT_LE(V[i], 0.25f);
  }
}

TEST_F(EffectTest, TopGeneratorOutputsGiveExactlyAQuarter) {
  struct Case {
    uint32_t output;
    bool quarter;
  };
  const Case cases[] = {{0x7FFFFF80u, true}, {0x7FFFFFFFu, true}, {0x7FFFFF7Fu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    randomState = RandomState{c.output, 0, 0, 0};  // next output: c.output
    resetFields();
    EXPECT_EQ(V[0] == 0.25f, c.quarter);
    EXPECT_LE(V[0], 0.25f);
  }
}

TEST_F(EffectTest, ResetsContinueTheSequenceAndTouchNothingElse) {
  resetFields();
  static float first[kGridCells];
  std::memcpy(first, V, sizeof first);
  params = ReactionParams{1, 2, 3, 4};
  pendingKey = 'Z';
  dU[7] = 42.0f;
  testSurface[3] = 0xDEADBEEFu;
  resetFields();
  EXPECT_NE(std::memcmp(first, V, sizeof first), 0);
  EXPECT_EQ(params.kill, 4.0f);
  EXPECT_EQ(pendingKey, 'Z');
  EXPECT_EQ(dU[7], 42.0f);
  EXPECT_EQ(testSurface[3], 0xDEADBEEFu);
}

}  // namespace
