#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/arith.h"
#include "effect/effect.h"
#include "fixture.h"
#include "render/colour.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Colour, CellColoursFollowTheWrappingRule) {
  struct Case {
    float u, v;
    uint32_t colour;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0x007F0020u},      // a = 128: red 127, blue 32
      {1.0f, 0.0f, 0xFFFF0040u},      // a = 256 borrows into the fourth byte
      {0.0f, 0.25f, 0x00FF4000u},     // green 64
      {0.0f, 1.0f, 0x01000000u},      // b = 256 carries into red, which carries on
      {-0.001f, 0.0f, 0x00FF0000u},   // truncation toward zero: a = 0
      {-0.5f, 0.0f, 0x017EFFE0u},     // a = -128, a >> 2 = -32 (sign kept)
      {kNaN, kNaN, 0xE0FF0000u},      // both convert to -2^31
      {kInf, 0.0f, 0xE0FF0000u},      // no truncation: -2^31
      {-kInf, 0.0f, 0xE0FF0000u},
      {8388608.0f, 0.0f, 0xE0FF0000u},  // u * 256 = 2^31: out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
    EXPECT_EQ(cellColour(c.u, c.v), c.colour);
  }
  // The last float below 2^31 still truncates; 2^31 itself does not.
  EXPECT_EQ(truncToInt32(2147483520.0f), 2147483520);
  EXPECT_EQ(truncToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(truncToInt32(2147483648.0f), INT32_MIN);
  EXPECT_EQ(truncToInt32(-0.999f), 0);
}

TEST(Colour, InRangeColoursHaveTheDocumentedBytes) {
  for (int a = 0; a < 256; a += 17) {
    for (int b = 0; b < 256; b += 15) {
      const uint32_t c = cellColour(a / 256.0f, b / 256.0f);
      EXPECT_EQ((c >> 16) & 0xFFu, 255u - a);
      EXPECT_EQ((c >> 8) & 0xFFu, static_cast<uint32_t>(b));
      EXPECT_EQ(c & 0xFFu, static_cast<uint32_t>(a >> 2));
      EXPECT_EQ(c >> 24, 0u);
    }
  }
}

TEST(Colour, BlendIsTheFlooredByteMeanWithoutCarries) {
  struct Case {
    uint32_t p, c, blended;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0x00000000u, 0x7F7F7F7Fu},
      {0x00000001u, 0x00000002u, 0x00000001u},
      {0x01010101u, 0x00000000u, 0x00000000u},  // each byte floors on its own
      {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u},
      {0x80808080u, 0x7F7F7F7Fu, 0x7F7F7F7Fu},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(blendPixel(k.p, k.c), k.blended);
    EXPECT_EQ(blendPixel(k.c, k.p), k.blended);
  }
}

TEST_F(EffectTest, ColourStageBlendsEveryCellWithWhatWasThere) {
  startUp();
  U[5] = kNaN;
  V[5] = kNaN;
  U[6] = -3.0e9f;
  V[7] = 1.0f;
  for (int i = 0; i < kGridCells; ++i) testSurface[i] = static_cast<uint32_t>(i) * 2654435761u;
  mapColours();
  for (int i = 0; i < kGridCells; ++i) {
    const uint32_t previous = static_cast<uint32_t>(i) * 2654435761u;
    ASSERT_EQ(testSurface[i], blendPixel(previous, cellColour(U[i], V[i]))) << i;
  }
  EXPECT_EQ(testSurface[5], blendPixel(5u * 2654435761u, 0xE0FF0000u));
}

TEST_F(EffectTest, ColourOfAZeroSurfaceShowsAtHalfIntensity) {
  startUp();
  mapColours();
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(testSurface[i], (cellColour(U[i], V[i]) >> 1) & 0x7F7F7F7Fu) << i;
  }
}

}  // namespace
