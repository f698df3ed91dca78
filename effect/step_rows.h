// The vector step kernels written once over the instruction set: the row
// order, and the arithmetic of one row. Included only by those kernel files:
// everything here has internal linkage, so each file gets its own copy
// compiled for its own instruction set.
//
// Each row of U and V is widened to double once, into a ring of rows with one
// extra cell at each end: the last cell of the row before and the first cell
// of the row after, its horizontal neighbours across the row's ends. The rates
// of a row read all five neighbours from the ring, never from U and V, so the
// row can be integrated (U, V overwritten) as soon as its rates exist, in the
// same loop, provided every row that is still to be read was widened before:
//   - row y + 1 is widened before row y is integrated (its left end is the
//     last cell of row y);
//   - row 0 is widened first and kept apart until the end: it is the row
//     below row 255, and its first cell is the right end of row 255.
// Every cell thus sees exactly the old U, V that the plain kernel's separate
// passes give it, and dU, dV end up holding the same rates.
//
// Isa is one of the adapters (common/lanes_sse2.h, ...), whose double
// operations it uses, for Isa::kLanesD cells at a time:
//   VecD, a vector of doubles: loadd(const double*), set1d, addd, subd, muld;
//   Narrow, the same cells rounded to float: narrow(VecD), widen(Narrow), and
//     storeNarrow(float*, Narrow);
//   widenRow(const float* src, double* dst, n): dst[j] = src[j] for a row.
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

// One widened row: [kFirst - 1] the cell before the row, [kFirst ..
// kFirst + 255] the row, [kFirst + 256] the cell after it. The row starts on a
// 64-byte boundary, so the loads of the cells and of the rows above and below
// never straddle two cache lines.
constexpr int kFirst = 8;
constexpr int kWideRow = kGridSide + 2 * kFirst;

// One row of n cells: the rates into dU, dV and the integrated values into
// U, V, from u = {above, centre, below} (each pointing at its row's first
// cell; centre[-1] and centre[n] are the neighbours across the ends). The
// operations and their order are those of the plain kernel: the rate pass,
// then the integration of the same cells from their old values.
template <class Isa>
void stepRow(const double* const u[3], const double* const v[3], float* dU, float* dV, float* U, float* V, int n,
             const StepConstants& c) {
  typedef typename Isa::VecD VecD;
  typedef typename Isa::Narrow Narrow;
  const VecD du = Isa::set1d(c.du);
  const VecD dv = Isa::set1d(c.dv);
  const VecD F = Isa::set1d(c.F);
  const VecD kPlusF = Isa::set1d(c.kPlusF);
  const VecD one = Isa::set1d(1.0);
  const VecD three = Isa::set1d(3.0);
  const VecD four = Isa::set1d(4.0);
  const VecD bias = Isa::set1d(1e-30);
  for (int j = 0; j < n; j += Isa::kLanesD) {
    const VecD uc = Isa::loadd(u[1] + j);
    const VecD vc = Isa::loadd(v[1] + j);
    const VecD uvv = Isa::muld(Isa::muld(uc, vc), vc);
    // The plain kernel keeps the reaction terms as floats.
    const VecD reactU = Isa::widen(Isa::narrow(Isa::subd(Isa::muld(F, Isa::subd(one, uc)), uvv)));
    const VecD reactV = Isa::widen(Isa::narrow(Isa::subd(uvv, Isa::muld(kPlusF, vc))));
    // Right, left, below, above.
    const VecD sumU = Isa::addd(
        Isa::addd(Isa::addd(Isa::loadd(u[1] + j + 1), Isa::loadd(u[1] + j - 1)), Isa::loadd(u[2] + j)),
        Isa::loadd(u[0] + j));
    const VecD sumV = Isa::addd(
        Isa::addd(Isa::addd(Isa::loadd(v[1] + j + 1), Isa::loadd(v[1] + j - 1)), Isa::loadd(v[2] + j)),
        Isa::loadd(v[0] + j));
    const Narrow rateU = Isa::narrow(Isa::addd(reactU, Isa::muld(du, Isa::subd(sumU, Isa::muld(four, uc)))));
    const Narrow rateV = Isa::narrow(Isa::addd(reactV, Isa::muld(dv, Isa::subd(sumV, Isa::muld(four, vc)))));
    Isa::storeNarrow(dU + j, rateU);
    Isa::storeNarrow(dV + j, rateV);
    Isa::storeNarrow(U + j, Isa::narrow(Isa::addd(uc, Isa::addd(Isa::muld(three, Isa::widen(rateU)), bias))));
    Isa::storeNarrow(V + j, Isa::narrow(Isa::addd(vc, Isa::addd(Isa::muld(three, Isa::widen(rateV)), bias))));
  }
}

template <class Isa>
void stepRowsFused(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double k = params.kill;
  const double F = params.feed;
  const StepConstants c = {params.du, params.dv, F, k + F};
  // Slots 0-2 take rows 1-255 in turn (row y in slot y % 3); slot 3 keeps row 0.
  alignas(64) static double wideU[4][kWideRow];
  alignas(64) static double wideV[4][kWideRow];
  constexpr int W = kGridSide;
  constexpr int kRowZero = 3;
  auto slot = [](int y) { return y == 0 || y == kGridSide ? kRowZero : y % 3; };

  // Widens row y (0..255) of both fields with its end neighbours from memory.
  auto widenRow = [U, V, slot](int y) {
    const int s = slot(y);
    const int row = y * W;
    const int before = (row - 1) & static_cast<int>(kCellMask);
    const int after = (row + W) & static_cast<int>(kCellMask);
    Isa::widenRow(U + row, wideU[s] + kFirst, W);
    Isa::widenRow(V + row, wideV[s] + kFirst, W);
    wideU[s][kFirst - 1] = U[before];
    wideV[s][kFirst - 1] = V[before];
    wideU[s][kFirst + W] = U[after];
    wideV[s][kFirst + W] = V[after];
  };

  widenRow(0);
  widenRow(kGridSide - 1);  // the row above row 0; widened again later
  widenRow(1);
  for (int y = 0; y < kGridSide; ++y) {
    if (y >= 1 && y + 1 < kGridSide) widenRow(y + 1);
    if (y + 1 == kGridSide - 1) {
      // Row 255's right end is cell 0, integrated long ago: take the old value.
      wideU[slot(y + 1)][kFirst + W] = wideU[kRowZero][kFirst];
      wideV[slot(y + 1)][kFirst + W] = wideV[kRowZero][kFirst];
    }
    const int above = slot((y + kGridSide - 1) % kGridSide);
    const int centre = slot(y);
    const int below = slot(y + 1);
    const double* const u[3] = {wideU[above] + kFirst, wideU[centre] + kFirst, wideU[below] + kFirst};
    const double* const v[3] = {wideV[above] + kFirst, wideV[centre] + kFirst, wideV[below] + kFirst};
    stepRow<Isa>(u, v, dU + y * W, dV + y * W, U + y * W, V + y * W, W, c);
  }
}

}  // namespace
