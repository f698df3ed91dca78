// Nearest-neighbour enlargement of a 32-bit picture into a 32-bit target,
// the way the window shows the surface without smoothing.
#pragma once

#include <cstdint>

struct ScaleTarget {
  uint32_t* pixels;
  int pitch;  // pixels from one row to the next
  int width;
  int height;
};

// Scales the srcWidth x srcHeight picture at `src` (rows `srcPitch` pixels
// apart) onto the rectangle (destX, destY, destWidth, destHeight) of
// `target`, clipped to the target. Target column x of the rectangle shows
// source column floor(x * srcWidth / destWidth), and likewise for rows.
// Each written pixel is (source & keepMask) | setMask, which lets the caller
// drop the fourth byte or force it opaque. Empty or negative sizes draw
// nothing.
void scaleNearest(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                  const ScaleTarget& target, int destX, int destY, int destWidth,
                  int destHeight, uint32_t keepMask, uint32_t setMask);

// Writes columns [x0, x1) of one source row stretched to destWidth columns,
// x relative to the stretched row's left edge (0 <= x0 < x1 <= destWidth),
// into out[0 .. x1 - x0): column x shows source column
// floor(x * srcWidth / destWidth), as (source & keepMask) | setMask. The row
// scaleNearest writes, for any part of it.
void stretchRow(const uint32_t* srcRow, int srcWidth, int destWidth, int x0, int x1,
                uint32_t* out, uint32_t keepMask, uint32_t setMask);

// The visible rows or columns [*first, *last) of a span of `size` starting
// at `start`, on a target of `limit`; false when none is visible. Worked
// out in 64 bits, so that no start and size can overflow.
bool visibleSpan(int start, int size, int limit, int* first, int* last);
