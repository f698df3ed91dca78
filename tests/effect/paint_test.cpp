// The paint stage: the cells a segment covers, against a plain
// floating-point distance over many segments, radii and edge crossings;
// the queue; and the stage's place in the frame, after the keys and before
// the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/paint.h"
#include "effect/step.h"
#include "fixture.h"

namespace {

constexpr float kUntouched = 7.0f;

void fillFields(float value) {
  for (int i = 0; i < kGridCells; ++i) {
    U[i] = value;
    V[i] = value;
  }
}

// The cell of a point of the unwrapped plane: flat index (Y * 256 + X) mod 65536.
int cellOf(int64_t x, int64_t y) {
  return static_cast<int>(static_cast<uint64_t>(y * 256 + x) & 0xFFFFu);
}

// Whether the cell centre (ex, ey) from the start lies within the radius,
// by the point's distance to the nearest point of the segment in doubles;
// points too near the circle for doubles to tell are settled with the
// cross product in integers, and counted in `close`.
bool referenceInside(const PaintSegment& s, int ex, int ey, int& close) {
  const double dx = s.dx;
  const double dy = s.dy;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? (ex * dx + ey * dy) / length2 : 0.0;
  t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
  const double px = ex - t * dx;
  const double py = ey - t * dy;
  const double d2 = px * px + py * py;
  const double r2 = static_cast<double>(s.radius) * s.radius;
  if (std::fabs(d2 - r2) > 1e-9 * r2) return d2 < r2;
  ++close;
  const int64_t dot = static_cast<int64_t>(ex) * s.dx + static_cast<int64_t>(ey) * s.dy;
  const int64_t l2 = static_cast<int64_t>(s.dx) * s.dx + static_cast<int64_t>(s.dy) * s.dy;
  const int64_t ir2 = static_cast<int64_t>(s.radius) * s.radius;
  if (dot <= 0) return static_cast<int64_t>(ex) * ex + static_cast<int64_t>(ey) * ey <= ir2;
  if (dot >= l2) {
    const int64_t fx = ex - s.dx;
    const int64_t fy = ey - s.dy;
    return fx * fx + fy * fy <= ir2;
  }
  const int64_t cross = static_cast<int64_t>(ex) * s.dy - static_cast<int64_t>(ey) * s.dx;
  return cross * cross <= ir2 * l2;
}

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Segments of every kind: discs, short moves, long ones, the longest, near
// the edges and across them, every radius.
PaintSegment randomSegment(uint32_t& state) {
  PaintSegment s;
  const uint32_t where = nextRandom(state) % 4;
  const int edge = static_cast<int>(nextRandom(state) % 8);
  s.x0 = static_cast<uint8_t>(where == 0 ? edge : where == 1 ? 255 - edge : nextRandom(state) % 256);
  s.y0 = static_cast<uint8_t>(where == 2 ? edge : where == 3 ? 255 - edge : nextRandom(state) % 256);
  const uint32_t length = nextRandom(state) % 5;
  const int reach = length == 0 ? 0 : length == 1 ? 3 : length == 2 ? 20 : 255;
  s.dx = static_cast<int16_t>(length == 4 ? (nextRandom(state) % 2 ? 255 : -255)
                                          : static_cast<int>(nextRandom(state) % (2 * reach + 1)) - reach);
  s.dy = static_cast<int16_t>(static_cast<int>(nextRandom(state) % (2 * reach + 1)) - reach);
  const uint32_t size = nextRandom(state) % 3;
  s.radius = static_cast<uint8_t>(size == 0 ? 1 + nextRandom(state) % 4
                                            : size == 1 ? 1 + nextRandom(state) % 16 : 1 + nextRandom(state) % 64);
  s.mode = nextRandom(state) % 2 ? kPaintErase : kPaintGrow;
  return s;
}

std::string describe(const PaintSegment& s) {
  return "(" + std::to_string(s.x0) + ", " + std::to_string(s.y0) + ") + (" + std::to_string(s.dx) + ", " +
         std::to_string(s.dy) + ") radius " + std::to_string(s.radius);
}

TEST_F(EffectTest, EffectPaintCoversExactlyTheCellsWithinTheRadius) {
  static bool want[kGridCells];
  uint32_t state = 2024;
  int close = 0;
  int edgeCrossings = 0;
  for (int n = 0; n < 2500; ++n) {
    const PaintSegment s = randomSegment(state);
    fillFields(kUntouched);
    paintSegment(s);
    // The reference walks the plane around the segment, a cell further out
    // than any point within the radius, and marks their cells.
    for (bool& w : want) w = false;
    const int reach = s.radius + 1;
    bool crosses = false;
    for (int ey = std::min(0, +s.dy) - reach; ey <= std::max(0, +s.dy) + reach; ++ey) {
      for (int ex = std::min(0, +s.dx) - reach; ex <= std::max(0, +s.dx) + reach; ++ex) {
        if (!referenceInside(s, ex, ey, close)) continue;
        want[cellOf(s.x0 + ex, s.y0 + ey)] = true;
        const int x = s.x0 + ex;
        const int y = s.y0 + ey;
        if (x < 0 || x > 255 || y < 0 || y > 255) crosses = true;
      }
    }
    edgeCrossings += crosses;
    const float u = s.mode == kPaintErase ? kEraseU : kPaintU;
    const float v = s.mode == kPaintErase ? kEraseV : kPaintV;
    for (int i = 0; i < kGridCells; ++i) {
      const bool painted = U[i] != kUntouched;
      ASSERT_EQ(painted, want[i]) << describe(s) << ": cell (" << (i & 255) << ", " << (i >> 8) << ")";
      if (painted) {
        ASSERT_EQ(U[i], u);
        ASSERT_EQ(V[i], v);
      } else {
        ASSERT_EQ(V[i], kUntouched);
      }
    }
  }
  // The cases that tell a right rule from a nearly right one were met.
  EXPECT_GT(close, 100) << "cells on the circle itself";
  EXPECT_GT(edgeCrossings, 500) << "segments over an edge";
}

TEST_F(EffectTest, EffectPaintWrapsAsTheGridsNeighboursDo) {
  struct Case {
    const char* what;
    PaintSegment segment;
    std::vector<int> cells;  // flat indices, in increasing order
  };
  const Case cases[] = {
      // Radius 1 at the first cell: its four neighbours are those of the
      // simulation, the last cell of the ring and the bottom of its column.
      {"a disc at the first cell", {0, 0, 0, 0, 1, kPaintGrow}, {0, 1, 256, 65280, 65535}},
      {"a disc at the end of a row", {255, 9, 0, 0, 1, kPaintGrow},
       {9 * 256 + 254, 9 * 256 + 255, 10 * 256, 8 * 256 + 255, 10 * 256 + 255}},
      {"a step over the right edge", {255, 9, 1, 0, 1, kPaintErase},
       {8 * 256 + 255, 9 * 256, 9 * 256 + 254, 9 * 256 + 255, 10 * 256, 10 * 256 + 1, 10 * 256 + 255,
        11 * 256}},
  };
  for (const Case& c : cases) {
    fillFields(kUntouched);
    paintSegment(c.segment);
    std::vector<int> painted;
    for (int i = 0; i < kGridCells; ++i) {
      if (U[i] != kUntouched) painted.push_back(i);
    }
    std::vector<int> want = c.cells;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(painted, want) << c.what;
  }
}

TEST_F(EffectTest, EffectPaintQueueTakesAFramesWorthInOrderAndEmpties) {
  // Out of range: refused, nothing queued.
  const PaintSegment bad[] = {
      {0, 0, 0, 0, 0, kPaintGrow},   {0, 0, 0, 0, 65, kPaintGrow},  {0, 0, 256, 0, 1, kPaintGrow},
      {0, 0, 0, -256, 1, kPaintGrow}, {0, 0, 0, 0, 1, 2},
  };
  for (const PaintSegment& s : bad) EXPECT_FALSE(queuePaint(s)) << describe(s);
  EXPECT_EQ(paintQueued(), 0);
  // Paint, then erase over part of it: queue order is painting order.
  fillFields(kUntouched);
  ASSERT_TRUE(queuePaint({100, 100, 0, 0, 10, kPaintGrow}));
  ASSERT_TRUE(queuePaint({110, 100, 0, 0, 5, kPaintErase}));
  for (int k = 2; k < kPaintQueueSize; ++k) ASSERT_TRUE(queuePaint({0, 0, 0, 0, 1, kPaintGrow})) << k;
  EXPECT_FALSE(queuePaint({0, 0, 0, 0, 1, kPaintGrow})) << "a frame takes " << kPaintQueueSize;
  EXPECT_EQ(paintQueued(), kPaintQueueSize);
  applyPaint();
  EXPECT_EQ(paintQueued(), 0);
  EXPECT_EQ(U[100 * 256 + 100], kPaintU);
  EXPECT_EQ(U[100 * 256 + 108], kEraseU);
  EXPECT_EQ(V[100 * 256 + 110], kEraseV);
  EXPECT_EQ(U[100 * 256 + 116], kUntouched);
  // Discarded: nothing painted.
  fillFields(kUntouched);
  ASSERT_TRUE(queuePaint({5, 5, 0, 0, 3, kPaintGrow}));
  discardPaint();
  applyPaint();
  EXPECT_EQ(U[5 * 256 + 5], kUntouched);
}

TEST_F(EffectTest, EffectPaintComesAfterTheKeysAndBeforeTheStep) {
  startUp();
  // Frame 0 with P held and a disc queued: the disc lies on the new noise,
  // not under it, and takes that frame's step.
  scriptedKeyDown('P', true);
  ASSERT_TRUE(queuePaint({128, 128, 0, 0, 20, kPaintGrow}));
  effectFrame(0.0);
  scriptedKeyDown('P', false);
  // P keeps the start parameters. Inside the disc, away from its rim, every
  // cell saw only painted neighbours.
  float u = 0.0f;
  float v = 0.0f;
  paintedCellAfterStep(params, u, v);
  int inside = 0;
  for (int y = 128 - 18; y <= 128 + 18; ++y) {
    for (int x = 128 - 18; x <= 128 + 18; ++x) {
      if ((x - 128) * (x - 128) + (y - 128) * (y - 128) > 18 * 18) continue;
      ASSERT_EQ(bitsOf(U[y * 256 + x]), bitsOf(u)) << x << ", " << y;
      ASSERT_EQ(bitsOf(V[y * 256 + x]), bitsOf(v)) << x << ", " << y;
      ++inside;
    }
  }
  EXPECT_GT(inside, 900);
  EXPECT_NE(bitsOf(u), bitsOf(kPaintU)) << "the step ran after the paint";
  EXPECT_EQ(paintQueued(), 0) << "the frame empties the queue";
  // Without paint a frame is what it always was (the golden runs pin it).
}

}  // namespace
