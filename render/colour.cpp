#include "render/colour.h"

#include "common/arith.h"
#include "common/grid.h"
#include "effect/effect.h"
#include "render/kernels.h"

uint32_t cellColour(float u, float v) {
  // The products are exact in double (a power of two); rounding them to float
  // matters only where u * 256 overflows to infinity.
  const int32_t a = truncToInt32(static_cast<float>(u * 256.0));
  const int32_t b = truncToInt32(static_cast<float>(v * 256.0));
  // Unsigned so that the shifts and the sum wrap mod 2^32 by definition.
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  const uint32_t quarterA = static_cast<uint32_t>(shiftRightArith(a, 2));
  return (ub << 8) - (ua << 16) + quarterA + 0x00FF0000u;
}

void mapColoursScalar(const float* U, const float* V, uint32_t* surface) {
  for (int i = 0; i < kGridCells; ++i) {
    surface[i] = blendPixel(surface[i], cellColour(U[i], V[i]));
  }
}

void mapColours() { renderKernels().mapColours(U, V, surfacePixels); }
