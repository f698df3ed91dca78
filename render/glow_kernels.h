// The vector glow kernels behind applyGlow and zoomBlendPass, one set per
// instruction-set level, each bit-identical to the plain kernels in glow.cpp.
// Call one only when simdLevelSupported says its level is usable.
#pragma once

#include <cstdint>

#include "common/simd.h"
#include "render/glow.h"

#if defined(TARNEL_SSE2_KERNELS)
void extractGreenSse2(const uint32_t* surface, int32_t* plane);
void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowSse2(const int32_t* glow, uint32_t* surface);
#endif
#if defined(TARNEL_WIDE_KERNELS)
void extractGreenAvx2(const uint32_t* surface, int32_t* plane);
void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowAvx2(const int32_t* glow, uint32_t* surface);
// The whole glow stage: extract, the four passes (A to B, B to A, ...) and
// the composite, with the first and last pass fused with their neighbours.
// Leaves surface and both planes as the separate kernels do.
void applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
void extractGreenAvx512(const uint32_t* surface, int32_t* plane);
void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowAvx512(const int32_t* glow, uint32_t* surface);
void applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
void extractGreenWasm(const uint32_t* surface, int32_t* plane);
void zoomBlendPassWasm(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowWasm(const int32_t* glow, uint32_t* surface);
void applyGlowWasm(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]);
#endif
