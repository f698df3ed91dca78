// The off-screen surface our layer provides: one top-down 32-bit DIB section
// of zeroed pixels, selected into a memory context as the blit source.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32.h"
#include "tests/platform/headless.h"

namespace {

BITMAPINFO surfaceInfo(LONG width, LONG height, WORD bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

TEST(DibSection, IsZeroedWritableAndOnlyOneAtATime) {
  static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header's size is part of its format");
  const BITMAPINFO info = surfaceInfo(256, -256, 32);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  uint32_t* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(pixels[i], 0u) << i;
  pixels[0] = 0xFFFFFFFFu;
  pixels[65535] = 0x01020304u;

  void* second = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &second, nullptr, 0), nullptr);
  EXPECT_EQ(second, nullptr);

  // Selected, it cannot be deleted; deselected, it can, and a new one is zeroed again.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ original = SelectObject(dc, bitmap);
  ASSERT_NE(original, nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(dc, original), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(static_cast<uint32_t*>(bits)[0], 0u);
  EXPECT_EQ(static_cast<uint32_t*>(bits)[65535], 0u);
  EXPECT_TRUE(DeleteObject(bitmap));
}

struct RefusedCase {
  const char* name;
  LONG width;
  LONG height;
  WORD bits;
};

// Only what the surface is can be made; anything else fails cleanly rather
// than handing out memory of the wrong shape.
const RefusedCase kRefused[] = {
    {"bottom_up", 256, 256, 32},  {"24_bit", 256, -256, 24},  {"too_large", 512, -256, 32},
    {"zero_width", 0, -256, 32},  {"zero_height", 256, 0, 32}, {"huge", 0x40000000, -0x40000000, 32},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDib : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDib, ReturnsNullAndNoBits) {
  const BITMAPINFO info = surfaceInfo(GetParam().width, GetParam().height, GetParam().bits);
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RefusedDib, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
