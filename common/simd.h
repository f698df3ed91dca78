// Which vector instruction set the kernels use. The level is chosen once, from
// what the CPU and the operating system support, the first time anything asks
// for it; tests and the benchmark can force any supported level to compare
// kernels within one process. Every level gives bit-identical results.
#pragma once

// Which kernel files this target builds. SSE2 is the baseline of every x86
// build. The AVX2 and AVX-512 kernels are built for 64-bit x86 only (the build
// defines TARNEL_WIDE_KERNELS when it compiles them, cmake/kernels.cmake):
// 32-bit Windows does not keep the stack 32-byte aligned for their register
// spills, so SSE2 is the top level there. Other CPUs run the plain kernels.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define TARNEL_SSE2_KERNELS 1
#endif
#if defined(TARNEL_WIDE_KERNELS) && !defined(__x86_64__)
#error "the AVX2 and AVX-512 kernels are built for 64-bit x86 only"
#endif
// The page is built twice: a module with WebAssembly SIMD kernels (the build
// defines TARNEL_BUILD_WASM_SIMD_KERNELS for it) and a plain one for browsers
// without SIMD, which must hold no SIMD instruction at all.
#if defined(__wasm__) && defined(TARNEL_BUILD_WASM_SIMD_KERNELS)
#define TARNEL_WASM_SIMD_KERNELS 1
#endif

// 1 where this program holds a level's kernel files, 0 where it does not: the
// last column of TARNEL_SIMD_LEVELS.
#if defined(TARNEL_SSE2_KERNELS)
#define TARNEL_SIMD_BUILT_SSE2 1
#else
#define TARNEL_SIMD_BUILT_SSE2 0
#endif
#if defined(TARNEL_WIDE_KERNELS)
#define TARNEL_SIMD_BUILT_WIDE 1
#else
#define TARNEL_SIMD_BUILT_WIDE 0
#endif
#if defined(TARNEL_WASM_SIMD_KERNELS)
#define TARNEL_SIMD_BUILT_WASM 1
#else
#define TARNEL_SIMD_BUILT_WASM 0
#endif

// Every level, one row each, from the plain kernels up: where several are
// supported the last one is the best. A row names the level in the code (its
// SimdLevel and the suffix of its kernel tables: kRenderKernelsSse2, ...), in
// tests and the benchmark, and says whether this program holds its kernels.
// Each layer with kernels keeps one table of them per level (render/kernels.h,
// effect/kernels.h), filled in that level's own file and picked out by the
// active level; a new level is a row here, its detection in simd.cpp, its
// adapter (common/lanes_*.h), one kernel file per layer and its flags
// (cmake/kernels.cmake): docs/layout.md gives the recipe.
//   ROW(level, name, built)
#define TARNEL_SIMD_LEVELS(ROW)                  \
  ROW(Scalar, "scalar", 1)                       \
  ROW(Sse2, "sse2", TARNEL_SIMD_BUILT_SSE2)      \
  ROW(Avx2, "avx2", TARNEL_SIMD_BUILT_WIDE)      \
  ROW(Avx512, "avx512", TARNEL_SIMD_BUILT_WIDE)  \
  ROW(Simd128, "simd128", TARNEL_SIMD_BUILT_WASM)

// Scalar: the plain reference kernels. Sse2: the baseline of every x86 build,
// including 32-bit Windows. Avx2: 64-bit x86 builds only. Avx512: F, BW, DQ
// and VL; 64-bit x86 builds only. Simd128: WebAssembly SIMD, the page's SIMD
// module only.
enum class SimdLevel {
#define TARNEL_SIMD_ENUM_ROW(level, name, built) level,
  TARNEL_SIMD_LEVELS(TARNEL_SIMD_ENUM_ROW)
#undef TARNEL_SIMD_ENUM_ROW
};
#define TARNEL_SIMD_COUNT_ROW(level, name, built) +1
constexpr int kSimdLevelCount = 0 TARNEL_SIMD_LEVELS(TARNEL_SIMD_COUNT_ROW);
#undef TARNEL_SIMD_COUNT_ROW

// TARNEL_SIMD_IF_BUILT(built, x): x where built is 1, nullptr where it is 0.
// A layer's list of tables takes, for each level, the address of that level's
// table only where its file is built, so that no program names a table it
// does not hold.
#define TARNEL_SIMD_IF_BUILT(built, x) TARNEL_SIMD_IF_BUILT_(built, x)
#define TARNEL_SIMD_IF_BUILT_(built, x) TARNEL_SIMD_IF_BUILT_##built(x)
#define TARNEL_SIMD_IF_BUILT_0(x) nullptr
#define TARNEL_SIMD_IF_BUILT_1(x) x

// Compiled into this program and usable on this CPU under this OS.
bool simdLevelSupported(SimdLevel level);
// The best supported level.
SimdLevel simdBestLevel();
// The level whose kernel tables every stage runs: simdBestLevel(), chosen
// once as the program starts, unless forced.
SimdLevel simdActiveLevel();
// Forces a level for the rest of the process (or until forced again). Returns
// false, and leaves the active level alone, when the level is not supported.
bool simdForceLevel(SimdLevel level);
// "scalar", "sse2", "avx2", "avx512", "simd128".
const char* simdLevelName(SimdLevel level);
