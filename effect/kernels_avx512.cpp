// The effect's table for AVX-512: the step and the map's passes, eight cells
// per vector of doubles. Built with the level's own flags
// (cmake/kernels.cmake).
#include "effect/kernels.h"

#if TARNEL_SIMD_BUILT_WIDE

#include "common/lanes_avx512.h"
#include "effect/map_rows.h"
#include "effect/step_rows.h"

namespace {

void reactionStepAvx512(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Avx512>(U, V, dU, dV, params);
}

void mapStepBandAvx512(const MapGrid& grid, int rowBegin, int rowEnd) { mapStepBandLanes<Avx512>(grid, rowBegin, rowEnd); }

void mapFinishBandAvx512(const MapGrid& grid, int rowBegin, int rowEnd) {
  mapFinishBandLanes<Avx512>(grid, rowBegin, rowEnd);
}

}  // namespace

extern const EffectKernels kEffectKernelsAvx512 = {reactionStepAvx512, mapStepBandAvx512, mapFinishBandAvx512};

#endif
