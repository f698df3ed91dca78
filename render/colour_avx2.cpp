// Colour mapping and blend with AVX2, eight cells per vector. Built with its
// own flags; it must call no inline function that other files also define, or
// the linker could hand them this file's AVX2 copy.
#include "render/colour_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "common/grid.h"

void mapColoursAvx2(const float* U, const float* V, uint32_t* surface) {
  // u * 256 in single precision equals the double product rounded to single:
  // scaling by a power of two is exact in both unless it overflows, and then
  // both give infinity. The truncating conversion gives 0x80000000 for NaN,
  // infinities and out-of-range values, as the plain kernel defines.
  const __m256 scale = _mm256_set1_ps(256.0f);
  const __m256i red = _mm256_set1_epi32(0x00FF0000);
  const __m256i halfMask = _mm256_set1_epi32(0x7F7F7F7F);
  for (int i = 0; i < kGridCells; i += 8) {
    const __m256i a = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(U + i), scale));
    const __m256i b = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(V + i), scale));
    // (b << 8) - (a << 16) + (a >> 2) + 0x00FF0000, wrapping.
    const __m256i c = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(b, 8), _mm256_slli_epi32(a, 16)),
                         _mm256_srai_epi32(a, 2)),
        red);
    const __m256i* const at = reinterpret_cast<const __m256i*>(surface + i);
    const __m256i p = _mm256_loadu_si256(at);
    const __m256i avg = _mm256_add_epi32(
        _mm256_and_si256(p, c), _mm256_and_si256(_mm256_srli_epi32(_mm256_xor_si256(p, c), 1), halfMask));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(surface + i), avg);
  }
}

#endif
