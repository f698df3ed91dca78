// Colour mapping and blend with SSE2, four cells per vector. SSE2 is the
// baseline of every x86 build, the 32-bit Windows one included.
#include "render/colour_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include "render/lanes_sse2.h"
#include "render/colour_lanes.h"

void mapColoursSse2(const float* U, const float* V, uint32_t* surface) { mapColoursLanes<Sse2>(U, V, surface); }

#endif
