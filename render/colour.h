// Fields to colours, averaged into the surface with the previous frame.
#pragma once

#include <cstdint>

// Stage 3 of a frame: U and V into surfacePixels.
void mapColours();

// One cell's colour before blending: red 255 - a, green b, blue a >> 2 for
// a, b in 0..255 (a = u * 256, b = v * 256), wrapping arithmetic outside.
uint32_t cellColour(float u, float v);

// Byte-wise floor of the mean of two pixels, with no carry between bytes.
inline uint32_t blendPixel(uint32_t p, uint32_t c) {
  return (p & c) + (((p ^ c) >> 1) & 0x7F7F7F7Fu);
}

// The plain reference kernel over all 65536 cells.
void mapColoursScalar(const float* U, const float* V, uint32_t* surface);
