#include "effect/paint.h"

#include "common/grid.h"
#include "effect/effect.h"

namespace {

PaintSegment queue[kPaintQueueSize];
int queued = 0;

bool inRange(const PaintSegment& s) {
  return s.radius >= kMinPaintRadius && s.radius <= kMaxPaintRadius &&
         s.dx >= -kMaxPaintMove && s.dx <= kMaxPaintMove && s.dy >= -kMaxPaintMove &&
         s.dy <= kMaxPaintMove && (s.mode == kPaintGrow || s.mode == kPaintErase);
}

}  // namespace

bool queuePaint(const PaintSegment& segment) {
  if (queued == kPaintQueueSize || !inRange(segment)) return false;
  queue[queued++] = segment;
  return true;
}

int paintQueued() { return queued; }

const PaintSegment* paintQueue() { return queue; }

void applyPaint() {
  for (int i = 0; i < queued; ++i) paintSegment(queue[i]);
  queued = 0;
}

void discardPaint() { queued = 0; }

void paintSegment(const PaintSegment& s) {
  if (!inRange(s)) return;
  const float u = s.mode == kPaintErase ? kEraseU : kPaintU;
  const float v = s.mode == kPaintErase ? kEraseV : kPaintV;
  // Every cell within R lies in the segment's box grown by R; the box is at
  // most 384 cells a side, so the work of one segment is bounded. Where it
  // is wider than the grid a cell is met more than once, which paints it
  // the same.
  const int r = s.radius;
  const int left = (s.dx < 0 ? s.dx : 0) - r;
  const int right = (s.dx > 0 ? s.dx : 0) + r;
  const int top = (s.dy < 0 ? s.dy : 0) - r;
  const int bottom = (s.dy > 0 ? s.dy : 0) + r;
  const int32_t start = s.y0 * kGridSide + s.x0;
  for (int ey = top; ey <= bottom; ++ey) {
    for (int ex = left; ex <= right; ++ex) {
      if (!segmentCovers(s, ex, ey)) continue;
      // Unsigned, so that a cell left of or above the grid wraps by the rule
      // rather than by the sign of an int.
      const uint32_t i = static_cast<uint32_t>(start + ey * kGridSide + ex) & kCellMask;
      U[i] = u;
      V[i] = v;
    }
  }
}
