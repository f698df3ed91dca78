// The glow with AVX-512, sixteen cells per vector. Built with its own flags;
// it must call no inline function that other files also define, or the linker
// could hand them this file's AVX-512 copy.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "render/glow_wide.h"

namespace {

struct Avx512 {
  typedef __m512i Vec;
  static constexpr int kLanes = 16;
  // The second load is the next sixteen cells: a two-register permute picks
  // a cell and its right neighbour from the 32.
  static constexpr int kSecondLoad = kLanes;

  static Vec load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static Vec load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void store(int32_t* p, Vec x) { _mm512_storeu_si512(p, x); }
  static void store(uint32_t* p, Vec x) { _mm512_storeu_si512(p, x); }
  static Vec set1(int32_t x) { return _mm512_set1_epi32(x); }
  static Vec add(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
  static Vec mullo(Vec a, Vec b) { return _mm512_mullo_epi32(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm512_and_si512(a, b); }
  static Vec or_(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static Vec min(Vec a, Vec b) { return _mm512_min_epi32(a, b); }
  template <int n>
  static Vec shl(Vec a) { return _mm512_slli_epi32(a, n); }
  template <int n>
  static Vec shr(Vec a) { return _mm512_srli_epi32(a, n); }
  template <int n>
  static Vec sar(Vec a) { return _mm512_srai_epi32(a, n); }

  static void neighbours(Vec first, Vec second, Vec idx, Vec& p0, Vec& p1) {
    p0 = _mm512_permutex2var_epi32(first, idx, second);
    p1 = _mm512_permutex2var_epi32(first, _mm512_add_epi32(idx, _mm512_set1_epi32(1)), second);
  }
};

}  // namespace

void extractGreenAvx512(const uint32_t* surface, int32_t* plane) { extractGreenWide<Avx512>(surface, plane); }

void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  zoomBlendPassWide<Avx512>(src, dst, step, start, a);
}

void compositeGlowAvx512(const int32_t* glow, uint32_t* surface) { compositeGlowWide<Avx512>(glow, surface); }

void applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  applyGlowWide<Avx512>(surface, planeA, planeB, passes);
}

#endif
