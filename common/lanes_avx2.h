// The AVX2 instructions every kernel template (render/colour_lanes.h,
// render/glow_lanes.h, effect/step_rows.h, ...) is written
// with: eight 32-bit lanes, or four doubles. Included only by the AVX2 kernel
// files, built with their own flags; everything here has internal linkage,
// so that no other file can be handed this file's AVX2 copy of a function.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx2 {
  typedef __m256i Vec;
  typedef __m256 VecF;
  static constexpr int kLanes = 8;

  static Vec load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(int32_t* p, Vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static void store(uint32_t* p, Vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static Vec set1(int32_t x) { return _mm256_set1_epi32(x); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
  static Vec mullo(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
  template <int n>
  static Vec shl(Vec a) { return _mm256_slli_epi32(a, n); }
  template <int n>
  static Vec shr(Vec a) { return _mm256_srli_epi32(a, n); }
  template <int n>
  static Vec sar(Vec a) { return _mm256_srai_epi32(a, n); }

  static VecF loadf(const float* p) { return _mm256_loadu_ps(p); }
  static VecF set1f(float x) { return _mm256_set1_ps(x); }
  static VecF mulf(VecF a, VecF b) { return _mm256_mul_ps(a, b); }
  // Truncation toward zero, 0x80000000 for NaN, infinities and values out of
  // range: what truncToInt32 defines.
  static Vec truncate(VecF x) { return _mm256_cvttps_epi32(x); }

  // Doubles, for the step: four cells per vector, and the same cells rounded
  // to float.
  typedef __m256d VecD;
  typedef __m128 Narrow;
  static constexpr int kLanesD = 4;
  static VecD loadd(const double* p) { return _mm256_loadu_pd(p); }
  static void stored(double* p, VecD x) { _mm256_storeu_pd(p, x); }
  static VecD set1d(double x) { return _mm256_set1_pd(x); }
  static VecD addd(VecD a, VecD b) { return _mm256_add_pd(a, b); }
  static VecD subd(VecD a, VecD b) { return _mm256_sub_pd(a, b); }
  static VecD muld(VecD a, VecD b) { return _mm256_mul_pd(a, b); }
  static Narrow narrow(VecD x) { return _mm256_cvtpd_ps(x); }
  static VecD widen(Narrow x) { return _mm256_cvtps_pd(x); }
  static Narrow loadNarrow(const float* p) { return _mm_loadu_ps(p); }
  static void storeNarrow(float* p, Narrow x) { _mm_storeu_ps(p, x); }
  // dst[j] = src[j] for j < n, n a multiple of 4.
  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) _mm256_storeu_pd(dst + j, _mm256_cvtps_pd(_mm_loadu_ps(src + j)));
  }

  // A block is read as eight cells from its first and eight from one further
  // on: a lane permute of each gives a cell and its right neighbour.
  static int32_t laneIndex(int32_t rel) { return rel; }
  static constexpr int kReach = 1 + kLanes;
  static void neighbours(const int32_t* at, const int32_t* index, Vec& p0, Vec& p1) {
    const Vec idx = load(index);
    p0 = _mm256_permutevar8x32_epi32(load(at), idx);
    p1 = _mm256_permutevar8x32_epi32(load(at + 1), idx);
  }
};

}  // namespace
