// The map of the (F, k) plane: the toy's reaction-diffusion step on a square
// grid of N x N cells in which every cell has its own F and k, F changing
// along the x axis and k along the y axis, so that one picture shows what
// every reaction of a range does under one du and dv.
//
// Each cell's step is the toy's, operation for operation: the reaction terms
// rounded to float, the four neighbours summed right, left, below, above and
// 4u subtracted, time step 3, the bias 1e-30 added to every cell of both
// fields, double intermediates and float stores. Only the neighbours differ:
//
//   Edges: zero flux. A neighbour off the grid is the cell itself, so no
//   material crosses the border (the Laplacian at an edge cell leaves out
//   that side). Opposite edges of a map hold very different reactions and
//   must not meet, so nothing wraps, neither rows nor columns.
//
//   Orientation: the flat index is i = y * N + x, row 0 at the top of the
//   picture. Column x has F = feed[x], growing to the right (column 0 holds
//   the smallest F). Row y has k = kill[y], growing upward: row 0, at the
//   top, holds the largest k and row N - 1 the smallest. The picture is the
//   published maps (k to the right, F upward) mirrored in their diagonal:
//   both axes grow away from the bottom-left corner, which holds (F0, K0).
//
// The effect allocates nothing: the caller owns every buffer of the record.
//
// Threads. A step is two passes over bands of rows [rowBegin, rowEnd) that
// together cover the grid once (each pass on every band, in any order, on
// any thread):
//   1. mapStepBand: the rates of every row of the band, from the old U and
//      V of the band and of the rows just above and below it; the rows
//      inside the band are stepped at once. The band's first and last rows,
//      which the bands next to it still read, keep their old values, and
//      their rates go into dU and dV.
//   2. mapFinishBand: steps the band's first and last rows from those rates.
// Between the passes a barrier: every band's first pass ends before any
// band's second pass begins, and every second pass ends before the next
// step's first passes. Each cell is computed alone from the same old values
// whatever the bands, so the result is the same bytes for any number of
// threads and any split of the rows; and every instruction-set level
// (effect/kernels.h) gives the same bytes as the plain kernels. A cell is
// read and written about once per step (the rates of the rows stepped in the
// first pass are not stored), so a large map costs per cell what the toy's
// grid does. dU and dV are the passes' scratch: after the first pass they
// hold the rates of each band's first and last rows; what the other cells of
// dU and dV hold is not defined. The first pass takes about 80 KB of stack.
#pragma once

#include <cstdint>

constexpr int kMapSideMin = 64;
constexpr int kMapSideMax = 8192;

struct MapGrid {
  int side;  // N: kMapSideMin .. kMapSideMax
  // N * N cells each, flat index y * N + x.
  float* U;
  float* V;
  float* dU;  // the rates: the passes' scratch (see Threads)
  float* dV;
  const float* feed;  // N: F of column x (mapAxes)
  const float* kill;  // N: k of row y (mapAxes)
  float du;           // diffusion of U, the same for every cell
  float dv;           // diffusion of V
};

// Usable by the passes: side in range, no null pointer. The passes and
// mapSeed, mapPicture do nothing with a grid that is not.
bool mapGridValid(const MapGrid& grid);

// Fills feed[0 .. side) and kill[0 .. side) for the range F0..F1, K0..K1 with
// the values at the cells' centres, each computed in double exactly as
//   feed[x] = F0 + (x + 0.5) * (F1 - F0) / side
//   kill[y] = K0 + (side - 1 - y + 0.5) * (K1 - K0) / side
// (left to right: the product, then the quotient, then the sum) and rounded
// to float once. kill is the same centres in the other order: row 0 holds
// the largest k.
void mapAxes(float* feed, float* kill, int side, double F0, double F1, double K0, double K1);

// The toy's noise, cell by cell in index order: U = 0.5, V = 0.25 x one draw
// of the generator (rngUniform01, common/rng.h), which the caller seeds.
void mapSeed(const MapGrid& grid);

// The two passes of a step on rows [rowBegin, rowEnd), clamped to the grid,
// at the active level (effect/kernels.h): see Threads above.
void mapStepBand(const MapGrid& grid, int rowBegin, int rowEnd);
void mapFinishBand(const MapGrid& grid, int rowBegin, int rowEnd);
// One whole step on the calling thread: both passes over every row.
void mapStep(const MapGrid& grid);

// Each cell's colour, as the toy's colour map gives it before blending
// (cellColour, render/colour.h), into pixels[0 .. N * N), in index order. No
// blend with a previous picture, no glow.
void mapPicture(const MapGrid& grid, uint32_t* pixels);

// The plain reference kernels. mapRatesScalar is the step's rate pass on rows
// [rowBegin, rowEnd): reads U and V of those rows and the rows next to them,
// writes dU and dV of those rows. mapIntegrateScalar is its integration pass:
// U = U + (3 dU + 1e-30), V likewise, stored as floats. The two passes of a
// step, as every level's kernels must give them bit for bit, are
// mapStepBandScalar (the rate pass on the band, then the integration of the
// rows inside it) and mapFinishBandScalar (the integration of its first and
// last rows). They take the band as given, within the grid.
void mapRatesScalar(const MapGrid& grid, int rowBegin, int rowEnd);
void mapIntegrateScalar(const MapGrid& grid, int rowBegin, int rowEnd);
void mapStepBandScalar(const MapGrid& grid, int rowBegin, int rowEnd);
void mapFinishBandScalar(const MapGrid& grid, int rowBegin, int rowEnd);
