// Colour mapping and blend with AVX2, eight cells per vector; built with its
// own flags.
#include "render/colour_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include "render/lanes_avx2.h"
#include "render/colour_lanes.h"

void mapColoursAvx2(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Avx2>(U, V, surface); }

#endif
