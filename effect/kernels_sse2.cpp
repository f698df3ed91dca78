// The effect's table for SSE2: the step and the map's passes, two cells per
// vector of doubles. SSE2 is the baseline of every x86 build, the 32-bit
// Windows one included.
#include "effect/kernels.h"

#if TARNEL_SIMD_BUILT_SSE2

#include "common/lanes_sse2.h"
#include "effect/map_rows.h"
#include "effect/step_rows.h"

namespace {

void reactionStepSse2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Sse2>(U, V, dU, dV, params);
}

void mapStepBandSse2(const MapGrid& grid, int rowBegin, int rowEnd) { mapStepBandLanes<Sse2>(grid, rowBegin, rowEnd); }

void mapFinishBandSse2(const MapGrid& grid, int rowBegin, int rowEnd) {
  mapFinishBandLanes<Sse2>(grid, rowBegin, rowEnd);
}

}  // namespace

extern const EffectKernels kEffectKernelsSse2 = {reactionStepSse2, mapStepBandSse2, mapFinishBandSse2};

#endif
