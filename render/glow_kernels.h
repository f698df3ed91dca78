// The vector glow kernels behind applyGlow and zoomBlendPass, one set per
// instruction-set level, each bit-identical to the plain kernels in glow.cpp.
// Call one only when simdLevelSupported says its level is usable.
#pragma once

#include <cstdint>

#include "common/simd.h"
#include "render/glow.h"

// zoomBlendPass<Level>: one pass, as zoomBlendPass.
// applyGlow<Level>: the whole glow stage: extract, the four passes (A to B,
// B to A, ...) and the composite, with the first and last pass fused with
// their neighbours. Leaves surface and both planes as the plain kernels do;
// false, having changed nothing, where the kernel cannot take some pass.
#if defined(TARNEL_SSE2_KERNELS)
void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
bool applyGlowSse2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
#endif
#if defined(TARNEL_WIDE_KERNELS)
void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
bool applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
bool applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
void zoomBlendPassWasm(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
bool applyGlowWasm(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
#endif
