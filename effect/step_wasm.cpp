// The step with WebAssembly SIMD: two cells per vector of doubles, four cells
// at a time (two vectors) so that the stores are whole vectors of four
// floats. Built only into the page's SIMD module, with -msimd128.
#include "effect/step_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include <wasm_simd128.h>

#include "effect/step_rows.h"

namespace {

struct Wasm {
  struct Vec {
    v128_t lo;  // two doubles: the first two cells
    v128_t hi;  // the next two
  };
  // Each pair rounded to float, two floats in the low half; joined into one
  // vector of four only to be stored.
  struct Narrow {
    v128_t lo;
    v128_t hi;
  };
  static constexpr int kLanes = 4;

  static Vec load(const double* p) { return {wasm_v128_load(p), wasm_v128_load(p + 2)}; }
  static Vec set1(double x) { return {wasm_f64x2_splat(x), wasm_f64x2_splat(x)}; }
  static Vec add(Vec a, Vec b) { return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)}; }
  static Vec sub(Vec a, Vec b) { return {wasm_f64x2_sub(a.lo, b.lo), wasm_f64x2_sub(a.hi, b.hi)}; }
  static Vec mul(Vec a, Vec b) { return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)}; }
  static Narrow narrow(Vec x) { return {wasm_f32x4_demote_f64x2_zero(x.lo), wasm_f32x4_demote_f64x2_zero(x.hi)}; }
  static Vec widen(Narrow x) { return {wasm_f64x2_promote_low_f32x4(x.lo), wasm_f64x2_promote_low_f32x4(x.hi)}; }
  static void store(float* p, Narrow x) { wasm_v128_store(p, wasm_i32x4_shuffle(x.lo, x.hi, 0, 1, 4, 5)); }

  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const v128_t x = wasm_v128_load(src + j);
      wasm_v128_store(dst + j, wasm_f64x2_promote_low_f32x4(x));
      wasm_v128_store(dst + j + 2, wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(x, x, 1, 0)));
    }
  }
};

}  // namespace

void reactionStepWasm(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Wasm>(U, V, dU, dV, params);
}

#endif
