// The step with SSE2: two cells per vector of doubles. SSE2 is the baseline
// of every x86 build, the 32-bit Windows one included. It must call no inline
// function that other files also define, so that the linker never mixes
// copies built with different flags.
#include "effect/step_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include <emmintrin.h>

#include "effect/step_rows.h"

namespace {

struct Sse2 {
  typedef __m128d Vec;
  typedef __m128 Narrow;  // two floats in the low half
  static constexpr int kLanes = 2;

  static Vec load(const double* p) { return _mm_loadu_pd(p); }
  static Vec set1(double x) { return _mm_set1_pd(x); }
  static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
  static Narrow narrow(Vec x) { return _mm_cvtpd_ps(x); }
  static Vec widen(Narrow x) { return _mm_cvtps_pd(x); }
  // Two floats are stored as one 64-bit word with the integer form, which
  // takes the may-alias vector type; the double form would write float memory
  // through a double*.
  static void store(float* p, Narrow x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(x)); }

  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const __m128 x = _mm_loadu_ps(src + j);
      _mm_storeu_pd(dst + j, _mm_cvtps_pd(x));
      _mm_storeu_pd(dst + j + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    }
  }
};

}  // namespace

void reactionStepSse2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Sse2>(U, V, dU, dV, params);
}

#endif
