// The effect's table for AVX2: the step and the map's passes, four cells per
// vector of doubles. Built with the level's own flags (cmake/kernels.cmake).
#include "effect/kernels.h"

#if TARNEL_SIMD_BUILT_WIDE

#include "common/lanes_avx2.h"
#include "effect/map_rows.h"
#include "effect/step_rows.h"

namespace {

void reactionStepAvx2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Avx2>(U, V, dU, dV, params);
}

void mapStepBandAvx2(const MapGrid& grid, int rowBegin, int rowEnd) { mapStepBandLanes<Avx2>(grid, rowBegin, rowEnd); }

void mapFinishBandAvx2(const MapGrid& grid, int rowBegin, int rowEnd) {
  mapFinishBandLanes<Avx2>(grid, rowBegin, rowEnd);
}

}  // namespace

extern const EffectKernels kEffectKernelsAvx2 = {reactionStepAvx2, mapStepBandAvx2, mapFinishBandAvx2};

#endif
