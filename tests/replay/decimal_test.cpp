// Reaction values as text: every decimal read as the float nearest to it
// (checked against glibc's strtof, which rounds correctly, on hand-picked
// values, random ones and the exact midpoints between floats), and every
// float written as the shortest decimal that reads back (checked against
// std::to_chars, the standard's shortest form).
#include "replay/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float fromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

DecimalResult parse(const std::string& text, float& value) {
  return parseUnitDecimal(text.data(), text.size(), value);
}

// glibc's reading, correctly rounded for any number of digits.
uint32_t reference(const std::string& text) { return bitsOf(std::strtof(text.c_str(), nullptr)); }

std::string format(float value) {
  char out[kMaxUnitDecimalLength + 1];
  const size_t n = formatUnitDecimal(value, out, sizeof out);
  return std::string(out, n);
}

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// 2^-150, half the smallest float, exactly.
const char kHalfSmallest[] =
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094"
    "181060791015625e-46";

TEST(ReplayDecimal, ReadsEachFormAsTheNearestFloat) {
  const std::string zeros1000(1000, '0');
  const char* const good[] = {
      "0", "00", "0.0", "0.", ".0", ".5", "1", "1.", "1.0", "1.000", "001",
      "0.06", "0.03", "0.055", "0.04325", "0.0465", "0.0833333333333333",
      "1e-5", "6E-2", "0.6e-1", "0.1e+1", "0.1e1", "10e-1", "100e-2", "0e99999999999999999999",
      // Rounded up to 1, though written below it.
      "0.99999999", "0.99999997", "0.9999999701976776",
      // The float of 0.06, written out exactly.
      "0.0599999986588954925537109375",
      // The smallest float, half of it (a tie, to 0, the even one), just above
      // half, and below it.
      "1.401298464324817e-45", kHalfSmallest, "7.0064923216240861e-46", "1e-46",
      "1e-38", "1.1754943508222875e-38", "1.1754942106924411e-38",
  };
  for (const char* text : good) {
    float value = -1.0f;
    ASSERT_EQ(parse(text, value), kDecimalOk) << text;
    EXPECT_EQ(bitsOf(value), reference(text)) << text;
  }
  float value = -1.0f;
  EXPECT_EQ(parse("0.06", value), kDecimalOk);
  EXPECT_EQ(bitsOf(value), 0x3D75C28Fu);
  EXPECT_EQ(parse("0.99999999", value), kDecimalOk);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(parse(kHalfSmallest, value), kDecimalOk);
  EXPECT_EQ(bitsOf(value), 0u) << "a tie goes to the even float";
  EXPECT_EQ(parse("0." + zeros1000 + "1", value), kDecimalOk);
  EXPECT_EQ(bitsOf(value), 0u);
  // Digits far past the kept ones still count, as whether any is non-zero.
  const std::string half = kHalfSmallest;
  EXPECT_EQ(parse(half.substr(0, half.size() - 4) + zeros1000 + "1e-46", value), kDecimalOk);
  EXPECT_EQ(bitsOf(value), 1u) << "just above the tie";
  EXPECT_EQ(parse("0.0000001" + zeros1000, value), kDecimalOk);
  EXPECT_EQ(bitsOf(value), reference("0.0000001"));
}

TEST(ReplayDecimal, RefusesAllButNumbersFrom0To1) {
  const std::pair<std::string, DecimalResult> bad[] = {
      {"", kDecimalMalformed},          {".", kDecimalMalformed},
      {"-0", kDecimalNegative},         {"-0.0", kDecimalNegative},
      {"-0.5", kDecimalNegative},       {"-", kDecimalNegative},
      {"+0.5", kDecimalMalformed},      {" 0.5", kDecimalMalformed},
      {"0.5 ", kDecimalMalformed},      {"0,5", kDecimalMalformed},
      {"0.5.", kDecimalMalformed},      {"..5", kDecimalMalformed},
      {"nan", kDecimalMalformed},       {"NaN", kDecimalMalformed},
      {"inf", kDecimalMalformed},       {"Infinity", kDecimalMalformed},
      {"0x1p-3", kDecimalMalformed},    {"1e", kDecimalMalformed},
      {"1e+", kDecimalMalformed},       {"1e-", kDecimalMalformed},
      {"e5", kDecimalMalformed},        {".e5", kDecimalMalformed},
      {"5e5e5", kDecimalMalformed},     {"0.5f", kDecimalMalformed},
      {std::string("0.5\0", 4), kDecimalMalformed},
      {"1.0000001", kDecimalAboveOne},  {"1.00000000000000000001", kDecimalAboveOne},
      {"2", kDecimalAboveOne},          {"10", kDecimalAboveOne},
      {"1e1", kDecimalAboveOne},        {"0.1e2", kDecimalAboveOne},
      {"1e99999999999999999999", kDecimalAboveOne},
      {"99999999999999999999999999999999999999999999", kDecimalAboveOne},
  };
  for (const auto& [text, why] : bad) {
    float value = 0.25f;
    EXPECT_EQ(parse(text, value), why) << text;
    EXPECT_EQ(value, 0.25f) << text << ": a refused value is not stored";
  }
}

TEST(ReplayDecimal, RandomDecimalsRoundAsStrtofDoes) {
  uint32_t state = 4711;
  for (int round = 0; round < 20000; ++round) {
    // 1 to 40 significant digits, placed from 10^-46 to 10^0, plain or with
    // an exponent.
    const int digits = 1 + static_cast<int>(nextRandom(state) % 40);
    std::string d;
    for (int i = 0; i < digits; ++i) d += static_cast<char>('0' + (nextRandom(state) >> 8) % 10);
    const int zeros = static_cast<int>(nextRandom(state) % 47);
    std::string text;
    if (nextRandom(state) % 2 == 0) {
      text = "0." + std::string(static_cast<size_t>(zeros), '0') + d;
    } else {
      text = d.substr(0, 1) + "." + d.substr(1) + "e-" + std::to_string(zeros + 1);
    }
    float value = 0.0f;
    ASSERT_EQ(parse(text, value), kDecimalOk) << text;
    ASSERT_EQ(bitsOf(value), reference(text)) << text;
  }
}

TEST(ReplayDecimal, MidpointsBetweenFloatsRoundToEvenAndTheirNeighboursAway) {
  uint32_t state = 99;
  for (int round = 0; round < 5000; ++round) {
    // Every part of the range: denormals, small and large normals.
    uint32_t bits = nextRandom(state) % 0x3F800000u;
    if (round % 4 == 0) bits %= 0x01000000u;
    const double low = fromBits(bits);
    const double high = fromBits(bits + 1);
    const double mid = (low + high) / 2;  // exact: 25 significant bits
    char exact[200];
    std::snprintf(exact, sizeof exact, "%.130e", mid);  // glibc prints it exactly
    char below[200];
    std::snprintf(below, sizeof below, "%.130e", std::nextafter(mid, 0.0));
    std::string text = exact;
    const size_t e = text.find('e');
    const std::string above = text.substr(0, e) + std::string(20, '0') + "1" + text.substr(e);
    for (const std::string& t : {text, std::string(below), above}) {
      float value = 0.0f;
      ASSERT_EQ(parse(t, value), kDecimalOk) << t;
      ASSERT_EQ(bitsOf(value), reference(t)) << t;
    }
    float value = 0.0f;
    parse(text, value);
    EXPECT_EQ(bitsOf(value) % 2, 0u) << text;
  }
}

TEST(ReplayDecimal, WritesTheShortestDecimalThatReadsBack) {
  const std::pair<float, const char*> known[] = {
      {0.0f, "0"},          {1.0f, "1"},          {0.06f, "0.06"},      {0.04325f, "0.04325"},
      {0.0465f, "0.0465"},  {0.5f, "0.5"},        {1e-7f, "0.0000001"}, {0.1f, "0.1"},
      {fromBits(1), "0.000000000000000000000000000000000000000000001"},
      {fromBits(0x3F7FFFFFu), "0.99999994"},
  };
  for (const auto& [value, text] : known) EXPECT_EQ(format(value), text) << text;
  // Every float from 0 to 1 at a stride, and the ends of its ranges: what
  // std::to_chars gives in fixed form, and it reads back.
  uint32_t state = 5;
  uint32_t sample[40000];
  int count = 0;
  for (uint32_t b : {0x1u, 0x2u, 0x007FFFFFu, 0x00800000u, 0x3F7FFFFEu, 0x3F7FFFFFu, 0x3F800000u}) {
    sample[count++] = b;
  }
  for (uint64_t bits = 0; bits <= 0x3F800000u; bits += 1 + nextRandom(state) % 60000) {
    sample[count++] = static_cast<uint32_t>(bits);
  }
  {
    for (int i = 0; i < count; ++i) {
      const uint32_t b = sample[i];
      const float value = fromBits(b);
      char want[100];
      const auto r = std::to_chars(want, want + sizeof want, value, std::chars_format::fixed);
      const std::string text = format(value);
      ASSERT_EQ(text, std::string(want, r.ptr)) << b;
      float back = -1.0f;
      ASSERT_EQ(parse(text, back), kDecimalOk) << text;
      ASSERT_EQ(bitsOf(back), b) << text;
      ASSERT_LE(text.size(), kMaxUnitDecimalLength);
    }
  }
}

TEST(ReplayDecimal, WritesNothingForValuesOutside0To1OrTooSmallABuffer) {
  for (float value : {-0.0f, -1e-30f, -1.0f, 1.0000001f, 2.0f, INFINITY, NAN, -NAN}) {
    char out[kMaxUnitDecimalLength + 1] = "x";
    EXPECT_EQ(formatUnitDecimal(value, out, sizeof out), 0u) << value;
    EXPECT_STREQ(out, "");
  }
  char small[kMaxUnitDecimalLength] = "x";
  EXPECT_EQ(formatUnitDecimal(0.5f, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

TEST(ReplayDecimal, LengthOfTheNumberAtTheStart) {
  const std::pair<const char*, size_t> cases[] = {
      {"0.06k0.1", 4}, {"1e-5v2", 4},  {"6E-2", 4}, {".5f", 2},  {"5.", 2},
      {"e5", 0},       {"5e", 2},      {"5ex", 2},  {"-1", 0},   {"1.2.3", 3},
      {"0.5,1", 3},    {"inf", 0},     {"", 0},     {"12e+3u", 5},
  };
  for (const auto& [text, length] : cases) {
    EXPECT_EQ(unitDecimalLength(text, std::strlen(text)), length) << text;
  }
}

}  // namespace
