// The vector step kernels behind reactionStep, one per instruction-set level,
// each bit-identical to reactionStepScalar. Call one only when
// simdLevelSupported says its level is usable.
#pragma once

#include "common/grid.h"
#include "common/simd.h"

#if defined(TARNEL_SSE2_KERNELS)
void reactionStepSse2(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
#endif
#if defined(TARNEL_WIDE_KERNELS)
void reactionStepAvx2(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
void reactionStepAvx512(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
void reactionStepWasm(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
#endif
