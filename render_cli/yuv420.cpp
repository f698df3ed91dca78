#include "render_cli/yuv420.h"

#include <cstring>

#include "platform/scale.h"
#include "render_cli/outputs.h"  // kMaxPictureSide

// The maps come from scaleNearest itself (stretching a row and a column of
// indices), so that the conversion follows the toy's rule without restating
// it.
void stretchMaps(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height,
                 uint32_t* columnOf, uint32_t* rowOf) {
  static uint32_t indices[kMaxPictureSide];
  for (uint32_t i = 0; i < kMaxPictureSide; ++i) indices[i] = i;
  const int sw = static_cast<int>(sourceWidth);
  const int sh = static_cast<int>(sourceHeight);
  const ScaleTarget columns = {columnOf, static_cast<int>(width), static_cast<int>(width), 1};
  scaleNearest(indices, sw, sw, 1, columns, 0, 0, static_cast<int>(width), 1, 0xFFFFFFFFu, 0);
  const ScaleTarget rows = {rowOf, 1, 1, static_cast<int>(height)};
  scaleNearest(indices, 1, 1, sh, rows, 0, 0, 1, static_cast<int>(height), 0xFFFFFFFFu, 0);
}

namespace {

// BT.709 in limited range, 16-bit fixed point: Y' = 16 + 219/255 (0.2126 R +
// 0.7152 G + 0.0722 B), Cb and Cr scaled to 224/255 of their full swing.
// Each chroma row sums to zero, so grey stays exactly grey.
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int32_t kCbR = -6596, kCbG = -22189, kCbB = 28785;
constexpr int32_t kCrR = 28784, kCrG = -26145, kCrB = -2639;

// Per pixel of one picture row: final luma, and chroma before averaging
// (16-bit fixed point), so that each target pixel costs a lookup rather than
// a multiplication. The maps never go back up the picture, so the last row
// of luma and the last two of chroma are all that is ever asked for again.
uint8_t lumaRow[kMaxPictureSide];
int64_t lumaOf = -1;
int32_t cbRows[2][kMaxPictureSide];
int32_t crRows[2][kMaxPictureSide];
int64_t chromaOf[2] = {-1, -1};

void convertLuma(const uint32_t* row, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t r = static_cast<int32_t>((row[i] >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((row[i] >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>(row[i] & 0xFF);
    lumaRow[i] = static_cast<uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
  }
}

// The slot holding picture row `y`'s chroma, converted into a slot other
// than `keep` when neither holds it.
int chromaSlot(const uint32_t* picture, uint32_t sourceWidth, uint32_t y, int keep) {
  for (int s = 0; s < 2; ++s) {
    if (chromaOf[s] == y) return s;
  }
  const int s = keep == 0 ? 1 : 0;
  const uint32_t* row = picture + static_cast<size_t>(y) * sourceWidth;
  for (uint32_t i = 0; i < sourceWidth; ++i) {
    const int32_t r = static_cast<int32_t>((row[i] >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((row[i] >> 8) & 0xFF);
    const int32_t b = static_cast<int32_t>(row[i] & 0xFF);
    cbRows[s][i] = kCbR * r + kCbG * g + kCbB * b;
    crRows[s][i] = kCrR * r + kCrG * g + kCrB * b;
  }
  chromaOf[s] = y;
  return s;
}

}  // namespace

void stretchToYuv420(const uint32_t* picture, uint32_t sourceWidth, const YuvPlanes& out,
                     uint32_t width, uint32_t height, const uint32_t* columnOf,
                     const uint32_t* rowOf) {
  lumaOf = -1;
  chromaOf[0] = chromaOf[1] = -1;
  uint8_t* const lumaPlane = out.plane[0];
  const ptrdiff_t lumaPitch = out.pitch[0];
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = lumaPlane + static_cast<ptrdiff_t>(y) * lumaPitch;
    if (y > 0 && rowOf[y] == rowOf[y - 1]) {
      std::memcpy(row, row - lumaPitch, width);
      continue;
    }
    if (lumaOf != rowOf[y]) {
      convertLuma(picture + static_cast<size_t>(rowOf[y]) * sourceWidth, sourceWidth);
      lumaOf = rowOf[y];
    }
    for (uint32_t x = 0; x < width; ++x) row[x] = lumaRow[columnOf[x]];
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
    const int a = chromaSlot(picture, sourceWidth, rowA, -1);
    const int b = chromaSlot(picture, sourceWidth, rowB, a);
    const int32_t* cbA = cbRows[a];
    const int32_t* cbB = cbRows[b];
    const int32_t* crA = crRows[a];
    const int32_t* crB = crRows[b];
    for (uint32_t k = 0; k < chromaWidth; ++k) {
      const uint32_t c0 = columnOf[2 * k];
      const uint32_t c1 = columnOf[2 * k + 1 < width ? 2 * k + 1 : width - 1];
      cb[k] = static_cast<uint8_t>((cbA[c0] + cbA[c1] + cbB[c0] + cbB[c1] + kBias) >> 18);
      cr[k] = static_cast<uint8_t>((crA[c0] + crA[c1] + crB[c0] + crB[c1] + kBias) >> 18);
    }
  }
}
