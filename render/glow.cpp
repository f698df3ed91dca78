#include "render/glow.h"

#include <cmath>

#include "common/arith.h"
#include "effect/effect.h"
#include "render/kernels.h"
#include "render/weights.h"

// On cache-line boundaries, so that whole-line vector loads and stores of a row
// never straddle two lines.
alignas(64) GlowPlane glowPlanes[2];
int32_t* glowSrc = glowPlanes[0];
int32_t* glowDst = glowPlanes[1];

void glowPassConstants(GlowPassConstants out[kGlowPasses]) {
  float z = 0.3f;  // zoom increment, halved before each pass
  float h = 0.6f;  // its square root is taken before each pass
  for (int n = 0; n < kGlowPasses; ++n) {
    z = static_cast<float>(z * 0.5);
    const float s = static_cast<float>(1.0 / (1.0 + z));
    h = static_cast<float>(std::sqrt(static_cast<double>(h)));
    const int32_t step = truncToInt32(s * static_cast<double>(kFixedOne));  // 0.16 scale
    // Centres the zoom: the first sample sits (1 - s) * 128 cells in, 16.16.
    const int32_t start = (kFixedOne - step) * 128;
    const int32_t a = truncToInt32(kFixedOne / (h + 1.0));  // 0.16 weight
    out[n].step = static_cast<uint32_t>(step);
    out[n].start = static_cast<uint32_t>(start);
    out[n].a = static_cast<uint32_t>(a);
  }
}

void extractGreenScalar(const uint32_t* surface, int32_t* plane) {
  for (int i = 0; i < kGridCells; ++i) {
    plane[i] = static_cast<int32_t>(((surface[i] >> 8) & 0xFFu) << kGlowShift);  // 8.8
  }
}

void zoomBlendPassScalar(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  const uint32_t b = kFixedOne - a;
  for (uint32_t r = 0; r < static_cast<uint32_t>(kGridSide); ++r) {
    const uint32_t Y = start + r * step;
    uint32_t X = start;
    for (uint32_t c = 0; c < static_cast<uint32_t>(kGridSide); ++c, X += step) {
      const uint32_t i = r * kGridSide + c;
      const uint32_t sample = static_cast<uint32_t>(sampleBilinear(src, X, Y));
      // 0.16 weights times 8.8 values: the sum is 8.24, below 2^32 for glow
      // values up to 65280; the shift brings it back to 8.8.
      dst[i] = static_cast<int32_t>((a * static_cast<uint32_t>(src[i]) + b * sample) >> kFixedShift);
    }
  }
}

void compositeGlowScalar(const int32_t* glow, uint32_t* surface) {
  for (int i = 0; i < kGridCells; ++i) {
    const uint32_t p = surface[i];
    // Half the glow: 8.8 -> whole units, and one more bit for the half.
    int32_t g = static_cast<int32_t>((p >> 8) & 0xFFu) + shiftRightArith(glow[i], kGlowShift + 1);
    if (g >= 256) g = 255;
    int32_t r = static_cast<int32_t>((p >> 16) & 0xFFu) + g;
    if (r >= 256) r = 255;
    surface[i] = (p & 0xFF0000FFu) | ((static_cast<uint32_t>(r) & 0xFFu) << 16) |
                 ((static_cast<uint32_t>(g) & 0xFFu) << 8);
  }
}

void applyGlowScalar(uint32_t* surface, int32_t* planeA, int32_t* planeB,
                     const GlowPassConstants passes[kGlowPasses]) {
  extractGreenScalar(surface, planeA);
  int32_t* src = planeA;
  int32_t* dst = planeB;
  for (int n = 0; n < kGlowPasses; ++n) {
    zoomBlendPassScalar(src, dst, passes[n].step, passes[n].start, passes[n].a);
    int32_t* const t = src;
    src = dst;
    dst = t;
  }
  compositeGlowScalar(src, surface);
}

void zoomBlendPass(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  renderKernels().zoomBlendPass(src, dst, step, start, a);
}

void applyGlow() {
  GlowPassConstants passes[kGlowPasses];
  glowPassConstants(passes);
  // An even number of passes ends in the plane it began with, so the planes
  // keep their names across frames and no kernel exchanges them.
  static_assert(kGlowPasses % 2 == 0, "the glow stage ends in the plane it began with");
  // A vector kernel declines passes it cannot take (never, with the
  // constants every frame gets); the plain one takes any.
  if (!renderKernels().applyGlow(surfacePixels, glowSrc, glowDst, passes)) {
    applyGlowScalar(surfacePixels, glowSrc, glowDst, passes);
  }
}
