// Colour mapping and blend with WebAssembly SIMD, four cells per vector; built
// only into the page's SIMD module, with -msimd128.
#include "render/colour_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include "render/lanes_wasm.h"
#include "render/colour_lanes.h"

void mapColoursWasm(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Wasm>(U, V, surface); }

#endif
