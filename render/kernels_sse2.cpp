// Render's table for SSE2: the colour and glow kernels, four cells per
// vector. SSE2 is the baseline of every x86 build, the 32-bit Windows one
// included; it has no lane permute by index, so the glow gathers the cells a
// block of columns samples one by one.
#include "render/kernels.h"

#if TARNEL_SIMD_BUILT_SSE2

#include "common/lanes_sse2.h"
#include "render/colour_lanes.h"
#include "render/glow_lanes.h"

namespace {

void mapColoursSse2(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Sse2>(U, V, surface); }

void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Sse2>(src, dst, step, start, a);
}

bool applyGlowSse2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Sse2>(surface, planeA, planeB, passes);
}

}  // namespace

extern const RenderKernels kRenderKernelsSse2 = {mapColoursSse2, zoomBlendPassSse2, applyGlowSse2};

#endif
