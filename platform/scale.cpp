#include "platform/scale.h"

#include <cstring>

namespace {

// Writes kWords copies of `value` at `out`: a few whole vector stores,
// whatever the run's own length.
template <int kWords>
inline void storeBlock(uint32_t* out, uint32_t value) {
  for (int i = 0; i < kWords; ++i) out[i] = value;
}

// Fills each source column's run of target columns with one block of
// kWords words (no run is longer), left to right: a block's words past its
// run are the next runs' columns, which their own blocks then write. Runs
// whose block would pass x1 are left to the caller. Returns where it
// stopped; s, q and r are the caller's walk, advanced alike.
template <int kWords>
int fillBlocks(const uint32_t* srcRow, int srcWidth, int stepQ, int stepR, int x0, int x1,
               uint32_t* out, uint32_t keepMask, uint32_t setMask, int* s, int64_t* q, int* r) {
  int x = x0;
  while (x + kWords <= x1) {
    const uint32_t value = (srcRow[*s] & keepMask) | setMask;
    storeBlock<kWords>(out + (x - x0), value);
    x = static_cast<int>(*q + (*r > 0 ? 1 : 0));
    ++*s;
    *q += stepQ;
    *r += stepR;
    if (*r >= srcWidth) {
      *r -= srcWidth;
      ++*q;
    }
  }
  return x;
}

// Expands one source row across the visible columns [x0, x1) of the
// rectangle, x relative to its left edge; target column x shows source
// column floor(x * srcWidth / destWidth). Enlarging, which is what the window
// does, walks the source columns and fills each one's run of target columns;
// shrinking walks the target columns. Neither divides per pixel.
void expandRow(const uint32_t* srcRow, int srcWidth, int destWidth, int x0, int x1,
               uint32_t* out, uint32_t keepMask, uint32_t setMask) {
  // s = floor(x0 * srcWidth / destWidth) is the first source column shown.
  const int64_t start = static_cast<int64_t>(x0) * srcWidth;
  int s = static_cast<int>(start / destWidth);
  if (destWidth >= srcWidth) {
    // Source column c covers target columns [ceil(c * destWidth / srcWidth),
    // ceil((c + 1) * destWidth / srcWidth)). Track (c + 1) * destWidth as
    // q * srcWidth + r, stepping by destWidth.
    const int stepQ = destWidth / srcWidth;
    const int stepR = destWidth % srcWidth;
    const int64_t next = static_cast<int64_t>(s + 1) * destWidth;
    int64_t q = next / srcWidth;
    int r = static_cast<int>(next % srcWidth);
    uint32_t* const begin = out;
    // Runs are stepQ or stepQ + 1 columns long. Short ones, the window's
    // usual blocks, go as whole blocks; the rest, and the last few columns,
    // word by word.
    const int longest = stepQ + (stepR > 0 ? 1 : 0);
    int x = x0;
    if (longest <= 8) {
      x = fillBlocks<8>(srcRow, srcWidth, stepQ, stepR, x0, x1, out, keepMask, setMask, &s, &q, &r);
    } else if (longest <= 16) {
      x = fillBlocks<16>(srcRow, srcWidth, stepQ, stepR, x0, x1, out, keepMask, setMask, &s, &q,
                         &r);
    }
    while (x < x1) {
      int64_t end = q + (r > 0 ? 1 : 0);  // first target column of column s + 1
      if (end > x1) end = x1;
      const uint32_t value = (srcRow[s] & keepMask) | setMask;
      for (uint32_t* p = begin + (x - x0), *stop = begin + (end - x0); p < stop; ++p) *p = value;
      x = static_cast<int>(end);
      ++s;
      q += stepQ;
      r += stepR;
      if (r >= srcWidth) {
        r -= srcWidth;
        ++q;
      }
    }
    return;
  }
  // Invariant: s = floor(x * srcWidth / destWidth), err = x * srcWidth - s * destWidth.
  int64_t err = start - static_cast<int64_t>(s) * destWidth;
  for (int x = x0; x < x1; ++x) {
    *out++ = (srcRow[s] & keepMask) | setMask;
    err += srcWidth;
    while (err >= destWidth) {
      err -= destWidth;
      ++s;
    }
  }
}

}  // namespace

void stretchRow(const uint32_t* srcRow, int srcWidth, int destWidth, int x0, int x1,
                uint32_t* out, uint32_t keepMask, uint32_t setMask) {
  if (srcWidth <= 0 || destWidth <= 0 || x0 < 0 || x1 > destWidth || x0 >= x1) return;
  expandRow(srcRow, srcWidth, destWidth, x0, x1, out, keepMask, setMask);
}

void scaleNearest(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                  const ScaleTarget& target, int destX, int destY, int destWidth,
                  int destHeight, uint32_t keepMask, uint32_t setMask) {
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
  // Visible part of the rectangle, relative to its top-left corner; 64-bit so
  // that far-away rectangles cannot overflow.
  const int64_t left = destX < 0 ? -static_cast<int64_t>(destX) : 0;
  const int64_t top = destY < 0 ? -static_cast<int64_t>(destY) : 0;
  int64_t right = static_cast<int64_t>(target.width) - destX;
  int64_t bottom = static_cast<int64_t>(target.height) - destY;
  if (right > destWidth) right = destWidth;
  if (bottom > destHeight) bottom = destHeight;
  if (left >= right || top >= bottom) return;
  const int x0 = static_cast<int>(left);
  const int x1 = static_cast<int>(right);
  const int y0 = static_cast<int>(top);
  const int y1 = static_cast<int>(bottom);
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);

  const int64_t start = static_cast<int64_t>(y0) * srcHeight;
  int s = static_cast<int>(start / destHeight);
  int64_t err = start - static_cast<int64_t>(s) * destHeight;
  const uint32_t* previous = nullptr;  // the last row written, while it shows row s
  for (int y = y0; y < y1; ++y) {
    uint32_t* out = target.pixels + static_cast<int64_t>(destY + y) * target.pitch + destX + x0;
    if (previous != nullptr) {
      std::memcpy(out, previous, rowBytes);
    } else {
      expandRow(src + static_cast<int64_t>(s) * srcPitch, srcWidth, destWidth, x0, x1, out,
                keepMask, setMask);
    }
    previous = out;
    err += srcHeight;
    if (err >= destHeight) {
      do {
        err -= destHeight;
        ++s;
      } while (err >= destHeight);
      previous = nullptr;
    }
  }
}

bool visibleSpan(int start, int size, int limit, int* first, int* last) {
  const int64_t a = start < 0 ? 0 : start;
  int64_t b = static_cast<int64_t>(start) + size;
  if (b > limit) b = limit;
  if (size <= 0 || a >= b) return false;
  *first = static_cast<int>(a);
  *last = static_cast<int>(b);
  return true;
}
