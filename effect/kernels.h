// The effect's kernels, one table per instruction-set level: the plain table
// (effect/kernels.cpp) and one per vector level, each filled in that level's
// own file (effect/kernels_sse2.cpp, ...) from the templates step_rows.h and
// map_rows.h over the level's adapter (common/lanes_sse2.h, ...), the adapter
// render's kernels of the same level use. Every entry of every table gives
// bit-identical results to the plain kernels. The step and the map run the active
// level's table (common/simd.h); tests and the benchmark walk them all.
#pragma once

#include "common/grid.h"
#include "common/simd.h"
#include "effect/map_step.h"

struct EffectKernels {
  // One step of the 256 x 256 grid, as reactionStep.
  void (*reactionStep)(float* U, float* V, float* dU, float* dV, const ReactionParams& params);
  // The map's two passes on rows [rowBegin, rowEnd), as mapStepBandScalar
  // and mapFinishBandScalar (effect/map_step.h); the band is within the grid
  // and holds a row.
  void (*mapStepBand)(const MapGrid& grid, int rowBegin, int rowEnd);
  void (*mapFinishBand)(const MapGrid& grid, int rowBegin, int rowEnd);
};

// kEffectKernelsScalar, kEffectKernelsSse2, ...: one per row of
// TARNEL_SIMD_LEVELS, defined where that level's file is built.
#define TARNEL_EFFECT_KERNELS_DECLARE(level, name, built) extern const EffectKernels kEffectKernels##level;
TARNEL_SIMD_LEVELS(TARNEL_EFFECT_KERNELS_DECLARE)
#undef TARNEL_EFFECT_KERNELS_DECLARE

// The active level's table.
const EffectKernels& effectKernels();
// A level's table; nullptr where this program does not hold that level.
const EffectKernels* effectKernelsOf(SimdLevel level);
