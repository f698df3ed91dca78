// The glow with AVX2, eight cells per vector. Built with its own flags; it
// must call no inline function that other files also define, or the linker
// could hand them this file's AVX2 copy.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "render/glow_wide.h"

namespace {

struct Avx2 {
  typedef __m256i Vec;
  static constexpr int kLanes = 8;
  // The second load is the first moved on by one cell: a lane permute of each
  // gives a cell and its right neighbour.
  static constexpr int kSecondLoad = 1;

  static Vec load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(int32_t* p, Vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static void store(uint32_t* p, Vec x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static Vec set1(int32_t x) { return _mm256_set1_epi32(x); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
  static Vec mullo(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
  template <int n>
  static Vec shl(Vec a) { return _mm256_slli_epi32(a, n); }
  template <int n>
  static Vec shr(Vec a) { return _mm256_srli_epi32(a, n); }
  template <int n>
  static Vec sar(Vec a) { return _mm256_srai_epi32(a, n); }

  static void neighbours(Vec first, Vec second, Vec idx, Vec& p0, Vec& p1) {
    p0 = _mm256_permutevar8x32_epi32(first, idx);
    p1 = _mm256_permutevar8x32_epi32(second, idx);
  }
};

}  // namespace

void extractGreenAvx2(const uint32_t* surface, int32_t* plane) { extractGreenWide<Avx2>(surface, plane); }

void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassWide<Avx2>(src, dst, step, start, a);
}

void compositeGlowAvx2(const int32_t* glow, uint32_t* surface) { compositeGlowWide<Avx2>(glow, surface); }

void applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  applyGlowWide<Avx2>(surface, planeA, planeB, passes);
}

#endif
