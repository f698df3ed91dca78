// The glow with AVX2, eight cells per vector; built with its own flags.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include "render/lanes_avx2.h"
#include "render/glow_lanes.h"

void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Avx2>(src, dst, step, start, a);
}

bool applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Avx2>(surface, planeA, planeB, passes);
}

#endif
