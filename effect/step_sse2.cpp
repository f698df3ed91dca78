// The step with SSE2: two cells per vector of doubles, four cells per loop.
// SSE2 is the baseline of every x86 build, the 32-bit Windows one included.
// It must call no inline function that other files also define, so that the
// linker never mixes copies built with different flags.
#include "effect/step_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include <emmintrin.h>

#include "effect/step_rows.h"

namespace {

// Four floats as two vectors of two doubles: cells 0-1 and 2-3.
struct Wide {
  __m128d lo;
  __m128d hi;
};

inline Wide widen(const float* p) {
  const __m128 x = _mm_loadu_ps(p);
  return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
inline __m128 narrow(Wide x) { return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi)); }
inline Wide narrowWiden(Wide x) { return {_mm_cvtps_pd(_mm_cvtpd_ps(x.lo)), _mm_cvtps_pd(_mm_cvtpd_ps(x.hi))}; }

inline Wide add(Wide a, Wide b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Wide sub(Wide a, Wide b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Wide mul(Wide a, Wide b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Wide splat(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }

struct Sse2Kernel {
  // The operations and their order are those of the plain kernel.
  static void rate(const float* const uN[5], const float* const vN[5], float* dU, float* dV, int n,
                   const StepConstants& c) {
    const Wide du = splat(c.du);
    const Wide dv = splat(c.dv);
    const Wide F = splat(c.F);
    const Wide kPlusF = splat(c.kPlusF);
    const Wide one = splat(1.0);
    const Wide four = splat(4.0);
    for (int j = 0; j < n; j += 4) {
      const Wide u = widen(uN[0] + j);
      const Wide v = widen(vN[0] + j);
      const Wide uvv = mul(mul(u, v), v);
      const Wide reactU = narrowWiden(sub(mul(F, sub(one, u)), uvv));
      const Wide reactV = narrowWiden(sub(uvv, mul(kPlusF, v)));
      const Wide sumU = add(add(add(widen(uN[1] + j), widen(uN[2] + j)), widen(uN[3] + j)), widen(uN[4] + j));
      const Wide sumV = add(add(add(widen(vN[1] + j), widen(vN[2] + j)), widen(vN[3] + j)), widen(vN[4] + j));
      _mm_storeu_ps(dU + j, narrow(add(reactU, mul(du, sub(sumU, mul(four, u))))));
      _mm_storeu_ps(dV + j, narrow(add(reactV, mul(dv, sub(sumV, mul(four, v))))));
    }
  }

  static void integrate(float* U, float* V, const float* dU, const float* dV, int n) {
    const Wide three = splat(3.0);
    const Wide bias = splat(1e-30);
    for (int j = 0; j < n; j += 4) {
      _mm_storeu_ps(U + j, narrow(add(widen(U + j), add(mul(three, widen(dU + j)), bias))));
      _mm_storeu_ps(V + j, narrow(add(widen(V + j), add(mul(three, widen(dV + j)), bias))));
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
