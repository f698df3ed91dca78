// The step with AVX2: four cells per vector of doubles. Built with its own
// flags; it must call no inline function that other files also define, or the
// linker could hand them this file's AVX2 copy.
#include "effect/step_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "effect/step_rows.h"

namespace {

inline __m256d widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline void narrowStore(float* p, __m256d x) { _mm_storeu_ps(p, _mm256_cvtpd_ps(x)); }
inline __m256d narrowWiden(__m256d x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }

struct Avx2Kernel {
  // The operations and their order are those of the plain kernel.
  static void rate(const float* const uN[5], const float* const vN[5], float* dU, float* dV, int n,
                   const StepConstants& c) {
    const __m256d du = _mm256_set1_pd(c.du);
    const __m256d dv = _mm256_set1_pd(c.dv);
    const __m256d F = _mm256_set1_pd(c.F);
    const __m256d kPlusF = _mm256_set1_pd(c.kPlusF);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d four = _mm256_set1_pd(4.0);
    for (int j = 0; j < n; j += 4) {
      const __m256d u = widen(uN[0] + j);
      const __m256d v = widen(vN[0] + j);
      const __m256d uvv = _mm256_mul_pd(_mm256_mul_pd(u, v), v);
      const __m256d reactU = narrowWiden(_mm256_sub_pd(_mm256_mul_pd(F, _mm256_sub_pd(one, u)), uvv));
      const __m256d reactV = narrowWiden(_mm256_sub_pd(uvv, _mm256_mul_pd(kPlusF, v)));
      const __m256d sumU = _mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(widen(uN[1] + j), widen(uN[2] + j)), widen(uN[3] + j)),
          widen(uN[4] + j));
      const __m256d sumV = _mm256_add_pd(
          _mm256_add_pd(_mm256_add_pd(widen(vN[1] + j), widen(vN[2] + j)), widen(vN[3] + j)),
          widen(vN[4] + j));
      narrowStore(dU + j,
                  _mm256_add_pd(reactU, _mm256_mul_pd(du, _mm256_sub_pd(sumU, _mm256_mul_pd(four, u)))));
      narrowStore(dV + j,
                  _mm256_add_pd(reactV, _mm256_mul_pd(dv, _mm256_sub_pd(sumV, _mm256_mul_pd(four, v)))));
    }
  }

  static void integrate(float* U, float* V, const float* dU, const float* dV, int n) {
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d bias = _mm256_set1_pd(1e-30);
    for (int j = 0; j < n; j += 4) {
      narrowStore(U + j, _mm256_add_pd(widen(U + j), _mm256_add_pd(_mm256_mul_pd(three, widen(dU + j)), bias)));
      narrowStore(V + j, _mm256_add_pd(widen(V + j), _mm256_add_pd(_mm256_mul_pd(three, widen(dV + j)), bias)));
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
