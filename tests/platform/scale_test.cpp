// The window's nearest enlargement against the plain rule it promises:
// target column x of the rectangle shows source column floor(x * sw / dw).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/scale.h"

namespace {

struct ScaleCase {
  const char* name;
  int srcWidth, srcHeight;
  int targetWidth, targetHeight;
  int destX, destY, destWidth, destHeight;
  uint32_t keepMask, setMask;
};

const ScaleCase kCases[] = {
    {"full HD from the grid", 256, 256, 1920, 1080, 0, 0, 1920, 1080, 0x00FFFFFFu, 0},
    {"same size", 256, 256, 256, 256, 0, 0, 256, 256, 0x00FFFFFFu, 0},
    {"opaque fourth byte", 256, 256, 300, 200, 0, 0, 300, 200, 0x00FFFFFFu, 0xFF000000u},
    {"odd factors", 3, 5, 7, 11, 0, 0, 7, 11, 0x00FFFFFFu, 0},
    {"shrinking", 256, 256, 100, 37, 0, 0, 100, 37, 0x00FFFFFFu, 0},
    {"one pixel", 256, 256, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu, 0},
    {"inside the target", 16, 16, 64, 64, 5, 9, 40, 30, 0x00FFFFFFu, 0},
    {"clipped on every side", 16, 16, 50, 40, -13, -7, 90, 70, 0x00FFFFFFu, 0},
    {"partly off the right and bottom", 8, 8, 30, 30, 20, 25, 33, 17, 0x00FFFFFFu, 0},
    {"huge rectangle, mostly off the target", 16, 16, 50, 40, -1000000000, -5, 2000000000, 60,
     0x00FFFFFFu, 0},
    {"wholly outside", 8, 8, 30, 30, 30, 0, 10, 10, 0x00FFFFFFu, 0},
    {"empty rectangle", 8, 8, 30, 30, 0, 0, 0, 10, 0x00FFFFFFu, 0},
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, MatchesNearestRuleAndTouchesNothingElse) {
  const ScaleCase& c = GetParam();
  const int srcPitch = c.srcWidth + 3;  // rows with padding, as a sub-picture has
  std::vector<uint32_t> src(static_cast<size_t>(srcPitch) * c.srcHeight, 0xDEADBEEFu);
  for (int y = 0; y < c.srcHeight; ++y) {
    for (int x = 0; x < c.srcWidth; ++x) {
      // Every source pixel distinct, with a fourth byte that must not show.
      src[static_cast<size_t>(y) * srcPitch + x] = 0xA5000000u | static_cast<uint32_t>(y << 10 | x);
    }
  }
  const int pitch = c.targetWidth + 5;
  constexpr uint32_t kUntouched = 0x12345678u;
  std::vector<uint32_t> target(static_cast<size_t>(pitch) * c.targetHeight, kUntouched);
  const ScaleTarget t = {target.data(), pitch, c.targetWidth, c.targetHeight};

  scaleNearest(src.data(), srcPitch, c.srcWidth, c.srcHeight, t, c.destX, c.destY, c.destWidth,
               c.destHeight, c.keepMask, c.setMask);

  for (int y = 0; y < c.targetHeight; ++y) {
    for (int x = 0; x < pitch; ++x) {
      const uint32_t got = target[static_cast<size_t>(y) * pitch + x];
      const int rx = x - c.destX;
      const int ry = y - c.destY;
      uint32_t want = kUntouched;
      if (x < c.targetWidth && rx >= 0 && rx < c.destWidth && ry >= 0 && ry < c.destHeight) {
        const int sx = static_cast<int>(static_cast<int64_t>(rx) * c.srcWidth / c.destWidth);
        const int sy = static_cast<int>(static_cast<int64_t>(ry) * c.srcHeight / c.destHeight);
        want = (src[static_cast<size_t>(sy) * srcPitch + sx] & c.keepMask) | c.setMask;
      }
      ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Any part of a stretched row, written alone, against the plain rule: the
// window writes only the columns whose cells changed. Widths around the
// block sizes where the fill changes its stride (8 and 16 words a cell),
// shrinking, and spans that start and end inside a cell or touch the ends.
TEST(StretchRowTest, EveryPartMatchesNearestRuleAndWritesOnlyThatPart) {
  const int srcWidths[] = {256, 7, 1, 300};
  const int destWidths[] = {1,    255,  256,  257,  511,  1001, 1920, 2047, 2048,
                            2049, 3840, 4095, 4097, 5000, 7680, 100,  16,   17};
  std::vector<uint32_t> src(300);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = 0xC3000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  }
  constexpr uint32_t kUntouched = 0x12345678u;
  constexpr int kGuard = 20;
  for (const int sw : srcWidths) {
    for (const int dw : destWidths) {
      // [x0, x1) pairs: the whole row, one column at each end, spans of
      // every length up to a few cells at several starts.
      std::vector<std::pair<int, int>> parts = {{0, dw}, {0, 1}, {dw - 1, dw}};
      for (const int start : {0, 1, 3, 7, 8, 15, 16, 17, dw / 2, dw - 40}) {
        for (int length = 1; length <= 40; length += 3) {
          if (start >= 0 && start + length <= dw) parts.emplace_back(start, start + length);
        }
        if (start > 0 && start < dw) parts.emplace_back(start, dw);
      }
      for (const auto& [x0, x1] : parts) {
        std::vector<uint32_t> out(static_cast<size_t>(x1 - x0) + kGuard, kUntouched);
        stretchRow(src.data(), sw, dw, x0, x1, out.data(), 0x00FFFFFFu, 0xFF000000u);
        for (int x = x0; x < x1; ++x) {
          const int64_t cell = static_cast<int64_t>(x) * sw / dw;
          const uint32_t want = (src[static_cast<size_t>(cell)] & 0x00FFFFFFu) | 0xFF000000u;
          ASSERT_EQ(out[static_cast<size_t>(x - x0)], want)
              << sw << " cells over " << dw << ", part [" << x0 << ", " << x1 << "), column " << x;
        }
        for (int i = 0; i < kGuard; ++i) {
          ASSERT_EQ(out[static_cast<size_t>(x1 - x0 + i)], kUntouched)
              << sw << " cells over " << dw << ", part [" << x0 << ", " << x1
              << "): wrote past its end";
        }
      }
    }
  }
}

// Out-of-range parts write nothing.
TEST(StretchRowTest, EmptyOrOutsidePartsWriteNothing) {
  const uint32_t src[4] = {1, 2, 3, 4};
  uint32_t out[8] = {};
  const int parts[][3] = {{10, 5, 5}, {10, 6, 5}, {10, -1, 3}, {10, 8, 11}, {0, 0, 1}};
  for (const auto& p : parts) {
    stretchRow(src, 4, p[0], p[1], p[2], out, 0xFFFFFFFFu, 0);
    for (const uint32_t word : out) ASSERT_EQ(word, 0u);
  }
}

}  // namespace
