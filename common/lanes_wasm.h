// The WebAssembly SIMD instructions every kernel template
// (render/colour_lanes.h, render/glow_lanes.h, effect/step_rows.h,
// ...) is written with: four 32-bit lanes, or four doubles in
// two vectors. Included only by the wasm kernel files, which only the page's
// SIMD module builds (with -msimd128); everything here has internal linkage.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

namespace {

struct Wasm {
  typedef v128_t Vec;
  typedef v128_t VecF;
  static constexpr int kLanes = 4;

  static Vec load(const int32_t* p) { return wasm_v128_load(p); }
  static Vec load(const uint32_t* p) { return wasm_v128_load(p); }
  static void store(int32_t* p, Vec x) { wasm_v128_store(p, x); }
  static void store(uint32_t* p, Vec x) { wasm_v128_store(p, x); }
  static Vec set1(int32_t x) { return wasm_i32x4_splat(x); }
  static Vec add(Vec a, Vec b) { return wasm_i32x4_add(a, b); }
  static Vec sub(Vec a, Vec b) { return wasm_i32x4_sub(a, b); }
  static Vec mullo(Vec a, Vec b) { return wasm_i32x4_mul(a, b); }
  static Vec and_(Vec a, Vec b) { return wasm_v128_and(a, b); }
  static Vec or_(Vec a, Vec b) { return wasm_v128_or(a, b); }
  static Vec xor_(Vec a, Vec b) { return wasm_v128_xor(a, b); }
  static Vec min(Vec a, Vec b) { return wasm_i32x4_min(a, b); }
  template <int n>
  static Vec shl(Vec a) { return wasm_i32x4_shl(a, n); }
  template <int n>
  static Vec shr(Vec a) { return wasm_u32x4_shr(a, n); }
  template <int n>
  static Vec sar(Vec a) { return wasm_i32x4_shr(a, n); }

  static VecF loadf(const float* p) { return wasm_v128_load(p); }
  static VecF set1f(float x) { return wasm_f32x4_splat(x); }
  static VecF mulf(VecF a, VecF b) { return wasm_f32x4_mul(a, b); }
  // truncToInt32 on four lanes. WebAssembly's truncation saturates (NaN gives
  // 0, large values INT32_MAX), where the plain kernel gives INT32_MIN for
  // every value without an int32 truncation: those lanes are replaced.
  static Vec truncate(VecF x) {
    const v128_t inRange = wasm_v128_and(wasm_f32x4_ge(x, wasm_f32x4_splat(-2147483648.0f)),
                                         wasm_f32x4_lt(x, wasm_f32x4_splat(2147483648.0f)));
    return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(x), wasm_i32x4_splat(INT32_MIN), inRange);
  }

  // Doubles, for the step: two per vector, four cells at a time (two
  // vectors) so that the stores are whole vectors of four floats.
  struct VecD {
    v128_t lo;  // two doubles: the first two cells
    v128_t hi;  // the next two
  };
  // Each pair rounded to float, two floats in the low half; joined into one
  // vector of four only to be stored.
  struct Narrow {
    v128_t lo;
    v128_t hi;
  };
  static constexpr int kLanesD = 4;
  static VecD loadd(const double* p) { return {wasm_v128_load(p), wasm_v128_load(p + 2)}; }
  static void stored(double* p, VecD x) {
    wasm_v128_store(p, x.lo);
    wasm_v128_store(p + 2, x.hi);
  }
  static VecD set1d(double x) { return {wasm_f64x2_splat(x), wasm_f64x2_splat(x)}; }
  static VecD addd(VecD a, VecD b) { return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)}; }
  static VecD subd(VecD a, VecD b) { return {wasm_f64x2_sub(a.lo, b.lo), wasm_f64x2_sub(a.hi, b.hi)}; }
  static VecD muld(VecD a, VecD b) { return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)}; }
  static Narrow narrow(VecD x) { return {wasm_f32x4_demote_f64x2_zero(x.lo), wasm_f32x4_demote_f64x2_zero(x.hi)}; }
  static VecD widen(Narrow x) { return {wasm_f64x2_promote_low_f32x4(x.lo), wasm_f64x2_promote_low_f32x4(x.hi)}; }
  static Narrow loadNarrow(const float* p) { return {wasm_v128_load64_zero(p), wasm_v128_load64_zero(p + 2)}; }
  static void storeNarrow(float* p, Narrow x) { wasm_v128_store(p, wasm_i32x4_shuffle(x.lo, x.hi, 0, 1, 4, 5)); }
  // dst[j] = src[j] for j < n, n a multiple of 4.
  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const v128_t x = wasm_v128_load(src + j);
      wasm_v128_store(dst + j, wasm_f64x2_promote_low_f32x4(x));
      wasm_v128_store(dst + j + 2, wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(x, x, 1, 0)));
    }
  }

  // A block is read as four cells from its first and four from one further
  // on; a byte swizzle of each gives a cell and its right neighbour. The
  // index of lane j is the swizzle's four bytes for it: the bytes of word rel.
  static int32_t laneIndex(int32_t rel) {
    const uint32_t b = 4u * static_cast<uint32_t>(rel);
    return static_cast<int32_t>(b | ((b + 1) << 8) | ((b + 2) << 16) | ((b + 3) << 24));
  }
  static constexpr int kReach = 1 + kLanes;
  static void neighbours(const int32_t* at, const int32_t* index, Vec& p0, Vec& p1) {
    const v128_t idx = load(index);
    p0 = wasm_i8x16_swizzle(load(at), idx);
    p1 = wasm_i8x16_swizzle(load(at + 1), idx);
  }
};

}  // namespace
