// The step with AVX-512: eight cells per vector of doubles. Built with its own
// flags; it must call no inline function that other files also define, or the
// linker could hand them this file's AVX-512 copy.
#include "effect/step_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "effect/step_rows.h"

namespace {

inline __m512d widen(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
inline __m256 narrow(__m512d x) { return _mm512_cvtpd_ps(x); }
inline __m512d load(const double* p) { return _mm512_loadu_pd(p); }

struct Avx512Kernel {
  static void widen(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 8) _mm512_storeu_pd(dst + j, ::widen(src + j));
  }

  // The operations and their order are those of the plain kernel: the rate
  // pass, then the integration of the same cells from their old values.
  static void stepRow(const double* const u[3], const double* const v[3], float* dU, float* dV, float* U, float* V,
                      int n, const StepConstants& c) {
    const __m512d du = _mm512_set1_pd(c.du);
    const __m512d dv = _mm512_set1_pd(c.dv);
    const __m512d F = _mm512_set1_pd(c.F);
    const __m512d kPlusF = _mm512_set1_pd(c.kPlusF);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d three = _mm512_set1_pd(3.0);
    const __m512d four = _mm512_set1_pd(4.0);
    const __m512d bias = _mm512_set1_pd(1e-30);
    for (int j = 0; j < n; j += 8) {
      const __m512d uc = load(u[1] + j);
      const __m512d vc = load(v[1] + j);
      const __m512d uvv = _mm512_mul_pd(_mm512_mul_pd(uc, vc), vc);
      const __m512d reactU = _mm512_cvtps_pd(narrow(_mm512_sub_pd(_mm512_mul_pd(F, _mm512_sub_pd(one, uc)), uvv)));
      const __m512d reactV = _mm512_cvtps_pd(narrow(_mm512_sub_pd(uvv, _mm512_mul_pd(kPlusF, vc))));
      // Right, left, below, above.
      const __m512d sumU = _mm512_add_pd(
          _mm512_add_pd(_mm512_add_pd(load(u[1] + j + 1), load(u[1] + j - 1)), load(u[2] + j)), load(u[0] + j));
      const __m512d sumV = _mm512_add_pd(
          _mm512_add_pd(_mm512_add_pd(load(v[1] + j + 1), load(v[1] + j - 1)), load(v[2] + j)), load(v[0] + j));
      const __m256 rateU = narrow(_mm512_add_pd(reactU, _mm512_mul_pd(du, _mm512_sub_pd(sumU, _mm512_mul_pd(four, uc)))));
      const __m256 rateV = narrow(_mm512_add_pd(reactV, _mm512_mul_pd(dv, _mm512_sub_pd(sumV, _mm512_mul_pd(four, vc)))));
      _mm256_storeu_ps(dU + j, rateU);
      _mm256_storeu_ps(dV + j, rateV);
      _mm256_storeu_ps(U + j, narrow(_mm512_add_pd(uc, _mm512_add_pd(_mm512_mul_pd(three, _mm512_cvtps_pd(rateU)), bias))));
      _mm256_storeu_ps(V + j, narrow(_mm512_add_pd(vc, _mm512_add_pd(_mm512_mul_pd(three, _mm512_cvtps_pd(rateV)), bias))));
    }
  }
};

}  // namespace

void reactionStepAvx512(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double k = params.kill;
  const double F = params.feed;
  const StepConstants c = {params.du, params.dv, F, k + F};
  stepRowsFused<Avx512Kernel>(U, V, dU, dV, c);
}

#endif
