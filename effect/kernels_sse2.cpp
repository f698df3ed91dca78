// The effect's table for SSE2: the step, two cells per vector of doubles.
// SSE2 is the baseline of every x86 build, the 32-bit Windows one included.
#include "effect/kernels.h"

#if TARNEL_SIMD_BUILT_SSE2

#include "common/lanes_sse2.h"
#include "effect/step_rows.h"

namespace {

void reactionStepSse2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Sse2>(U, V, dU, dV, params);
}

}  // namespace

extern const EffectKernels kEffectKernelsSse2 = {reactionStepSse2};

#endif
