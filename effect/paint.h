// Painting on the fields: segments of a pointer's path, queued by a front
// end before a frame and applied by that frame after its keys and before
// its step, so that a stroke in the frame of a P survives the new noise.
// With nothing queued (the toy, the saver) a frame is exactly as before.
//
// Geometry is integer only, so that every build paints the same cells. Cell
// centres sit at integer coordinates; a segment from A to B = A + d covers
// every cell C whose centre is within the radius R of the segment: with
// t = (C - A).d and L = d.d, the squared distance is |C - A|^2 for t <= 0,
// |C - B|^2 for t >= L, and (|C - A|^2 L - t^2) / L between, compared with
// R^2 without dividing. A segment of length zero is a disc. A and d are
// unwrapped: cell (X, Y) of the plane is the cell of flat index
// (Y * 256 + X) mod 65536, so paint runs over the edges as the simulation's
// own neighbours do (off the bottom onto the top in the same column, off the
// right end of a row onto the start of the next).
#pragma once

#include <cstdint>

enum PaintMode : uint8_t {
  kPaintGrow = 0,   // U and V of a cell where the pattern grows
  kPaintErase = 1,  // the empty state: U = 1, V = 0, where nothing grows
};

// What painting and erasing leave in a cell. 0.5 and 0.25 are the substrate
// and the top of the activator that fresh noise holds: growth starts there.
constexpr float kPaintU = 0.5f;
constexpr float kPaintV = 0.25f;
constexpr float kEraseU = 1.0f;
constexpr float kEraseV = 0.0f;

// A radius of 64 cells covers a fifth of the grid.
constexpr int kMinPaintRadius = 1;
constexpr int kMaxPaintRadius = 64;
// A move of more than a whole grid's side in one step would only paint the
// grid over again.
constexpr int kMaxPaintMove = 255;
// Segments one frame takes. A segment tests at most (255 + 2 * 64 + 1)^2
// cells, so a full queue bounds a frame's painting; a pointer's frame needs
// a few segments.
constexpr int kPaintQueueSize = 1024;

struct PaintSegment {
  uint8_t x0;      // start cell, 0..255
  uint8_t y0;
  int16_t dx;      // end minus start, -255..255
  int16_t dy;
  uint8_t radius;  // 1..64
  uint8_t mode;    // PaintMode
};

// Adds a segment for the next frame; false (nothing added) when the queue is
// full or the segment is out of range.
bool queuePaint(const PaintSegment& segment);
// The segments waiting for the next frame, in order.
int paintQueued();
const PaintSegment* paintQueue();
// The paint stage of a frame: every queued segment in queue order, then the
// queue is empty.
void applyPaint();
// Empties the queue without painting (a harness that only records).
void discardPaint();

// Paints one segment now.
void paintSegment(const PaintSegment& segment);

// Whether `segment` covers the cell whose centre is (ex, ey) from its start,
// unwrapped: the rule above, in 64-bit integers.
inline bool segmentCovers(const PaintSegment& segment, int ex, int ey) {
  const int64_t dx = segment.dx;
  const int64_t dy = segment.dy;
  const int64_t r2 = static_cast<int64_t>(segment.radius) * segment.radius;
  const int64_t t = ex * dx + ey * dy;
  const int64_t length2 = dx * dx + dy * dy;
  if (t <= 0) return static_cast<int64_t>(ex) * ex + static_cast<int64_t>(ey) * ey <= r2;
  if (t >= length2) return (ex - dx) * (ex - dx) + (ey - dy) * (ey - dy) <= r2;
  const int64_t e2 = static_cast<int64_t>(ex) * ex + static_cast<int64_t>(ey) * ey;
  return e2 * length2 - t * t <= r2 * length2;
}
