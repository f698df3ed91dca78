#include "shell/scale.h"

#include <cstring>

namespace {

// Expands one source row across the visible columns [x0, x1) of the
// rectangle, walking the source with an error term instead of dividing per
// pixel. x is relative to the rectangle's left edge.
void expandRow(const uint32_t* srcRow, int srcWidth, int destWidth, int x0, int x1,
               uint32_t* out, uint32_t keepMask, uint32_t setMask) {
  // Invariant: s = floor(x * srcWidth / destWidth), err = x * srcWidth - s * destWidth.
  const int64_t start = static_cast<int64_t>(x0) * srcWidth;
  int s = static_cast<int>(start / destWidth);
  int64_t err = start - static_cast<int64_t>(s) * destWidth;
  uint32_t value = (srcRow[s] & keepMask) | setMask;
  for (int x = x0; x < x1; ++x) {
    *out++ = value;
    err += srcWidth;
    if (err >= destWidth) {
      // Shrinking can skip several source columns at once.
      do {
        err -= destWidth;
        ++s;
      } while (err >= destWidth);
      if (s < srcWidth) value = (srcRow[s] & keepMask) | setMask;
    }
  }
}

}  // namespace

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
