/*
 * Gathers each instruction-set level's render kernel table into one array indexed by level,
 * defines the plain table, and looks up either the active level's table or a given one.
 */
#include "render/kernels.h"

#include "render/colour.h"
#include "render/glow.h"

namespace {

// Wraps the scalar glow so it fits the table's bool-returning slot; the plain kernel takes every
// pass, so it reports true.
bool applyGlowPlain(uint32_t* surface, int32_t* planeA, int32_t* planeB,
                    const GlowPassConstants passes[kGlowPasses]) {
  applyGlowScalar(surface, planeA, planeB, passes);
  return true;
}

// Indexed by level: each level's table where it is built.
#define TARNEL_RENDER_KERNELS_ROW(level, name, built) TARNEL_SIMD_IF_BUILT(built, &kRenderKernels##level),
const RenderKernels* const kTables[kSimdLevelCount] = {TARNEL_SIMD_LEVELS(TARNEL_RENDER_KERNELS_ROW)};
#undef TARNEL_RENDER_KERNELS_ROW

}  // namespace

extern const RenderKernels kRenderKernelsScalar = {mapColoursScalar, zoomBlendPassScalar, applyGlowPlain};

// Dereferences without a check, so the active level must be one whose table was built.
const RenderKernels& renderKernels() { return *kTables[static_cast<int>(simdActiveLevel())]; }

const RenderKernels* renderKernelsOf(SimdLevel level) {
  const int n = static_cast<int>(level);
  // Levels outside the array give nullptr instead of reading past it.
  return n >= 0 && n < kSimdLevelCount ? kTables[n] : nullptr;
}
