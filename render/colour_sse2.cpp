// Colour mapping and blend with SSE2, four cells per vector. SSE2 is the
// baseline of every x86 build, the 32-bit Windows one included.
#include "render/colour_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include <emmintrin.h>

#include "common/grid.h"

void mapColoursSse2(const float* U, const float* V, uint32_t* surface) {
  // u * 256 in single precision equals the double product rounded to single:
  // scaling by a power of two is exact in both unless it overflows, and then
  // both give infinity. The truncating conversion gives 0x80000000 for NaN,
  // infinities and out-of-range values, as the plain kernel defines.
  const __m128 scale = _mm_set1_ps(256.0f);
  const __m128i red = _mm_set1_epi32(0x00FF0000);
  const __m128i halfMask = _mm_set1_epi32(0x7F7F7F7F);
  for (int i = 0; i < kGridCells; i += 4) {
    const __m128i a = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(U + i), scale));
    const __m128i b = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(V + i), scale));
    // (b << 8) - (a << 16) + (a >> 2) + 0x00FF0000, wrapping.
    const __m128i c = _mm_add_epi32(
        _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(b, 8), _mm_slli_epi32(a, 16)), _mm_srai_epi32(a, 2)), red);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(surface + i));
    const __m128i avg =
        _mm_add_epi32(_mm_and_si128(p, c), _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(p, c), 1), halfMask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(surface + i), avg);
  }
}

#endif
