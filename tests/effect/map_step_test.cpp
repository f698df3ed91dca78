// The map of the (F, k) plane, as its header promises: each cell takes the
// toy's step with its own F and k, nothing crosses the border, the axes run
// the documented way, the noise is the toy's, the picture the toy's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/map_step.h"
#include "effect/step.h"
#include "fixture.h"
#include "render/colour.h"

namespace {

// A map's buffers, owned here as every caller owns them.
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
  float& u(int x, int y) { return U[static_cast<size_t>(y) * side + x]; }
  float& v(int x, int y) { return V[static_cast<size_t>(y) * side + x]; }
};

TEST(MapStep, TheAxesAreTheCellCentresFGrowingRightKGrowingUp) {
  const int sides[] = {64, 65, 100, 257};
  for (int n : sides) {
    SCOPED_TRACE(n);
    std::vector<float> feed(static_cast<size_t>(n)), kill(static_cast<size_t>(n));
    const double F0 = 0.01, F1 = 0.1, K0 = 0.03, K1 = 0.07;
    mapAxes(feed.data(), kill.data(), n, F0, F1, K0, K1);
    for (int j = 0; j < n; ++j) {
      // The documented expressions, evaluated the documented way.
      const double f = F0 + (j + 0.5) * (F1 - F0) / n;
      const double kUp = K0 + (j + 0.5) * (K1 - K0) / n;
      ASSERT_EQ(bitsOf(feed[j]), bitsOf(static_cast<float>(f))) << j;
      ASSERT_EQ(bitsOf(kill[n - 1 - j]), bitsOf(static_cast<float>(kUp))) << j;
      if (j > 0) {
        ASSERT_GE(feed[j], feed[j - 1]);
        ASSERT_LE(kill[j], kill[j - 1]);
      }
    }
    // Half a cell in from each end of the range.
    EXPECT_NEAR(feed[0], F0 + 0.5 * (F1 - F0) / n, 1e-8);
    EXPECT_NEAR(feed[n - 1], F1 - 0.5 * (F1 - F0) / n, 1e-8);
    EXPECT_NEAR(kill[0], K1 - 0.5 * (K1 - K0) / n, 1e-8);
    EXPECT_NEAR(kill[n - 1], K0 + 0.5 * (K1 - K0) / n, 1e-8);
  }
}

TEST(MapStep, SeedIsTheToysNoiseInIndexOrder) {
  // On a side of 256 the map's noise is the toy's, cell for cell.
  Map map(256);
  rngSeed(4242);
  mapSeed(map.grid(0.2f, 0.1f));
  const RandomState after = randomState;
  rngSeed(4242);
  resetFields();
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(bitsOf(map.U[i]), bitsOf(0.5f)) << i;
    ASSERT_EQ(bitsOf(map.V[i]), bitsOf(V[i])) << i;
  }
  EXPECT_EQ(std::memcmp(&after, &randomState, sizeof after), 0) << "one draw per cell";
}

// Away from the edges a cell's neighbours are the toy's, so under one F and
// k for every cell the map's step is the toy's step, bit for bit.
TEST(MapStep, InsideTheGridEachCellTakesTheToysStep) {
  Map map(256);
  const ReactionParams p = {0.21f, 0.105f, 0.0367f, 0.0649f};
  for (int n = 0; n < 256; ++n) {
    map.feed[n] = p.feed;
    map.kill[n] = p.kill;
  }
  rngSeed(77);
  for (int i = 0; i < kGridCells; ++i) {
    U[i] = map.U[i] = static_cast<float>(rngUniform01());
    V[i] = map.V[i] = static_cast<float>(rngUniform01() * 0.5);
  }
  for (int step = 0; step < 3; ++step) {
    reactionStepScalar(U, V, dU, dV, p);
    mapStep(map.grid(p.du, p.dv));
  }
  // After three steps the edges' difference has spread three cells in.
  for (int y = 3; y < 253; ++y) {
    for (int x = 3; x < 253; ++x) {
      const int i = y * 256 + x;
      ASSERT_EQ(bitsOf(map.U[i]), bitsOf(U[i])) << x << ", " << y;
      ASSERT_EQ(bitsOf(map.V[i]), bitsOf(V[i])) << x << ", " << y;
    }
  }
}

// With du = dv = 0 every cell evolves alone, as a toy grid whose every cell
// holds that cell's u, v, F and k.
TEST(MapStep, EachCellReactsWithItsOwnFeedAndKill) {
  Map map(64);
  mapAxes(map.feed.data(), map.kill.data(), 64, 0.0, 0.1, 0.03, 0.07);
  rngSeed(5);
  mapSeed(map.grid(0, 0));
  const int cells[][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}, {17, 40}, {40, 17}};
  float u0[6], v0[6];
  for (int c = 0; c < 6; ++c) {
    u0[c] = map.u(cells[c][0], cells[c][1]);
    v0[c] = map.v(cells[c][0], cells[c][1]);
  }
  mapStep(map.grid(0, 0));
  for (int c = 0; c < 6; ++c) {
    const int x = cells[c][0];
    const int y = cells[c][1];
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    for (int i = 0; i < kGridCells; ++i) {
      U[i] = u0[c];
      V[i] = v0[c];
    }
    reactionStepScalar(U, V, dU, dV, ReactionParams{0, 0, map.feed[x], map.kill[y]});
    EXPECT_EQ(bitsOf(map.u(x, y)), bitsOf(U[0]));
    EXPECT_EQ(bitsOf(map.v(x, y)), bitsOf(V[0]));
  }
}

// A neighbour off the grid is the cell itself: a spike of V in a corner, at
// an edge and inside loses to each neighbour in the grid and to none outside.
TEST(MapStep, ACellOnTheBorderLosesNothingAcrossIt) {
  struct Case {
    int x, y;
    int inside;  // neighbours within the grid
  };
  const Case cases[] = {{0, 0, 2}, {99, 0, 2}, {0, 99, 2}, {99, 99, 2}, {0, 50, 3}, {50, 0, 3}, {99, 50, 3},
                        {50, 99, 3}, {50, 50, 4}};
  const float dv = 0.05f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Map map(100);
    std::fill(map.feed.begin(), map.feed.end(), 0.0f);
    std::fill(map.kill.begin(), map.kill.end(), 0.0f);
    map.v(c.x, c.y) = 1.0f;
    MapGrid g = map.grid(0.0f, dv);
    mapRatesScalar(g, 0, 100);
    // u = 0: no reaction; the Laplacian is the inside neighbours' loss.
    EXPECT_EQ(map.dV[static_cast<size_t>(c.y) * 100 + c.x], static_cast<float>(dv * -static_cast<double>(c.inside)));
    const int ring[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int gained = 0;
    for (const auto& d : ring) {
      const int x = c.x + d[0];
      const int y = c.y + d[1];
      if (x < 0 || y < 0 || x >= 100 || y >= 100) continue;
      EXPECT_EQ(map.dV[static_cast<size_t>(y) * 100 + x], dv) << x << ", " << y;
      ++gained;
    }
    EXPECT_EQ(gained, c.inside);
  }
}

// No material crosses the border: with F = k = 0 the sum of U + V over the
// grid changes only by the bias and by rounding, whatever sits at the edges.
TEST(MapStep, NoMaterialLeavesTheGrid) {
  Map map(65);
  std::fill(map.feed.begin(), map.feed.end(), 0.0f);
  std::fill(map.kill.begin(), map.kill.end(), 0.0f);
  rngSeed(9);
  for (size_t i = 0; i < map.U.size(); ++i) {
    map.U[i] = static_cast<float>(rngUniform01());
    // Little V: with F = k = 0 the reaction only moves u v v from U to V,
    // and keeps to that while v stays small.
    map.V[i] = static_cast<float>(rngUniform01() * 0.02);
  }
  auto total = [&map]() {
    double s = 0;
    for (size_t i = 0; i < map.U.size(); ++i) s += static_cast<double>(map.U[i]) + map.V[i];
    return s;
  };
  const double before = total();
  for (int step = 0; step < 50; ++step) mapStep(map.grid(0.08f, 0.04f));
  // Rounding moves the sum by far less than a ten-thousandth; a border that
  // let material out (off-grid neighbours read as 0) would lose a sizeable
  // part of it over the 260 edge cells in 50 steps.
  EXPECT_NEAR(total(), before, before * 1e-4);
}

TEST(MapStep, ThePictureIsTheToysColourOfEachCell) {
  Map map(64);
  rngSeed(31);
  const float odd[] = {NAN, -INFINITY, INFINITY, -1.0f, 2.0f, 1e30f, -0.0f, 0.999f};
  for (size_t i = 0; i < map.U.size(); ++i) {
    map.U[i] = i % 7 == 0 ? odd[i % 8] : static_cast<float>(rngUniform01());
    map.V[i] = i % 5 == 0 ? odd[(i / 5) % 8] : static_cast<float>(rngUniform01());
  }
  std::vector<uint32_t> pixels(map.U.size(), 0xDEADBEEFu);
  mapPicture(map.grid(0, 0), pixels.data());
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], cellColour(map.U[i], map.V[i])) << i;
}

TEST(MapStep, AnUnusableGridIsLeftAloneAndBandsAreClamped) {
  Map map(64);
  std::fill(map.U.begin(), map.U.end(), 0.5f);
  std::fill(map.dU.begin(), map.dU.end(), 7.0f);
  std::fill(map.feed.begin(), map.feed.end(), 0.05f);  // so that a step moves U
  MapGrid g = map.grid(0.1f, 0.1f);
  const MapGrid bad[] = {
      {63, g.U, g.V, g.dU, g.dV, g.feed, g.kill, 0.1f, 0.1f},
      {8193, g.U, g.V, g.dU, g.dV, g.feed, g.kill, 0.1f, 0.1f},
      {64, g.U, g.V, nullptr, g.dV, g.feed, g.kill, 0.1f, 0.1f},
      {64, g.U, g.V, g.dU, g.dV, nullptr, g.kill, 0.1f, 0.1f},
  };
  for (const MapGrid& b : bad) {
    EXPECT_FALSE(mapGridValid(b));
    mapStepBand(b, 0, 64);
    mapFinishBand(b, 0, 64);
    mapStep(b);
    mapSeed(b);
  }
  EXPECT_EQ(map.dU[0], 7.0f);
  EXPECT_EQ(map.U[0], 0.5f);
  EXPECT_TRUE(mapGridValid(g));
  // Bands past the grid, or empty, touch nothing; bands reaching past it
  // touch only its rows. A band's first pass leaves its one row's values and
  // keeps the row's rates; its second pass steps the row.
  mapStepBand(g, 70, 80);
  mapStepBand(g, 10, 10);
  mapFinishBand(g, 64, 80);
  EXPECT_EQ(std::count(map.dU.begin(), map.dU.end(), 7.0f), 64 * 64);
  EXPECT_EQ(std::count(map.U.begin(), map.U.end(), 0.5f), 64 * 64);
  mapStepBand(g, -5, 1);
  EXPECT_EQ(std::count(map.dU.begin(), map.dU.begin() + 64, 7.0f), 0);
  EXPECT_EQ(std::count(map.dU.begin() + 64, map.dU.end(), 7.0f), 63 * 64);
  EXPECT_EQ(std::count(map.U.begin(), map.U.end(), 0.5f), 64 * 64);
  mapFinishBand(g, -5, 1);
  EXPECT_EQ(std::count(map.U.begin(), map.U.begin() + 64, 0.5f), 0);
  EXPECT_EQ(std::count(map.U.begin() + 64, map.U.end(), 0.5f), 63 * 64);
  mapStepBand(g, 63, 1000);
  EXPECT_EQ(std::count(map.dU.begin() + 63 * 64, map.dU.end(), 7.0f), 0);
}

}  // namespace
