// The glow with WebAssembly SIMD, four cells per vector; built only into the
// page's SIMD module, with -msimd128.
#include "render/glow_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include "render/lanes_wasm.h"
#include "render/glow_lanes.h"

void zoomBlendPassWasm(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Wasm>(src, dst, step, start, a);
}

bool applyGlowWasm(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Wasm>(surface, planeA, planeB, passes);
}

#endif
