// The vector colour kernels behind mapColours, one per instruction-set level,
// each bit-identical to mapColoursScalar. Call one only when
// simdLevelSupported says its level is usable.
#pragma once

#include <cstdint>

#include "common/simd.h"

#if defined(TARNEL_SSE2_KERNELS)
void mapColoursSse2(const float* U, const float* V, uint32_t* surface);
#endif
#if defined(TARNEL_WIDE_KERNELS)
void mapColoursAvx2(const float* U, const float* V, uint32_t* surface);
void mapColoursAvx512(const float* U, const float* V, uint32_t* surface);
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
void mapColoursWasm(const float* U, const float* V, uint32_t* surface);
#endif
