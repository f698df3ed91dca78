// The step with AVX2: four cells per vector of doubles. Built with its own
// flags; it must call no inline function that other files also define, or the
// linker could hand them this file's AVX2 copy.
#include "effect/step_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "effect/step_rows.h"

namespace {

inline __m256d widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline __m128 narrow(__m256d x) { return _mm256_cvtpd_ps(x); }
inline __m256d load(const double* p) { return _mm256_loadu_pd(p); }

struct Avx2Kernel {
  static void widen(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) _mm256_storeu_pd(dst + j, ::widen(src + j));
  }

  // The operations and their order are those of the plain kernel: the rate
  // pass, then the integration of the same cells from their old values.
  static void stepRow(const double* const u[3], const double* const v[3], float* dU, float* dV, float* U, float* V,
                      int n, const StepConstants& c) {
    const __m256d du = _mm256_set1_pd(c.du);
    const __m256d dv = _mm256_set1_pd(c.dv);
    const __m256d F = _mm256_set1_pd(c.F);
    const __m256d kPlusF = _mm256_set1_pd(c.kPlusF);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256d bias = _mm256_set1_pd(1e-30);
    for (int j = 0; j < n; j += 4) {
      const __m256d uc = load(u[1] + j);
      const __m256d vc = load(v[1] + j);
      const __m256d uvv = _mm256_mul_pd(_mm256_mul_pd(uc, vc), vc);
      const __m256d reactU = _mm256_cvtps_pd(narrow(_mm256_sub_pd(_mm256_mul_pd(F, _mm256_sub_pd(one, uc)), uvv)));
      const __m256d reactV = _mm256_cvtps_pd(narrow(_mm256_sub_pd(uvv, _mm256_mul_pd(kPlusF, vc))));
      // Right, left, below, above.
      const __m256d sumU = _mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(load(u[1] + j + 1), load(u[1] + j - 1)), load(u[2] + j)), load(u[0] + j));
      const __m256d sumV = _mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(load(v[1] + j + 1), load(v[1] + j - 1)), load(v[2] + j)), load(v[0] + j));
      const __m128 rateU = narrow(_mm256_add_pd(reactU, _mm256_mul_pd(du, _mm256_sub_pd(sumU, _mm256_mul_pd(four, uc)))));
      const __m128 rateV = narrow(_mm256_add_pd(reactV, _mm256_mul_pd(dv, _mm256_sub_pd(sumV, _mm256_mul_pd(four, vc)))));
      _mm_storeu_ps(dU + j, rateU);
      _mm_storeu_ps(dV + j, rateV);
      _mm_storeu_ps(U + j, narrow(_mm256_add_pd(uc, _mm256_add_pd(_mm256_mul_pd(three, _mm256_cvtps_pd(rateU)), bias))));
      _mm_storeu_ps(V + j, narrow(_mm256_add_pd(vc, _mm256_add_pd(_mm256_mul_pd(three, _mm256_cvtps_pd(rateV)), bias))));
    }
  }
};

}  // namespace

void reactionStepAvx2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  const double k = params.kill;
  const double F = params.feed;
  const StepConstants c = {params.du, params.dv, F, k + F};
  stepRowsFused<Avx2Kernel>(U, V, dU, dV, c);
}

#endif
