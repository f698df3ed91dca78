// A picture as the lossy clips take it: stretched to the clip's size by the
// toy's rule and converted to 4:2:0 YUV with BT.709's matrix in limited
// range. Plain buffers in and out, so that it is checked without an encoder.
#pragma once

#include <cstddef>
#include <cstdint>

// The stretch of a sourceWidth x sourceHeight picture (each side up to
// kMaxPictureSide) as two maps: columnOf[x] is the picture's column that
// target column x shows (width entries), rowOf[y] its row for target row y
// (height entries).
void stretchMaps(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height,
                 uint32_t* columnOf, uint32_t* rowOf);

// Y', Cb and Cr planes, each with its own row pitch in bytes; the chroma
// planes are (width + 1) / 2 by (height + 1) / 2.
struct YuvPlanes {
  uint8_t* plane[3];
  ptrdiff_t pitch[3];
};

// The picture (rows of sourceWidth words), stretched to width x height
// through the maps, as 4:2:0 YUV: each chroma sample is the mean of the
// 2 x 2 pixels it covers (the last row or column of an odd size counts
// twice), rounded.
void stretchToYuv420(const uint32_t* picture, uint32_t sourceWidth, const YuvPlanes& out,
                     uint32_t width, uint32_t height, const uint32_t* columnOf,
                     const uint32_t* rowOf);
