#include "render_cli/yuv420.h"

#include <cstring>

#include "common/grid.h"
#include "platform/scale.h"

// The maps come from scaleNearest itself (stretching a row and a column of
// indices), so that the conversion follows the toy's rule without restating
// it.
void stretchMaps(uint32_t width, uint32_t height, uint32_t* columnOf, uint32_t* rowOf) {
  uint32_t indices[kGridSide];
  for (int i = 0; i < kGridSide; ++i) indices[i] = static_cast<uint32_t>(i);
  const ScaleTarget columns = {columnOf, static_cast<int>(width), static_cast<int>(width), 1};
  scaleNearest(indices, kGridSide, kGridSide, 1, columns, 0, 0, static_cast<int>(width), 1,
               0xFFFFFFFFu, 0);
  const ScaleTarget rows = {rowOf, 1, 1, static_cast<int>(height)};
  scaleNearest(indices, 1, 1, kGridSide, rows, 0, 0, 1, static_cast<int>(height), 0xFFFFFFFFu,
               0);
}

namespace {

// BT.709 in limited range, 16-bit fixed point: Y' = 16 + 219/255 (0.2126 R +
// 0.7152 G + 0.0722 B), Cb and Cr scaled to 224/255 of their full swing.
// Each chroma row sums to zero, so grey stays exactly grey.
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int32_t kCbR = -6596, kCbG = -22189, kCbB = 28785;
constexpr int32_t kCrR = 28784, kCrG = -26145, kCrB = -2639;

// Per cell of the surface: final luma, and chroma before averaging (16-bit
// fixed point), so that each target pixel costs a lookup rather than a
// multiplication; rows of the target that show the same cells are copied.
uint8_t cellLuma[kGridCells];
int32_t cellCb[kGridCells];
int32_t cellCr[kGridCells];

}  // namespace

void stretchToYuv420(const uint32_t* surface, const YuvPlanes& out, uint32_t width,
                     uint32_t height, const uint32_t* columnOf, const uint32_t* rowOf) {
  for (int i = 0; i < kGridCells; ++i) {
    const int32_t r = static_cast<int32_t>((surface[i] >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((surface[i] >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>(surface[i] & 0xFF);
    cellLuma[i] = static_cast<uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
    cellCb[i] = kCbR * r + kCbG * g + kCbB * b;
    cellCr[i] = kCrR * r + kCrG * g + kCrB * b;
  }
  uint8_t* const lumaPlane = out.plane[0];
  const ptrdiff_t lumaPitch = out.pitch[0];
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = lumaPlane + static_cast<ptrdiff_t>(y) * lumaPitch;
    if (y > 0 && rowOf[y] == rowOf[y - 1]) {
      std::memcpy(row, row - lumaPitch, width);
      continue;
    }
    const uint8_t* cells = cellLuma + rowOf[y] * kGridSide;
    for (uint32_t x = 0; x < width; ++x) row[x] = cells[columnOf[x]];
  }
  const uint32_t chromaWidth = (width + 1) / 2;
  const uint32_t chromaHeight = (height + 1) / 2;
  // Sums of four chroma values, offset and rounded so that the shift works
  // on non-negative numbers: 128 + mean, in [16, 240].
  constexpr int32_t kBias = (128 << 18) + (1 << 17);
  for (uint32_t j = 0; j < chromaHeight; ++j) {
    const uint32_t rowA = rowOf[2 * j];
    const uint32_t rowB = rowOf[2 * j + 1 < height ? 2 * j + 1 : height - 1];
    uint8_t* cb = out.plane[1] + static_cast<ptrdiff_t>(j) * out.pitch[1];
    uint8_t* cr = out.plane[2] + static_cast<ptrdiff_t>(j) * out.pitch[2];
    if (j > 0 && rowA == rowOf[2 * j - 2] && rowB == rowOf[2 * j - 1]) {
      std::memcpy(cb, cb - out.pitch[1], chromaWidth);
      std::memcpy(cr, cr - out.pitch[2], chromaWidth);
      continue;
    }
    const int32_t* cbA = cellCb + rowA * kGridSide;
    const int32_t* cbB = cellCb + rowB * kGridSide;
    const int32_t* crA = cellCr + rowA * kGridSide;
    const int32_t* crB = cellCr + rowB * kGridSide;
    for (uint32_t k = 0; k < chromaWidth; ++k) {
      const uint32_t c0 = columnOf[2 * k];
      const uint32_t c1 = columnOf[2 * k + 1 < width ? 2 * k + 1 : width - 1];
      cb[k] = static_cast<uint8_t>((cbA[c0] + cbA[c1] + cbB[c0] + cbB[c1] + kBias) >> 18);
      cr[k] = static_cast<uint8_t>((crA[c0] + crA[c1] + crB[c0] + crB[c1] + kBias) >> 18);
    }
  }
}
