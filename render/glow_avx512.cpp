// The glow with AVX-512, sixteen cells per vector; built with its own flags.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include "render/lanes_avx512.h"
#include "render/glow_lanes.h"

void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Avx512>(src, dst, step, start, a);
}

bool applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Avx512>(surface, planeA, planeB, passes);
}

#endif
