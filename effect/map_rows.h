// The map's two passes (effect/map_step.h) written once over the instruction
// set, with the double operations of the adapters (common/lanes_sse2.h, ...)
// that step_rows.h uses. Included only by the level files
// (effect/kernels_sse2.cpp, ...): everything here has internal linkage, so
// each file gets its own copy compiled for its own instruction set, and it
// calls no function that another file defines inline.
//
// The first pass goes down the band one tile of columns at a time, as the
// toy's step goes down its grid: each row of the tile is widened to double
// once, into a ring of three rows with one cell more at each end (the
// neighbours across the tile's ends, or at the grid's edges the end cells
// themselves), and every cell reads its five values from the ring. A row
// can then be stepped in place as soon as its rates exist, since the ring
// keeps the old values the rows around it still need; so a cell is read and
// written once per step, and the rates of the rows stepped at once are never
// stored. A tile is at most kMapTile columns, so its ring stays on the stack
// and in the first level cache whatever the grid's side; the tiles of a row
// split its columns evenly, so none is narrower than a vector. Going down a
// tile jumps a whole row ahead in memory at each row, which no hardware
// prefetcher follows across pages: each row asks for the tile's part of the
// row after the next one, so that a grid larger than the caches costs per
// cell about what the toy's does.
//
// Tiles run one after the other, each over every row of the band, so the
// cell left of a tile's first column has been stepped by the tile before by
// the time this tile reads it. Each tile therefore keeps the old values of
// its last column, as it widens each row, in a halo of one float per row
// (kMapSideMax rows), where the next tile reads its left neighbours.
//
// The last vector of a tile's row may overlap the one before it: its inputs
// come from the ring, so a cell computed twice gets the same values twice.
// The operations and their order are those of mapRatesScalar and
// mapIntegrateScalar, and each intermediate is rounded where theirs is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/map_step.h"

namespace {

constexpr int kMapTile = 256;
// Room before and after a ring row: the neighbour across each end, and the
// rows' starts kept on 64-byte boundaries.
constexpr int kMapPad = 8;
constexpr int kMapRingRow = kMapPad + kMapTile + kMapPad;

// The first 64-byte boundary in `raw`, which has 7 doubles to spare.
inline double* alignedIn(double* raw) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  return raw + ((64u - at % 64u) % 64u) / sizeof(double);
}

// dst[j] = src[j] for j < n, any n: the adapter's row widening (whole
// blocks of 8) and then vector by vector.
template <class Isa>
void widenCells(const float* src, double* dst, int n) {
  int j = n & ~7;
  Isa::widenRow(src, dst, j);
  for (; j + Isa::kLanesD <= n; j += Isa::kLanesD) Isa::stored(dst + j, Isa::widen(Isa::loadNarrow(src + j)));
  for (; j < n; ++j) dst[j] = src[j];
}

// The integration of cells [begin, end) of the flat fields, from the rates
// in dU, dV: mapIntegrateScalar's arithmetic.
template <class Isa>
void integrateCells(const MapGrid& g, ptrdiff_t begin, ptrdiff_t end) {
  typedef typename Isa::VecD VecD;
  constexpr int L = Isa::kLanesD;
  const VecD three = Isa::set1d(3.0);
  const VecD bias = Isa::set1d(1e-30);
  ptrdiff_t i = begin;
  for (; i + L <= end; i += L) {
    const VecD u = Isa::widen(Isa::loadNarrow(g.U + i));
    const VecD v = Isa::widen(Isa::loadNarrow(g.V + i));
    const VecD ru = Isa::widen(Isa::loadNarrow(g.dU + i));
    const VecD rv = Isa::widen(Isa::loadNarrow(g.dV + i));
    Isa::storeNarrow(g.U + i, Isa::narrow(Isa::addd(u, Isa::addd(Isa::muld(three, ru), bias))));
    Isa::storeNarrow(g.V + i, Isa::narrow(Isa::addd(v, Isa::addd(Isa::muld(three, rv), bias))));
  }
  // The cells after the last whole vector, as the plain kernel does them.
  for (; i < end; ++i) {
    g.U[i] = static_cast<float>(g.U[i] + (3.0 * g.dU[i] + 1e-30));
    g.V[i] = static_cast<float>(g.V[i] + (3.0 * g.dV[i] + 1e-30));
  }
}

template <class Isa>
void mapStepBandLanes(const MapGrid& g, int rowBegin, int rowEnd) {
  typedef typename Isa::VecD VecD;
  typedef typename Isa::Narrow Narrow;
  constexpr int L = Isa::kLanesD;
  const int N = g.side;
  const VecD du = Isa::set1d(g.du);
  const VecD dv = Isa::set1d(g.dv);
  const VecD one = Isa::set1d(1.0);
  const VecD three = Isa::set1d(3.0);
  const VecD four = Isa::set1d(4.0);
  const VecD bias = Isa::set1d(1e-30);

  // Three ring rows of each field and the tile's F, each 64-byte aligned;
  // the halos of the column left of the tile, by row.
  double rawU[3][kMapRingRow + 8];
  double rawV[3][kMapRingRow + 8];
  double rawF[kMapRingRow + 8];
  float haloU[kMapSideMax];
  float haloV[kMapSideMax];
  double* ringU[3];
  double* ringV[3];
  for (int s = 0; s < 3; ++s) {
    ringU[s] = alignedIn(rawU[s]) + kMapPad;
    ringV[s] = alignedIn(rawV[s]) + kMapPad;
  }
  double* const Fd = alignedIn(rawF);

  const int tiles = (N + kMapTile - 1) / kMapTile;
  for (int t = 0; t < tiles; ++t) {
    const int x0 = static_cast<int>(static_cast<int64_t>(t) * N / tiles);
    const int width = static_cast<int>(static_cast<int64_t>(t + 1) * N / tiles) - x0;
    const int xEnd = x0 + width;
    widenCells<Isa>(g.feed + x0, Fd, width);

    // Row y of the tile into slot y % 3, still holding its old values: the
    // left neighbour from the halo (or the first cell itself at the grid's
    // edge), the right one from the row (or the last cell itself); then the
    // tile's last column into the halo, for the next tile.
    auto widenRow = [&](int y) {
      const float* const u = g.U + static_cast<ptrdiff_t>(y) * N;
      const float* const v = g.V + static_cast<ptrdiff_t>(y) * N;
      double* const wu = ringU[y % 3];
      double* const wv = ringV[y % 3];
      widenCells<Isa>(u + x0, wu, width);
      widenCells<Isa>(v + x0, wv, width);
      wu[-1] = x0 > 0 ? haloU[y] : u[0];
      wv[-1] = x0 > 0 ? haloV[y] : v[0];
      wu[width] = xEnd < N ? u[xEnd] : u[N - 1];
      wv[width] = xEnd < N ? v[xEnd] : v[N - 1];
      if (xEnd < N) {
        haloU[y] = u[xEnd - 1];
        haloV[y] = v[xEnd - 1];
      }
    };
    if (rowBegin > 0) widenRow(rowBegin - 1);
    widenRow(rowBegin);
    for (int y = rowBegin; y < rowEnd; ++y) {
      if (y + 1 < N) widenRow(y + 1);
      if (y + 2 < N) {
        // 16 floats: one 64-byte line.
        const float* const nextU = g.U + static_cast<ptrdiff_t>(y + 2) * N + x0;
        const float* const nextV = g.V + static_cast<ptrdiff_t>(y + 2) * N + x0;
        for (int c = 0; c < width; c += 16) {
          __builtin_prefetch(nextU + c);
          __builtin_prefetch(nextV + c);
        }
      }
      // Off the grid, the row itself.
      const int above = y > 0 ? (y - 1) % 3 : y % 3;
      const int below = y + 1 < N ? (y + 1) % 3 : y % 3;
      const double* const uA = ringU[above];
      const double* const uC = ringU[y % 3];
      const double* const uB = ringU[below];
      const double* const vA = ringV[above];
      const double* const vC = ringV[y % 3];
      const double* const vB = ringV[below];
      const VecD k = Isa::set1d(g.kill[y]);
      const ptrdiff_t row = static_cast<ptrdiff_t>(y) * N + x0;
      // The band's first and last rows are still read by the bands next to
      // it: their rates are kept for the second pass. The others are stepped.
      const bool keepRates = y == rowBegin || y == rowEnd - 1;

      for (int j = 0;; j += L) {
        if (j + L > width) j = width - L;  // the last vector, overlapping
        const VecD F = Isa::loadd(Fd + j);
        const VecD kPlusF = Isa::addd(k, F);
        const VecD uc = Isa::loadd(uC + j);
        const VecD vc = Isa::loadd(vC + j);
        const VecD uvv = Isa::muld(Isa::muld(uc, vc), vc);
        // The plain kernel keeps the reaction terms as floats.
        const VecD reactU = Isa::widen(Isa::narrow(Isa::subd(Isa::muld(F, Isa::subd(one, uc)), uvv)));
        const VecD reactV = Isa::widen(Isa::narrow(Isa::subd(uvv, Isa::muld(kPlusF, vc))));
        // Right, left, below, above.
        const VecD sumU = Isa::addd(
            Isa::addd(Isa::addd(Isa::loadd(uC + j + 1), Isa::loadd(uC + j - 1)), Isa::loadd(uB + j)),
            Isa::loadd(uA + j));
        const VecD sumV = Isa::addd(
            Isa::addd(Isa::addd(Isa::loadd(vC + j + 1), Isa::loadd(vC + j - 1)), Isa::loadd(vB + j)),
            Isa::loadd(vA + j));
        const Narrow rateU = Isa::narrow(Isa::addd(reactU, Isa::muld(du, Isa::subd(sumU, Isa::muld(four, uc)))));
        const Narrow rateV = Isa::narrow(Isa::addd(reactV, Isa::muld(dv, Isa::subd(sumV, Isa::muld(four, vc)))));
        if (keepRates) {
          Isa::storeNarrow(g.dU + row + j, rateU);
          Isa::storeNarrow(g.dV + row + j, rateV);
        } else {
          Isa::storeNarrow(g.U + row + j,
                           Isa::narrow(Isa::addd(uc, Isa::addd(Isa::muld(three, Isa::widen(rateU)), bias))));
          Isa::storeNarrow(g.V + row + j,
                           Isa::narrow(Isa::addd(vc, Isa::addd(Isa::muld(three, Isa::widen(rateV)), bias))));
        }
        if (j + L >= width) break;
      }
    }
  }
}

template <class Isa>
void mapFinishBandLanes(const MapGrid& g, int rowBegin, int rowEnd) {
  const ptrdiff_t N = g.side;
  integrateCells<Isa>(g, rowBegin * N, (rowBegin + 1) * N);
  if (rowEnd - 1 > rowBegin) integrateCells<Isa>(g, (rowEnd - 1) * N, rowEnd * N);
}

}  // namespace
