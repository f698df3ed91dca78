// The lossy clips' stretch and colour conversion, pixel for pixel against
// the toy's rule and BT.709's formula in limited range, for the effect's
// picture and pictures of other sizes: a wrong coefficient (a matrix still labelled
// BT.709) or a chroma sample taken from the wrong column or row would pass
// a loose PSNR floor on the encoded clip, but not this.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render_cli/yuv420.h"

namespace {

// The picture's size, then the clip's.
struct Size {
  uint32_t sourceWidth;
  uint32_t sourceHeight;
  uint32_t width;
  uint32_t height;
};

// BT.709 with full-range R', G', B' in [0, 1]: Y' in [16, 235], Cb and Cr
// in [16, 240], as real numbers before rounding.
double lumaOf(uint32_t word) {
  const double r = ((word >> 16) & 0xFF) / 255.0;
  const double g = ((word >> 8) & 0xFF) / 255.0;
  const double b = (word & 0xFF) / 255.0;
  return 16.0 + 219.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
}
double cbOf(uint32_t word) {
  const double r = ((word >> 16) & 0xFF) / 255.0;
  const double g = ((word >> 8) & 0xFF) / 255.0;
  const double b = (word & 0xFF) / 255.0;
  return 128.0 + 224.0 * (b - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / 1.8556;
}
double crOf(uint32_t word) {
  const double r = ((word >> 16) & 0xFF) / 255.0;
  const double g = ((word >> 8) & 0xFF) / 255.0;
  const double b = (word & 0xFF) / 255.0;
  return 128.0 + 224.0 * (r - (0.2126 * r + 0.7152 * g + 0.0722 * b)) / 1.5748;
}

// The toy's stretch: target pixel x of a width-W clip shows the picture's
// column floor(x * S / W), for a picture S wide.
uint32_t cellOf(uint32_t x, uint32_t w, uint32_t s) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) * s) / w);
}

class Yuv420Test : public ::testing::TestWithParam<Size> {};

TEST_P(Yuv420Test, EveryPixelFollowsTheFormula) {
  const uint32_t sw = GetParam().sourceWidth;
  const uint32_t sh = GetParam().sourceHeight;
  const uint32_t w = GetParam().width;
  const uint32_t h = GetParam().height;
  // Every pixel its own colour, all channels over their full range, so
  // that any neighbour's value read by mistake shows.
  std::vector<uint32_t> surface(static_cast<size_t>(sw) * sh);
  uint32_t state = 12345u;
  for (uint32_t& word : surface) {
    state = state * 1664525u + 1013904223u;
    word = (state >> 8) | 0xFF000000u;
  }
  std::vector<uint32_t> maps(w + h);
  stretchMaps(sw, sh, w, h, maps.data(), maps.data() + w);
  const uint32_t cw = (w + 1) / 2;
  const uint32_t ch = (h + 1) / 2;
  // Pitches wider than the rows: the conversion must keep to its rows.
  const ptrdiff_t pitchY = w + 7;
  const ptrdiff_t pitchC = cw + 5;
  std::vector<uint8_t> y(static_cast<size_t>(pitchY) * h, 0xAA);
  std::vector<uint8_t> cb(static_cast<size_t>(pitchC) * ch, 0xAA);
  std::vector<uint8_t> cr(static_cast<size_t>(pitchC) * ch, 0xAA);
  const YuvPlanes planes = {{y.data(), cb.data(), cr.data()}, {pitchY, pitchC, pitchC}};
  stretchToYuv420(surface.data(), sw, planes, w, h, maps.data(), maps.data() + w);

  // The fixed-point coefficients round the formula's by at most 1/131072
  // each: a result may differ from the exact one by that much before it is
  // rounded, never by a level.
  constexpr double kSlack = 0.5 + 3.0 * 255.0 / 131072.0;
  const auto word = [&](uint32_t x, uint32_t yy) {
    return surface[static_cast<size_t>(cellOf(yy, h, sh)) * sw + cellOf(x, w, sw)];
  };
  int bad = 0;
  for (uint32_t yy = 0; yy < h && bad < 5; ++yy) {
    for (uint32_t x = 0; x < w && bad < 5; ++x) {
      const double want = lumaOf(word(x, yy));
      const int got = y[static_cast<size_t>(yy * pitchY + x)];
      if (std::fabs(got - want) > kSlack) {
        ADD_FAILURE() << "Y' at " << x << "," << yy << ": " << got << ", want " << want;
        ++bad;
      }
    }
    for (uint32_t x = w; x < static_cast<uint32_t>(pitchY); ++x) {
      ASSERT_EQ(y[static_cast<size_t>(yy * pitchY + x)], 0xAA) << "Y' row " << yy << " overrun";
    }
  }
  for (uint32_t j = 0; j < ch && bad < 5; ++j) {
    for (uint32_t k = 0; k < cw && bad < 5; ++k) {
      // The 2 x 2 pixels this sample covers; an odd size's last row or
      // column counts twice.
      const uint32_t x0 = 2 * k, x1 = 2 * k + 1 < w ? 2 * k + 1 : w - 1;
      const uint32_t y0 = 2 * j, y1 = 2 * j + 1 < h ? 2 * j + 1 : h - 1;
      const uint32_t px[4] = {word(x0, y0), word(x1, y0), word(x0, y1), word(x1, y1)};
      double wantCb = 0.0;
      double wantCr = 0.0;
      for (uint32_t p : px) {
        wantCb += cbOf(p) / 4.0;
        wantCr += crOf(p) / 4.0;
      }
      const int gotCb = cb[static_cast<size_t>(j * pitchC + k)];
      const int gotCr = cr[static_cast<size_t>(j * pitchC + k)];
      if (std::fabs(gotCb - wantCb) > kSlack || std::fabs(gotCr - wantCr) > kSlack) {
        ADD_FAILURE() << "Cb, Cr at " << k << "," << j << ": " << gotCb << ", " << gotCr
                      << ", want " << wantCb << ", " << wantCr;
        ++bad;
      }
    }
  }
}

// Odd widths and heights (a last column or row counted twice), sizes
// smaller than the grid, and one that does not divide it; then pictures of
// other sizes than the grid's, stretched up, down, and up one way and down
// the other.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Yuv420Test,
    ::testing::Values(Size{256, 256, 256, 256}, Size{256, 256, 257, 255},
                      Size{256, 256, 333, 201}, Size{256, 256, 1, 1}, Size{256, 256, 3, 700},
                      Size{256, 256, 700, 3}, Size{256, 256, 1921, 1081},
                      Size{64, 64, 333, 201}, Size{1000, 700, 257, 99}, Size{8192, 5, 641, 480},
                      Size{3, 4000, 1280, 721}),
    [](const ::testing::TestParamInfo<Size>& info) {
      const Size& s = info.param;
      return std::to_string(s.sourceWidth) + "x" + std::to_string(s.sourceHeight) + "_to_" +
             std::to_string(s.width) + "x" + std::to_string(s.height);
    });

}  // namespace
