// Colour mapping and blend with WebAssembly SIMD, four cells per vector. Built
// only into the page's SIMD module, with -msimd128.
#include "render/colour_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include <wasm_simd128.h>

#include "common/grid.h"

namespace {

// truncToInt32 on four lanes. WebAssembly's truncation saturates (NaN gives
// 0, large values INT32_MAX), where the plain kernel gives INT32_MIN for
// every value without an int32 truncation: those lanes are replaced.
inline v128_t truncLanes(v128_t x) {
  const v128_t inRange = wasm_v128_and(wasm_f32x4_ge(x, wasm_f32x4_splat(-2147483648.0f)),
                                       wasm_f32x4_lt(x, wasm_f32x4_splat(2147483648.0f)));
  return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(x), wasm_i32x4_splat(INT32_MIN), inRange);
}

}  // namespace

void mapColoursWasm(const float* U, const float* V, uint32_t* surface) {
  // u * 256 in single precision equals the double product rounded to single:
  // scaling by a power of two is exact in both unless it overflows, and then
  // both give infinity.
  const v128_t scale = wasm_f32x4_splat(256.0f);
  const v128_t red = wasm_i32x4_splat(0x00FF0000);
  const v128_t halfMask = wasm_i32x4_splat(0x7F7F7F7F);
  for (int i = 0; i < kGridCells; i += 4) {
    const v128_t a = truncLanes(wasm_f32x4_mul(wasm_v128_load(U + i), scale));
    const v128_t b = truncLanes(wasm_f32x4_mul(wasm_v128_load(V + i), scale));
    // (b << 8) - (a << 16) + (a >> 2) + 0x00FF0000, wrapping.
    const v128_t c = wasm_i32x4_add(
        wasm_i32x4_add(wasm_i32x4_sub(wasm_i32x4_shl(b, 8), wasm_i32x4_shl(a, 16)), wasm_i32x4_shr(a, 2)), red);
    const v128_t p = wasm_v128_load(surface + i);
    const v128_t avg =
        wasm_i32x4_add(wasm_v128_and(p, c), wasm_v128_and(wasm_u32x4_shr(wasm_v128_xor(p, c), 1), halfMask));
    wasm_v128_store(surface + i, avg);
  }
}

#endif
