#include "effect/kernels.h"

#include "effect/map_step.h"
#include "effect/step.h"

namespace {

// Indexed by level: each level's table where it is built.
#define TARNEL_EFFECT_KERNELS_ROW(level, name, built) TARNEL_SIMD_IF_BUILT(built, &kEffectKernels##level),
const EffectKernels* const kTables[kSimdLevelCount] = {TARNEL_SIMD_LEVELS(TARNEL_EFFECT_KERNELS_ROW)};
#undef TARNEL_EFFECT_KERNELS_ROW

}  // namespace

extern const EffectKernels kEffectKernelsScalar = {reactionStepScalar, mapStepBandScalar, mapFinishBandScalar};

const EffectKernels& effectKernels() { return *kTables[static_cast<int>(simdActiveLevel())]; }

const EffectKernels* effectKernelsOf(SimdLevel level) {
  const int n = static_cast<int>(level);
  return n >= 0 && n < kSimdLevelCount ? kTables[n] : nullptr;
}
