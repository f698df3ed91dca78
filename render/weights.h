// Bilinear weights for 16 x 16 positions inside a cell, and the 16.16
// fixed-point sampling rule that the glow uses with them.
#pragma once

#include <cstdint>

// Sample positions and blend weights are 16.16 fixed point: kFixedOne is one
// cell, or a weight of one, and X >> kFixedShift the whole cell.
constexpr int kFixedShift = 16;
constexpr int32_t kFixedOne = int32_t{1} << kFixedShift;  // 65536
// The weights are chosen by the sixteenth of a cell, the top four fraction
// bits: (X >> kSixteenthShift) & 15.
constexpr int kSixteenthBits = 4;
constexpr int kSixteenthShift = kFixedShift - kSixteenthBits;
// Every entry's four weights sum to 1 << kWeightShift (256).
constexpr int kWeightShift = 2 * kSixteenthBits;

struct BilinearWeights {
  int32_t w0;  // top-left
  int32_t w1;  // top-right
  int32_t w2;  // bottom-left
  int32_t w3;  // bottom-right
};

// Indexed by fy * 16 + fx, the position inside the cell in sixteenths.
// Every entry sums to 256 (an 8-bit fraction).
typedef BilinearWeights WeightTable[256];

extern WeightTable weightTable;

void buildWeightTable();

// Reads plane (65536 values, flat-index order) at the 16.16 position (X, Y)
// in cells. Only the top four fraction bits count. The caller keeps the
// bottom-right neighbour, index (Y >> 16) * 256 + (X >> 16) + 257, inside the
// plane; there is no wrap and no bounds check.
int32_t sampleBilinear(const int32_t* plane, uint32_t X, uint32_t Y);
