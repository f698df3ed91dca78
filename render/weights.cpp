#include "render/weights.h"

#include "common/arith.h"

WeightTable weightTable;

void buildWeightTable() {
  for (int32_t fy = 0; fy < 16; ++fy) {
    for (int32_t fx = 0; fx < 16; ++fx) {
      BilinearWeights& w = weightTable[fy * 16 + fx];
      w.w0 = (16 - fy) * (16 - fx);
      w.w1 = (16 - fy) * fx;
      w.w2 = fy * (16 - fx);
      w.w3 = fy * fx;
    }
  }
}

int32_t sampleBilinear(const int32_t* plane, uint32_t X, uint32_t Y) {
  const uint32_t ix = X >> kFixedShift;              // 16.16 -> whole cells
  const uint32_t fx = (X >> kSixteenthShift) & 15u;  // top four fraction bits: 0.4
  const uint32_t iy = Y >> kFixedShift;
  const uint32_t fy = (Y >> kSixteenthShift) & 15u;
  const uint32_t k = iy * 256u + ix;
  const BilinearWeights& w = weightTable[fy * 16u + fx];
  // The weighted sum is value x 8-bit weight (x.8); wrap in unsigned so that
  // out-of-range plane values cannot overflow a signed int, then drop the 8
  // fraction bits with a sign-preserving shift.
  const uint32_t sum = static_cast<uint32_t>(plane[k]) * static_cast<uint32_t>(w.w0) +
                       static_cast<uint32_t>(plane[k + 1]) * static_cast<uint32_t>(w.w1) +
                       static_cast<uint32_t>(plane[k + 256]) * static_cast<uint32_t>(w.w2) +
                       static_cast<uint32_t>(plane[k + 257]) * static_cast<uint32_t>(w.w3);
  return shiftRightArith(asSigned(sum), kWeightShift);
}
