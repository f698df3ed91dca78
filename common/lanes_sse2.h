// The SSE2 instructions every kernel template (render/colour_lanes.h,
// render/glow_lanes.h, effect/step_rows.h, ...) is written
// with: four 32-bit lanes, or two doubles. Included only by the SSE2 kernel
// files; everything here has internal linkage, so that no other file can be
// handed this file's copy of a function.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

struct Sse2 {
  typedef __m128i Vec;
  typedef __m128 VecF;
  static constexpr int kLanes = 4;

  static Vec load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(int32_t* p, Vec x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static void store(uint32_t* p, Vec x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static Vec set1(int32_t x) { return _mm_set1_epi32(x); }
  static Vec add(Vec a, Vec b) { return _mm_add_epi32(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
  // The low 32 bits of each lane's product, as the 32-bit multiply SSE2 lacks.
  static Vec mullo(Vec a, Vec b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec xor_(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  // Signed, by a compare: SSE2 has no 32-bit minimum.
  static Vec min(Vec a, Vec b) {
    const __m128i over = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(over, b), _mm_andnot_si128(over, a));
  }
  template <int n>
  static Vec shl(Vec a) { return _mm_slli_epi32(a, n); }
  template <int n>
  static Vec shr(Vec a) { return _mm_srli_epi32(a, n); }
  template <int n>
  static Vec sar(Vec a) { return _mm_srai_epi32(a, n); }

  static VecF loadf(const float* p) { return _mm_loadu_ps(p); }
  static VecF set1f(float x) { return _mm_set1_ps(x); }
  static VecF mulf(VecF a, VecF b) { return _mm_mul_ps(a, b); }
  // Truncation toward zero, 0x80000000 for NaN, infinities and values out of
  // range: what truncToInt32 defines.
  static Vec truncate(VecF x) { return _mm_cvttps_epi32(x); }

  // Doubles, for the step: two cells per vector, and the same cells rounded
  // to float (two floats in the low half).
  typedef __m128d VecD;
  typedef __m128 Narrow;
  static constexpr int kLanesD = 2;
  static VecD loadd(const double* p) { return _mm_loadu_pd(p); }
  static void stored(double* p, VecD x) { _mm_storeu_pd(p, x); }
  static VecD set1d(double x) { return _mm_set1_pd(x); }
  static VecD addd(VecD a, VecD b) { return _mm_add_pd(a, b); }
  static VecD subd(VecD a, VecD b) { return _mm_sub_pd(a, b); }
  static VecD muld(VecD a, VecD b) { return _mm_mul_pd(a, b); }
  static Narrow narrow(VecD x) { return _mm_cvtpd_ps(x); }
  static VecD widen(Narrow x) { return _mm_cvtps_pd(x); }
  // Two floats are moved as one 64-bit word with the integer forms, which
  // take the may-alias vector type; the double forms would reach float
  // memory through a double*.
  static Narrow loadNarrow(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static void storeNarrow(float* p, Narrow x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(x)); }
  // dst[j] = src[j] for j < n, n a multiple of 4.
  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const __m128 x = _mm_loadu_ps(src + j);
      _mm_storeu_pd(dst + j, _mm_cvtps_pd(x));
      _mm_storeu_pd(dst + j + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    }
  }

  // SSE2 has no lane permute by index: a block's cells are gathered one by
  // one, each lane from at[index[j]] and its right neighbour.
  static int32_t laneIndex(int32_t rel) { return rel; }
  static constexpr int kReach = kLanes + 1;
  static void neighbours(const int32_t* at, const int32_t* index, Vec& p0, Vec& p1) {
    p0 = _mm_set_epi32(at[index[3]], at[index[2]], at[index[1]], at[index[0]]);
    p1 = _mm_set_epi32(at[index[3] + 1], at[index[2] + 1], at[index[1] + 1], at[index[0] + 1]);
  }
};

}  // namespace
