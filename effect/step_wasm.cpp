// The step with WebAssembly SIMD: two cells per vector of doubles, four cells
// per loop so that the stores are whole vectors of four floats. Built only
// into the page's SIMD module, with -msimd128.
#include "effect/step_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include <wasm_simd128.h>

#include "effect/step_rows.h"

namespace {

inline v128_t load(const double* p) { return wasm_v128_load(p); }
// Rounded to float and back, as the plain kernel's float temporaries are.
inline v128_t narrowWiden(v128_t x) { return wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(x)); }
// The floats of two demoted pairs as one vector of four.
inline v128_t joinPairs(v128_t low, v128_t high) { return wasm_i32x4_shuffle(low, high, 0, 1, 4, 5); }

struct Rates {
  v128_t rateU;  // two floats in the low half
  v128_t rateV;
  v128_t newU;
  v128_t newV;
};

// Two cells from j. The operations and their order are those of the plain
// kernel: the rate pass, then the integration of the same cells from their
// old values.
inline Rates twoCells(const double* const u[3], const double* const v[3], int j, const StepConstants& c) {
  const v128_t du = wasm_f64x2_splat(c.du);
  const v128_t dv = wasm_f64x2_splat(c.dv);
  const v128_t F = wasm_f64x2_splat(c.F);
  const v128_t kPlusF = wasm_f64x2_splat(c.kPlusF);
  const v128_t one = wasm_f64x2_splat(1.0);
  const v128_t three = wasm_f64x2_splat(3.0);
  const v128_t four = wasm_f64x2_splat(4.0);
  const v128_t bias = wasm_f64x2_splat(1e-30);
  const v128_t uc = load(u[1] + j);
  const v128_t vc = load(v[1] + j);
  const v128_t uvv = wasm_f64x2_mul(wasm_f64x2_mul(uc, vc), vc);
  const v128_t reactU = narrowWiden(wasm_f64x2_sub(wasm_f64x2_mul(F, wasm_f64x2_sub(one, uc)), uvv));
  const v128_t reactV = narrowWiden(wasm_f64x2_sub(uvv, wasm_f64x2_mul(kPlusF, vc)));
  // Right, left, below, above.
  const v128_t sumU = wasm_f64x2_add(
      wasm_f64x2_add(wasm_f64x2_add(load(u[1] + j + 1), load(u[1] + j - 1)), load(u[2] + j)), load(u[0] + j));
  const v128_t sumV = wasm_f64x2_add(
      wasm_f64x2_add(wasm_f64x2_add(load(v[1] + j + 1), load(v[1] + j - 1)), load(v[2] + j)), load(v[0] + j));
  Rates r;
  r.rateU = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_add(reactU, wasm_f64x2_mul(du, wasm_f64x2_sub(sumU, wasm_f64x2_mul(four, uc)))));
  r.rateV = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_add(reactV, wasm_f64x2_mul(dv, wasm_f64x2_sub(sumV, wasm_f64x2_mul(four, vc)))));
  r.newU = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_add(uc, wasm_f64x2_add(wasm_f64x2_mul(three, wasm_f64x2_promote_low_f32x4(r.rateU)), bias)));
  r.newV = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_add(vc, wasm_f64x2_add(wasm_f64x2_mul(three, wasm_f64x2_promote_low_f32x4(r.rateV)), bias)));
  return r;
}

struct WasmKernel {
  static void widen(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const v128_t x = wasm_v128_load(src + j);
      wasm_v128_store(dst + j, wasm_f64x2_promote_low_f32x4(x));
      wasm_v128_store(dst + j + 2, wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(x, x, 1, 0)));
    }
  }

  static void stepRow(const double* const u[3], const double* const v[3], float* dU, float* dV, float* U, float* V,
                      int n, const StepConstants& c) {
    for (int j = 0; j < n; j += 4) {
      const Rates a = twoCells(u, v, j, c);
      const Rates b = twoCells(u, v, j + 2, c);
      wasm_v128_store(dU + j, joinPairs(a.rateU, b.rateU));
      wasm_v128_store(dV + j, joinPairs(a.rateV, b.rateV));
      wasm_v128_store(U + j, joinPairs(a.newU, b.newU));
      wasm_v128_store(V + j, joinPairs(a.newV, b.newV));
    }
  }
};

}  // namespace

void reactionStepWasm(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double k = params.kill;
  const double F = params.feed;
  const StepConstants c = {params.du, params.dv, F, k + F};
  stepRowsFused<WasmKernel>(U, V, dU, dV, c);
}

#endif
