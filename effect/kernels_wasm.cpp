// The effect's table for WebAssembly SIMD: the step and the map's passes, two
// cells per vector of doubles, four at a time. Only the page's SIMD module
// builds it, with -msimd128.
#include "effect/kernels.h"

#if TARNEL_SIMD_BUILT_WASM

#include "common/lanes_wasm.h"
#include "effect/map_rows.h"
#include "effect/step_rows.h"

namespace {

void reactionStepWasm(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Wasm>(U, V, dU, dV, params);
}

void mapStepBandWasm(const MapGrid& grid, int rowBegin, int rowEnd) { mapStepBandLanes<Wasm>(grid, rowBegin, rowEnd); }

void mapFinishBandWasm(const MapGrid& grid, int rowBegin, int rowEnd) {
  mapFinishBandLanes<Wasm>(grid, rowBegin, rowEnd);
}

}  // namespace

extern const EffectKernels kEffectKernelsSimd128 = {reactionStepWasm, mapStepBandWasm, mapFinishBandWasm};

#endif
