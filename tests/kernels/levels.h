// Shared by the kernel tests: the instruction-set levels this CPU runs, and
// forcing one for the length of a scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common/simd.h"

inline std::vector<SimdLevel> supportedLevels() {
  std::vector<SimdLevel> out;
  for (int n = 0; n < kSimdLevelCount; ++n) {
    if (simdLevelSupported(static_cast<SimdLevel>(n))) out.push_back(static_cast<SimdLevel>(n));
  }
  return out;
}

// Lets test names and messages show the level by name.
inline void PrintTo(SimdLevel level, std::ostream* os) { *os << simdLevelName(level); }

inline std::string levelTestName(const ::testing::TestParamInfo<SimdLevel>& info) {
  return simdLevelName(info.param);
}

// Runs the enclosed code at one level, then goes back to the best one.
struct ForcedLevel {
  explicit ForcedLevel(SimdLevel level) { EXPECT_TRUE(simdForceLevel(level)); }
  ~ForcedLevel() { simdForceLevel(simdBestLevel()); }
  ForcedLevel(const ForcedLevel&) = delete;
  ForcedLevel& operator=(const ForcedLevel&) = delete;
};

inline uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float floatFromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Index of the first word where two arrays of 32-bit words differ, -1 if none.
inline int firstDifference(const void* a, const void* b, int words) {
  const uint32_t* x = static_cast<const uint32_t*>(a);
  const uint32_t* y = static_cast<const uint32_t*>(b);
  for (int i = 0; i < words; ++i) {
    if (x[i] != y[i]) return i;
  }
  return -1;
}
