// The vector glow kernels behind applyGlow and zoomBlendPass, one set per
// instruction-set level, each bit-identical to the plain kernels in glow.cpp.
// Call one only when simdLevelSupported says its level is usable.
#pragma once

#include <cstdint>

#include "common/simd.h"

#if defined(TARNEL_SSE2_KERNELS)
void extractGreenSse2(const uint32_t* surface, int32_t* plane);
void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowSse2(const int32_t* glow, uint32_t* surface);
#endif
#if defined(TARNEL_WIDE_KERNELS)
void extractGreenAvx2(const uint32_t* surface, int32_t* plane);
void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowAvx2(const int32_t* glow, uint32_t* surface);
void extractGreenAvx512(const uint32_t* surface, int32_t* plane);
void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowAvx512(const int32_t* glow, uint32_t* surface);
#endif
