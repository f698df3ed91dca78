// The row order shared by the vector step kernels. Included only by those
// kernel files: everything here has internal linkage, so each file gets its
// own copy compiled for its own instruction set.
//
// The rate pass and the integration pass are fused with a delay of one row:
// row y - 1 is integrated as soon as the rates of row y exist, because from
// then on no rate still to come reads its old values. Row 0 is read by the
// rates of row 255 (above/below wrap and the right neighbour of cell 65535),
// so it is integrated last, after row 255. Every cell thus sees exactly the
// old U, V that the two separate passes give it, and the dU, dV buffers end up
// holding the same rates.
#pragma once

#include <cstdint>

#include "common/grid.h"

namespace {

struct StepConstants {
  double du;
  double dv;
  double F;
  double kPlusF;
};

// Cells whose left or right neighbour wraps around the ends of the flat grid
// are handled in blocks of this many, through small copies of the neighbours.
constexpr int kEdgeBlock = 16;

// Kernel provides:
//   rate(const float* const uN[5], const float* const vN[5], float* dU, float* dV, n, c)
//     with uN = {centre, right, left, below, above}, n a multiple of kEdgeBlock;
//   integrate(float* U, float* V, const float* dU, const float* dV, n).
template <class Kernel>
void stepRowsFused(float* U, float* V, float* dU, float* dV, const StepConstants& c) {
  constexpr int W = kGridSide;
  for (int y = 0; y < kGridSide; ++y) {
    const int row = y * W;
    const int below = ((y + 1) & (kGridSide - 1)) * W;
    const int above = ((y - 1) & (kGridSide - 1)) * W;
    int first = 0;
    int last = W;
    if (y == 0) {
      // Cell 0's left neighbour is cell 65535.
      float uL[kEdgeBlock];
      float vL[kEdgeBlock];
      uL[0] = U[kGridCells - 1];
      vL[0] = V[kGridCells - 1];
      for (int j = 1; j < kEdgeBlock; ++j) {
        uL[j] = U[j - 1];
        vL[j] = V[j - 1];
      }
      const float* const uN[5] = {U, U + 1, uL, U + below, U + above};
      const float* const vN[5] = {V, V + 1, vL, V + below, V + above};
      Kernel::rate(uN, vN, dU, dV, kEdgeBlock, c);
      first = kEdgeBlock;
    }
    if (y == kGridSide - 1) last = W - kEdgeBlock;
    {
      const int i = row + first;
      const float* const uN[5] = {U + i, U + i + 1, U + i - 1, U + below + first, U + above + first};
      const float* const vN[5] = {V + i, V + i + 1, V + i - 1, V + below + first, V + above + first};
      Kernel::rate(uN, vN, dU + i, dV + i, last - first, c);
    }
    if (y == kGridSide - 1) {
      // Cell 65535's right neighbour is cell 0, still old at this point.
      const int i = row + last;
      float uR[kEdgeBlock];
      float vR[kEdgeBlock];
      for (int j = 0; j < kEdgeBlock - 1; ++j) {
        uR[j] = U[i + 1 + j];
        vR[j] = V[i + 1 + j];
      }
      uR[kEdgeBlock - 1] = U[0];
      vR[kEdgeBlock - 1] = V[0];
      const float* const uN[5] = {U + i, uR, U + i - 1, U + below + last, U + above + last};
      const float* const vN[5] = {V + i, vR, V + i - 1, V + below + last, V + above + last};
      Kernel::rate(uN, vN, dU + i, dV + i, kEdgeBlock, c);
    }
    if (y >= 2) {
      const int prev = row - W;
      Kernel::integrate(U + prev, V + prev, dU + prev, dV + prev, W);
    }
  }
  const int lastRow = (kGridSide - 1) * W;
  Kernel::integrate(U + lastRow, V + lastRow, dU + lastRow, dV + lastRow, W);
  Kernel::integrate(U, V, dU, dV, W);
}

}  // namespace
