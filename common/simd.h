// Which vector instruction set the kernels use. The level is chosen once, from
// what the CPU and the operating system support, the first time anything asks
// for it; tests and the benchmark can force any supported level to compare
// kernels within one process. Every level gives bit-identical results.
#pragma once

// Which kernel files this target builds. SSE2 is the baseline of every x86
// build. The AVX2 and AVX-512 kernels are built for 64-bit x86 only (the build
// defines TARNEL_BUILD_WIDE_KERNELS when it compiles them): 32-bit Windows does
// not keep the stack 32-byte aligned for their register spills, so SSE2 is the
// top level there. Other CPUs run the plain kernels.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define TARNEL_SSE2_KERNELS 1
#endif
#if defined(__x86_64__) && defined(TARNEL_BUILD_WIDE_KERNELS)
#define TARNEL_WIDE_KERNELS 1
#endif
// The page is built twice: a module with WebAssembly SIMD kernels (the build
// defines TARNEL_BUILD_WASM_SIMD_KERNELS for it) and a plain one for browsers
// without SIMD, which must hold no SIMD instruction at all.
#if defined(__wasm__) && defined(TARNEL_BUILD_WASM_SIMD_KERNELS)
#define TARNEL_WASM_SIMD_KERNELS 1
#endif

enum class SimdLevel {
  Scalar = 0,  // the plain reference kernels
  Sse2 = 1,    // the baseline of every x86 build, including 32-bit Windows
  Avx2 = 2,    // 64-bit x86 builds only
  Avx512 = 3,  // F, BW, DQ and VL; 64-bit x86 builds only
  Simd128 = 4, // WebAssembly SIMD: the page's SIMD module only
};
constexpr int kSimdLevelCount = 5;

// Compiled into this program and usable on this CPU under this OS.
bool simdLevelSupported(SimdLevel level);
// The best supported level.
SimdLevel simdBestLevel();
// The level the kernels dispatch on: simdBestLevel() unless forced.
SimdLevel simdActiveLevel();
// Forces a level for the rest of the process (or until forced again). Returns
// false, and leaves the active level alone, when the level is not supported.
bool simdForceLevel(SimdLevel level);
// "scalar", "sse2", "avx2", "avx512", "simd128".
const char* simdLevelName(SimdLevel level);
