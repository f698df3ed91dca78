// The glow with SSE2, four cells per vector. SSE2 is the baseline of every x86
// build, the 32-bit Windows one included; it has no lane permute by index, so
// the cells a block of columns samples are gathered one by one.
#include "render/glow_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include "render/lanes_sse2.h"
#include "render/glow_lanes.h"

void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Sse2>(src, dst, step, start, a);
}

bool applyGlowSse2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Sse2>(surface, planeA, planeB, passes);
}

#endif
