// The green zoom glow: four zoom-and-blend passes over the green channel,
// then half of the result added into green and the new green into red.
#pragma once

#include <cstdint>

#include "common/grid.h"

// Green x 256, that is 8.8 fixed point.
constexpr int kGlowShift = 8;
typedef int32_t GlowPlane[kGridCells];

extern GlowPlane glowPlanes[2];
// A pass reads glowSrc and writes glowDst; the two are exchanged after each
// pass, so after the four passes the result is in the plane glowSrc names.
extern int32_t* glowSrc;
extern int32_t* glowDst;

// The per-pass constants. They depend only on the start values of the zoom
// increment (0.3) and the weight (0.6), so every frame gets the same four.
struct GlowPassConstants {
  uint32_t step;   // 16.16 distance between neighbouring samples (the zoom scale)
  uint32_t start;  // 16.16 coordinate of the first sample in a row or column
  uint32_t a;      // 0.16 weight of the unmoved cell; the sample gets 65536 - a
};
constexpr int kGlowPasses = 4;
void glowPassConstants(GlowPassConstants out[kGlowPasses]);

// Stage 4 of a frame, on surfacePixels.
void applyGlow();

// dst[i] = (a * src[i] + (65536 - a) * sample) >> 16, sample taken at
// (start + c * step, start + r * step) for output cell (r, c).
void zoomBlendPass(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);

// The plain reference kernels: every vector kernel must match them bit for
// bit. applyGlowScalar is the whole stage on its own planes: green into
// planeA, the four passes (A to B, B to A, ...), the composite from planeA.
void applyGlowScalar(uint32_t* surface, int32_t* planeA, int32_t* planeB,
                     const GlowPassConstants passes[kGlowPasses]);
void extractGreenScalar(const uint32_t* surface, int32_t* plane);
void zoomBlendPassScalar(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a);
void compositeGlowScalar(const int32_t* glow, uint32_t* surface);
