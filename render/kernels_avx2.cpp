// Render's table for AVX2: the colour and glow kernels, eight cells per
// vector. Built with the level's own flags (cmake/kernels.cmake).
#include "render/kernels.h"

#if TARNEL_SIMD_BUILT_WIDE

#include "common/lanes_avx2.h"
#include "render/colour_lanes.h"
#include "render/glow_lanes.h"

namespace {

void mapColoursAvx2(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Avx2>(U, V, surface); }

void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassLanes<Avx2>(src, dst, step, start, a);
}

bool applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  return applyGlowLanes<Avx2>(surface, planeA, planeB, passes);
}

}  // namespace

extern const RenderKernels kRenderKernelsAvx2 = {mapColoursAvx2, zoomBlendPassAvx2, applyGlowAvx2};

#endif
