// Grid geometry and the plain records every subsystem shares.
#pragma once

#include <cstdint>

// 256 x 256 cells addressed by the flat index i = y * 256 + x, row 0 at the top.
constexpr int kGridSide = 256;
constexpr int kGridCells = kGridSide * kGridSide;  // 65536
// Neighbour offsets are reduced with this mask, which makes the grid a torus
// vertically and one long ring of 65536 cells horizontally.
constexpr uint32_t kCellMask = kGridCells - 1;

// One concentration (or rate) per cell, in flat-index order.
typedef float Field[kGridCells];

struct ReactionParams {
  float du;    // diffusion of U
  float dv;    // diffusion of V
  float feed;  // F
  float kill;  // k
};

// Surface pixels: one word per cell, bits 0-7 blue, 8-15 green, 16-23 red,
// 24-31 carried along but never shown.
constexpr int kSurfaceBytes = kGridCells * 4;  // 262144
