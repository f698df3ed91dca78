// The step with SSE2: two cells per vector of doubles. SSE2 is the baseline
// of every x86 build, the 32-bit Windows one included. It must call no inline
// function that other files also define, so that the linker never mixes
// copies built with different flags.
#include "effect/step_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include <emmintrin.h>

#include "effect/step_rows.h"

namespace {

// Two floats are stored as one 64-bit word with the integer form, which takes
// the may-alias vector type; the double form would write float memory through
// a double*.
inline __m128d narrowWiden(__m128d x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }
// The two floats in the low half of x.
inline void storePair(float* p, __m128 x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(x)); }
inline __m128d load(const double* p) { return _mm_loadu_pd(p); }

struct Sse2Kernel {
  static void widen(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) {
      const __m128 x = _mm_loadu_ps(src + j);
      _mm_storeu_pd(dst + j, _mm_cvtps_pd(x));
      _mm_storeu_pd(dst + j + 2, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
    }
  }

  // The operations and their order are those of the plain kernel: the rate
  // pass, then the integration of the same cells from their old values.
  static void stepRow(const double* const u[3], const double* const v[3], float* dU, float* dV, float* U, float* V,
                      int n, const StepConstants& c) {
    const __m128d du = _mm_set1_pd(c.du);
    const __m128d dv = _mm_set1_pd(c.dv);
    const __m128d F = _mm_set1_pd(c.F);
    const __m128d kPlusF = _mm_set1_pd(c.kPlusF);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d three = _mm_set1_pd(3.0);
    const __m128d four = _mm_set1_pd(4.0);
    const __m128d bias = _mm_set1_pd(1e-30);
    for (int j = 0; j < n; j += 2) {
      const __m128d uc = load(u[1] + j);
      const __m128d vc = load(v[1] + j);
      const __m128d uvv = _mm_mul_pd(_mm_mul_pd(uc, vc), vc);
      const __m128d reactU = narrowWiden(_mm_sub_pd(_mm_mul_pd(F, _mm_sub_pd(one, uc)), uvv));
      const __m128d reactV = narrowWiden(_mm_sub_pd(uvv, _mm_mul_pd(kPlusF, vc)));
      // Right, left, below, above.
      const __m128d sumU =
          _mm_add_pd(_mm_add_pd(_mm_add_pd(load(u[1] + j + 1), load(u[1] + j - 1)), load(u[2] + j)), load(u[0] + j));
      const __m128d sumV =
          _mm_add_pd(_mm_add_pd(_mm_add_pd(load(v[1] + j + 1), load(v[1] + j - 1)), load(v[2] + j)), load(v[0] + j));
      const __m128 rateU = _mm_cvtpd_ps(_mm_add_pd(reactU, _mm_mul_pd(du, _mm_sub_pd(sumU, _mm_mul_pd(four, uc)))));
      const __m128 rateV = _mm_cvtpd_ps(_mm_add_pd(reactV, _mm_mul_pd(dv, _mm_sub_pd(sumV, _mm_mul_pd(four, vc)))));
      storePair(dU + j, rateU);
      storePair(dV + j, rateV);
      storePair(U + j, _mm_cvtpd_ps(_mm_add_pd(uc, _mm_add_pd(_mm_mul_pd(three, _mm_cvtps_pd(rateU)), bias))));
      storePair(V + j, _mm_cvtpd_ps(_mm_add_pd(vc, _mm_add_pd(_mm_mul_pd(three, _mm_cvtps_pd(rateV)), bias))));
    }
  }
};

}  // namespace

void reactionStepSse2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double k = params.kill;
  const double F = params.feed;
  const StepConstants c = {params.du, params.dv, F, k + F};
  stepRowsFused<Sse2Kernel>(U, V, dU, dV, c);
}

#endif
