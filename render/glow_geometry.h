// Sample positions of one zoom pass, shared by the vector glow kernels.
// Included only by those kernel files: everything here has internal linkage,
// so each file gets its own copy compiled for its own instruction set.
//
// X = start + c * step depends only on the column and Y = start + r * step
// only on the row, so the whole-cell index and the sixteenth of every column
// are worked out once per pass; each row then adds its own row offset and
// uses its own vertical sixteenth.
#pragma once

#include <cstdint>

#include "common/grid.h"

namespace {

struct PassColumns {
  int32_t ix[kGridSide];  // X >> 16
  int32_t fx[kGridSide];  // (X >> 12) & 15
};

struct PassRow {
  int32_t offset;  // (Y >> 16) * 256: the top-left sample's row
  int32_t fy;      // (Y >> 12) & 15
};

inline void passColumns(uint32_t step, uint32_t start, PassColumns& out) {
  uint32_t X = start;
  for (int c = 0; c < kGridSide; ++c, X += step) {
    out.ix[c] = static_cast<int32_t>(X >> 16);
    out.fx[c] = static_cast<int32_t>((X >> 12) & 15u);
  }
}

inline PassRow passRow(uint32_t step, uint32_t start, int r) {
  const uint32_t Y = start + static_cast<uint32_t>(r) * step;
  return {static_cast<int32_t>((Y >> 16) * 256u), static_cast<int32_t>((Y >> 12) & 15u)};
}

// The largest row offset of any row in the pass.
inline int64_t passMaxRowOffset(uint32_t step, uint32_t start) {
  int64_t most = 0;
  for (int r = 0; r < kGridSide; ++r) {
    const int64_t o = passRow(step, start, r).offset;
    if (o > most) most = o;
  }
  return most;
}

}  // namespace
