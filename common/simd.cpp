#include "common/simd.h"

#include <cstdint>

#if defined(TARNEL_SSE2_KERNELS)
#include <cpuid.h>
#endif

namespace {

#if defined(TARNEL_WIDE_KERNELS)
// The extended control register XCR0: which register states the OS saves on a
// context switch. Read with the raw opcode's mnemonic so that no -mxsave is
// needed for this file.
uint64_t readXcr0() {
  uint32_t lo = 0;
  uint32_t hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}
#endif

// Whether this program holds the level's kernels at all.
constexpr bool kBuilt[] = {
#define TARNEL_SIMD_BUILT_ROW(level, name, built) built != 0,
    TARNEL_SIMD_LEVELS(TARNEL_SIMD_BUILT_ROW)
#undef TARNEL_SIMD_BUILT_ROW
};

// Whether this CPU, under this OS, runs the level's instructions.
bool cpuHasLevel(SimdLevel level) {
  if (!kBuilt[static_cast<int>(level)]) return false;
  switch (level) {
    case SimdLevel::Scalar:
      return true;
#if defined(TARNEL_SSE2_KERNELS)
    case SimdLevel::Sse2: {
      unsigned a = 0, b = 0, c = 0, d = 0;
      if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
      return (d & (1u << 26)) != 0;
    }
#endif
#if defined(TARNEL_WIDE_KERNELS)
    case SimdLevel::Avx2:
    case SimdLevel::Avx512: {
      unsigned a = 0, b = 0, c = 0, d = 0;
      if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
      const bool osxsave = (c & (1u << 27)) != 0;
      const bool avx = (c & (1u << 28)) != 0;
      if (!osxsave || !avx) return false;
      const uint64_t xcr0 = readXcr0();
      // SSE and AVX state (bits 1, 2) saved by the OS.
      if ((xcr0 & 0x6u) != 0x6u) return false;
      if (__get_cpuid_max(0, nullptr) < 7) return false;
      __cpuid_count(7, 0, a, b, c, d);
      const bool avx2 = (b & (1u << 5)) != 0;
      if (level == SimdLevel::Avx2) return avx2;
      // Opmask and both halves of the 512-bit registers (bits 5, 6, 7).
      if ((xcr0 & 0xE6u) != 0xE6u) return false;
      const bool f = (b & (1u << 16)) != 0;
      const bool dq = (b & (1u << 17)) != 0;
      const bool bw = (b & (1u << 30)) != 0;
      const bool vl = (b & (1u << 31)) != 0;
      return avx2 && f && dq && bw && vl;
    }
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
    case SimdLevel::Simd128:
      // SIMD instructions are all through this module: a browser that could
      // load it runs them. The page loads the plain module elsewhere.
      return true;
#endif
    default:
      return false;
  }
}

// -1 until the first question; then the chosen level for the process.
int supportedMask = -1;
int activeLevel = -1;

void detectOnce() {
  if (supportedMask >= 0) return;
  int mask = 0;
  int best = 0;
  for (int n = 0; n < kSimdLevelCount; ++n) {
    if (cpuHasLevel(static_cast<SimdLevel>(n))) {
      mask |= 1 << n;
      best = n;
    }
  }
  supportedMask = mask;
  activeLevel = best;
}

// Decided while the program starts, before any frame.
const bool detectedAtStartUp = (detectOnce(), true);

}  // namespace

bool simdLevelSupported(SimdLevel level) {
  detectOnce();
  const int n = static_cast<int>(level);
  return n >= 0 && n < kSimdLevelCount && (supportedMask & (1 << n)) != 0;
}

SimdLevel simdBestLevel() {
  detectOnce();
  int best = 0;
  for (int n = 0; n < kSimdLevelCount; ++n) {
    if ((supportedMask & (1 << n)) != 0) best = n;
  }
  return static_cast<SimdLevel>(best);
}

SimdLevel simdActiveLevel() {
  detectOnce();
  return static_cast<SimdLevel>(activeLevel);
}

bool simdForceLevel(SimdLevel level) {
  if (!simdLevelSupported(level)) return false;
  activeLevel = static_cast<int>(level);
  return true;
}

const char* simdLevelName(SimdLevel level) {
  static const char* const kNames[] = {
#define TARNEL_SIMD_NAME_ROW(level, name, built) name,
      TARNEL_SIMD_LEVELS(TARNEL_SIMD_NAME_ROW)
#undef TARNEL_SIMD_NAME_ROW
  };
  const int n = static_cast<int>(level);
  return n >= 0 && n < kSimdLevelCount ? kNames[n] : "unknown";
}
