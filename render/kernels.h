// The rendering stages' kernels, one table per instruction-set level: the
// plain table (render/kernels.cpp) and one per vector level, each filled in
// that level's own file (render/kernels_sse2.cpp, ...) from the templates
// colour_lanes.h and glow_lanes.h over the level's adapter
// (common/lanes_sse2.h, ...). Every entry of every table gives bit-identical
// results to the plain kernels. The stages run the active level's table
// (common/simd.h); tests and the benchmark walk them all.
#pragma once

#include <cstdint>

#include "common/simd.h"
#include "render/glow.h"

struct RenderKernels {
  // The colour map and blend of the whole grid, as mapColours.
  void (*mapColours)(const float* U, const float* V, uint32_t* surface);
  // One zoom-and-blend pass, as zoomBlendPass.
  void (*zoomBlendPass)(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
  // The whole glow stage: extract from the surface's green into planeA, the
  // four passes (A to B, B to A, ...) and the composite, leaving surface and
  // both planes as applyGlowScalar does; false, having changed nothing, where
  // the kernel cannot take some pass (the plain one always can).
  bool (*applyGlow)(uint32_t* surface, int32_t* planeA, int32_t* planeB,
                    const GlowPassConstants passes[kGlowPasses]);
};

// kRenderKernelsScalar, kRenderKernelsSse2, ...: one per row of
// TARNEL_SIMD_LEVELS, defined where that level's file is built.
#define TARNEL_RENDER_KERNELS_DECLARE(level, name, built) extern const RenderKernels kRenderKernels##level;
TARNEL_SIMD_LEVELS(TARNEL_RENDER_KERNELS_DECLARE)
#undef TARNEL_RENDER_KERNELS_DECLARE

// The active level's table.
const RenderKernels& renderKernels();
// A level's table; nullptr where this program does not hold that level.
const RenderKernels* renderKernelsOf(SimdLevel level);
