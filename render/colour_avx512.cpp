// Colour mapping and blend with AVX-512, sixteen cells per vector; built with
// its own flags.
#include "render/colour_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include "render/lanes_avx512.h"
#include "render/colour_lanes.h"

void mapColoursAvx512(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Avx512>(U, V, surface); }

#endif
