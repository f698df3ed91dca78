// Colour mapping and blend with AVX-512, sixteen cells per vector. Built with
// its own flags; it must call no inline function that other files also
// define, or the linker could hand them this file's AVX-512 copy.
#include "render/colour_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "common/grid.h"

void mapColoursAvx512(const float* U, const float* V, uint32_t* surface) {
  // u * 256 in single precision equals the double product rounded to single:
  // scaling by a power of two is exact in both unless it overflows, and then
  // both give infinity. The truncating conversion gives 0x80000000 for NaN,
  // infinities and out-of-range values, as the plain kernel defines.
  const __m512 scale = _mm512_set1_ps(256.0f);
  const __m512i red = _mm512_set1_epi32(0x00FF0000);
  const __m512i halfMask = _mm512_set1_epi32(0x7F7F7F7F);
  for (int i = 0; i < kGridCells; i += 16) {
    const __m512i a = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_loadu_ps(U + i), scale));
    const __m512i b = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_loadu_ps(V + i), scale));
    // (b << 8) - (a << 16) + (a >> 2) + 0x00FF0000, wrapping.
    const __m512i c = _mm512_add_epi32(
        _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(b, 8), _mm512_slli_epi32(a, 16)),
                         _mm512_srai_epi32(a, 2)),
        red);
    const __m512i p = _mm512_loadu_si512(surface + i);
    const __m512i avg = _mm512_add_epi32(
        _mm512_and_si512(p, c), _mm512_and_si512(_mm512_srli_epi32(_mm512_xor_si512(p, c), 1), halfMask));
    _mm512_storeu_si512(surface + i, avg);
  }
}

#endif
