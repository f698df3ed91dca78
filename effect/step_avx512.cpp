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

inline __m256 narrow(__m512d x) { return _mm512_cvtpd_ps(x); }
inline __m512d widen(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
inline void narrowStore(float* p, __m512d x) { _mm256_storeu_ps(p, narrow(x)); }
inline __m512d narrowWiden(__m512d x) { return _mm512_cvtps_pd(narrow(x)); }

struct Avx512Kernel {
  // The operations and their order are those of the plain kernel.
  static void rate(const float* const uN[5], const float* const vN[5], float* dU, float* dV, int n,
                   const StepConstants& c) {
    const __m512d du = _mm512_set1_pd(c.du);
    const __m512d dv = _mm512_set1_pd(c.dv);
    const __m512d F = _mm512_set1_pd(c.F);
    const __m512d kPlusF = _mm512_set1_pd(c.kPlusF);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d four = _mm512_set1_pd(4.0);
    for (int j = 0; j < n; j += 8) {
      const __m512d u = widen(uN[0] + j);
      const __m512d v = widen(vN[0] + j);
      const __m512d uvv = _mm512_mul_pd(_mm512_mul_pd(u, v), v);
      const __m512d reactU = narrowWiden(_mm512_sub_pd(_mm512_mul_pd(F, _mm512_sub_pd(one, u)), uvv));
      const __m512d reactV = narrowWiden(_mm512_sub_pd(uvv, _mm512_mul_pd(kPlusF, v)));
      const __m512d sumU = _mm512_add_pd(
          _mm512_add_pd(_mm512_add_pd(widen(uN[1] + j), widen(uN[2] + j)), widen(uN[3] + j)),
          widen(uN[4] + j));
      const __m512d sumV = _mm512_add_pd(
          _mm512_add_pd(_mm512_add_pd(widen(vN[1] + j), widen(vN[2] + j)), widen(vN[3] + j)),
          widen(vN[4] + j));
      narrowStore(dU + j,
                  _mm512_add_pd(reactU, _mm512_mul_pd(du, _mm512_sub_pd(sumU, _mm512_mul_pd(four, u)))));
      narrowStore(dV + j,
                  _mm512_add_pd(reactV, _mm512_mul_pd(dv, _mm512_sub_pd(sumV, _mm512_mul_pd(four, v)))));
    }
  }

  static void integrate(float* U, float* V, const float* dU, const float* dV, int n) {
    const __m512d three = _mm512_set1_pd(3.0);
    const __m512d bias = _mm512_set1_pd(1e-30);
    for (int j = 0; j < n; j += 8) {
      narrowStore(U + j, _mm512_add_pd(widen(U + j), _mm512_add_pd(_mm512_mul_pd(three, widen(dU + j)), bias)));
      narrowStore(V + j, _mm512_add_pd(widen(V + j), _mm512_add_pd(_mm512_mul_pd(three, widen(dV + j)), bias)));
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
