// The AVX-512 instructions every kernel template (render/colour_lanes.h,
// render/glow_lanes.h, effect/step_rows.h, ...) is written
// with: sixteen 32-bit lanes, or eight doubles. Included only by the AVX-512
// kernel files, built with their own flags; everything here has internal
// linkage, so that no other file can be handed this file's AVX-512 copy of a
// function.
#pragma once

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
// (clang knows no -Wmaybe-uninitialized.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx512 {
  typedef __m512i Vec;
  typedef __m512 VecF;
  static constexpr int kLanes = 16;

  static Vec load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static Vec load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void store(int32_t* p, Vec x) { _mm512_storeu_si512(p, x); }
  static void store(uint32_t* p, Vec x) { _mm512_storeu_si512(p, x); }
  static Vec set1(int32_t x) { return _mm512_set1_epi32(x); }
  static Vec add(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
  static Vec mullo(Vec a, Vec b) { return _mm512_mullo_epi32(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm512_and_si512(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static Vec xor_(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
  static Vec min(Vec a, Vec b) { return _mm512_min_epi32(a, b); }
  template <int n>
  static Vec shl(Vec a) { return _mm512_slli_epi32(a, n); }
  template <int n>
  static Vec shr(Vec a) { return _mm512_srli_epi32(a, n); }
  template <int n>
  static Vec sar(Vec a) { return _mm512_srai_epi32(a, n); }

  static VecF loadf(const float* p) { return _mm512_loadu_ps(p); }
  static VecF set1f(float x) { return _mm512_set1_ps(x); }
  static VecF mulf(VecF a, VecF b) { return _mm512_mul_ps(a, b); }
  // Truncation toward zero, 0x80000000 for NaN, infinities and values out of
  // range: what truncToInt32 defines.
  static Vec truncate(VecF x) { return _mm512_cvttps_epi32(x); }

  // Doubles, for the step: eight cells per vector, and the same cells
  // rounded to float.
  typedef __m512d VecD;
  typedef __m256 Narrow;
  static constexpr int kLanesD = 8;
  static VecD loadd(const double* p) { return _mm512_loadu_pd(p); }
  static void stored(double* p, VecD x) { _mm512_storeu_pd(p, x); }
  static VecD set1d(double x) { return _mm512_set1_pd(x); }
  static VecD addd(VecD a, VecD b) { return _mm512_add_pd(a, b); }
  static VecD subd(VecD a, VecD b) { return _mm512_sub_pd(a, b); }
  static VecD muld(VecD a, VecD b) { return _mm512_mul_pd(a, b); }
  static Narrow narrow(VecD x) { return _mm512_cvtpd_ps(x); }
  static VecD widen(Narrow x) { return _mm512_cvtps_pd(x); }
  static Narrow loadNarrow(const float* p) { return _mm256_loadu_ps(p); }
  static void storeNarrow(float* p, Narrow x) { _mm256_storeu_ps(p, x); }
  // dst[j] = src[j] for j < n, n a multiple of 8.
  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 8) _mm512_storeu_pd(dst + j, _mm512_cvtps_pd(_mm256_loadu_ps(src + j)));
  }

  // A block is read as the sixteen cells from its first and the sixteen
  // after them: a two-register permute picks a cell and its right neighbour
  // from the 32.
  static int32_t laneIndex(int32_t rel) { return rel; }
  static constexpr int kReach = 2 * kLanes;
  static void neighbours(const int32_t* at, const int32_t* index, Vec& p0, Vec& p1) {
    const Vec idx = load(index);
    const Vec first = load(at);
    const Vec second = load(at + kLanes);
    p0 = _mm512_permutex2var_epi32(first, idx, second);
    p1 = _mm512_permutex2var_epi32(first, _mm512_add_epi32(idx, _mm512_set1_epi32(1)), second);
  }
};

}  // namespace
