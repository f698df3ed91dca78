// Sample positions of one zoom pass, shared by the vector glow kernels.
// Included only by those kernel files: everything here has internal linkage,
// so each file gets its own copy compiled for its own instruction set.
//
// X = start + c * step depends only on the column and Y = start + r * step
// only on the row, so the whole-cell index and the sixteenth of every column
// are worked out once per pass; each row then adds its own row offset and
// uses its own vertical sixteenth.
//
// With the bilinear table as built (w0 = (16 - fy)(16 - fx), w1 = (16 - fy)fx,
// w2 = fy(16 - fx), w3 = fy fx) the weighted sum factors into a horizontal
// blend of each source row, H = 16 P[k] + fx (P[k+1] - P[k]), and a vertical
// blend of two such rows, 16 H(top) + fy (H(bottom) - H(top)). Both are
// identities of arithmetic modulo 2^32, so they give the plain kernel's
// wrapped sum bit for bit for any plane. Consecutive output rows mostly move
// down by one source row, so each H row is made once and used twice.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/grid.h"
#include "render/weights.h"

namespace {

struct PassColumns {
  int32_t ix[kGridSide];  // X >> 16
  int32_t fx[kGridSide];  // (X >> 12) & 15
};

struct PassRows {
  int32_t offset[kGridSide];  // (Y >> 16) * 256: the upper source row
  int32_t fy[kGridSide];      // (Y >> 12) & 15
  // 1 where the row's upper source row is the previous row's upper one, 0
  // where it is the next one down.
  int32_t same[kGridSide];
};

inline void passColumns(uint32_t step, uint32_t start, PassColumns& out) {
  uint32_t X = start;
  for (int c = 0; c < kGridSide; ++c, X += step) {
    out.ix[c] = static_cast<int32_t>(X >> kFixedShift);
    out.fx[c] = static_cast<int32_t>((X >> kSixteenthShift) & 15u);
  }
}

// False when some row is not the previous one's source row or the next one
// down (the zoom would have to magnify), or a source row reaches within
// `margin` cells of the plane's end.
inline bool passRows(uint32_t step, uint32_t start, int32_t margin, PassRows& out) {
  uint32_t Y = start;
  for (int r = 0; r < kGridSide; ++r, Y += step) {
    const uint32_t iy = Y >> kFixedShift;
    if (iy > static_cast<uint32_t>(kGridSide)) return false;
    out.offset[r] = static_cast<int32_t>(iy * 256u);
    out.fy[r] = static_cast<int32_t>((Y >> kSixteenthShift) & 15u);
    if (r > 0) {
      const int32_t rise = out.offset[r] - out.offset[r - 1];
      if (rise != 0 && rise != kGridSide) return false;
      out.same[r] = rise == 0 ? 1 : 0;
    } else {
      out.same[r] = 0;
    }
    if (out.offset[r] + kGridSide + margin > kGridCells) return false;
  }
  return true;
}

// True when the weight table holds the bilinear weights it is built with.
inline bool weightsAreBilinear() {
  static WeightTable bilinear;
  static bool made = false;
  if (!made) {
    for (int32_t fy = 0; fy < 16; ++fy) {
      for (int32_t fx = 0; fx < 16; ++fx) {
        bilinear[fy * 16 + fx] = {(16 - fy) * (16 - fx), (16 - fy) * fx, fy * (16 - fx), fy * fx};
      }
    }
    made = true;
  }
  return std::memcmp(bilinear, weightTable, sizeof bilinear) == 0;
}

}  // namespace
