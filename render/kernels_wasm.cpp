// Render's table for WebAssembly SIMD: the colour and glow kernels, four
// cells per vector. Only the page's SIMD module builds it, with -msimd128.
#include "render/kernels.h"

#if TARNEL_SIMD_BUILT_WASM

#include "common/lanes_wasm.h"
#include "render/colour_lanes.h"
#include "render/glow_lanes.h"

namespace {

void mapColoursWasm(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Wasm>(U, V, surface); }

void zoomBlendPassWasm(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Wasm>(src, dst, step, start, a);
}

bool applyGlowWasm(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Wasm>(surface, planeA, planeB, passes);
}

}  // namespace

extern const RenderKernels kRenderKernelsSimd128 = {mapColoursWasm, zoomBlendPassWasm, applyGlowWasm};

#endif
