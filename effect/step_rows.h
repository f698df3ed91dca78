// The row order shared by the vector step kernels. Included only by those
// kernel files: everything here has internal linkage, so each file gets its
// own copy compiled for its own instruction set.
//
// Each row of U and V is widened to double once, into a ring of three rows
// with one extra cell at each end: the last cell of the row before and the
// first cell of the row after, which are the horizontal neighbours across the
// row's ends. The rates of a row then read all five neighbours from the ring.
//
// The rate pass and the integration pass are fused with a delay of one row:
// row y - 1 is integrated as soon as the rates of row y exist, because from
// then on no rate still to come reads its old values. Row 0 is read by the
// rates of row 255 (above/below wrap and the right neighbour of cell 65535),
// so it is integrated last, after row 255. Every cell thus sees exactly the
// old U, V that the two separate passes give it, and dU, dV end up holding the
// same rates.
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

// One widened row: [0] the cell before the row, [1..256] the row, [257] the
// cell after it.
constexpr int kWideRow = kGridSide + 2;

// Kernel provides, for n cells (n a multiple of its vector width):
//   widen(const float* src, double* dst, n)
//   rate(const double* const u[3], const double* const v[3], float* dU, float* dV, n, c)
//     with u = {above, centre, below}, each pointing at its row's first cell,
//     centre[-1] and centre[n] being the neighbours across the ends;
//   integrate(const double* uOld, const double* vOld, const float* dU, const float* dV,
//             float* U, float* V, n).
template <class Kernel>
void stepRowsFused(float* U, float* V, float* dU, float* dV, const StepConstants& c) {
  static double wideU[3][kWideRow];
  static double wideV[3][kWideRow];
  constexpr int W = kGridSide;

  // Widens row y of both fields into ring slot s, with its end neighbours.
  auto widenRow = [U, V](int y, int s) {
    const int row = (y & (kGridSide - 1)) * W;
    const int before = (row - 1) & static_cast<int>(kCellMask);
    const int after = (row + W) & static_cast<int>(kCellMask);
    Kernel::widen(U + row, wideU[s] + 1, W);
    Kernel::widen(V + row, wideV[s] + 1, W);
    wideU[s][0] = U[before];
    wideV[s][0] = V[before];
    wideU[s][kWideRow - 1] = U[after];
    wideV[s][kWideRow - 1] = V[after];
  };

  int prev = 0;
  int cur = 1;
  int next = 2;
  widenRow(-1, prev);
  widenRow(0, cur);
  widenRow(1, next);
  for (int y = 0; y < kGridSide; ++y) {
    if (y > 0) {
      // Row y - 2 is integrated (or, for row 255, needed no more until the
      // end, when it is widened again): its slot takes row y + 1.
      const int freed = prev;
      prev = cur;
      cur = next;
      next = freed;
      widenRow(y + 1, next);
    }
    const double* const u[3] = {wideU[prev] + 1, wideU[cur] + 1, wideU[next] + 1};
    const double* const v[3] = {wideV[prev] + 1, wideV[cur] + 1, wideV[next] + 1};
    Kernel::rate(u, v, dU + y * W, dV + y * W, W, c);
    if (y >= 2) {
      const int r = (y - 1) * W;
      Kernel::integrate(wideU[prev] + 1, wideV[prev] + 1, dU + r, dV + r, U + r, V + r, W);
    }
  }
  // Rows 255 and 0, still old in memory and in the ring. (Row 0 was widened
  // again for the rates of row 255, which read only its cells, not its ends.)
  const int last = (kGridSide - 1) * W;
  Kernel::integrate(wideU[cur] + 1, wideV[cur] + 1, dU + last, dV + last, U + last, V + last, W);
  Kernel::integrate(wideU[next] + 1, wideV[next] + 1, dU, dV, U, V, W);
}

}  // namespace
