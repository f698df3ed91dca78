// Render's table for AVX-512: the colour and glow kernels, sixteen cells per
// vector. Built with the level's own flags (cmake/kernels.cmake).
#include "render/kernels.h"

#if TARNEL_SIMD_BUILT_WIDE

#include "common/lanes_avx512.h"
#include "render/colour_lanes.h"
#include "render/glow_lanes.h"

namespace {

void mapColoursAvx512(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Avx512>(U, V, surface); }

void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Avx512>(src, dst, step, start, a);
}

bool applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Avx512>(surface, planeA, planeB, passes);
}

}  // namespace

extern const RenderKernels kRenderKernelsAvx512 = {mapColoursAvx512, zoomBlendPassAvx512, applyGlowAvx512};

#endif
