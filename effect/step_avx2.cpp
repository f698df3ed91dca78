// The step with AVX2: four cells per vector of doubles. Built with its own
// flags; it must call no inline function that other files also define, or the
// linker could hand them this file's AVX2 copy.
#include "effect/step_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "effect/step_rows.h"

namespace {

struct Avx2 {
  typedef __m256d Vec;
  typedef __m128 Narrow;
  static constexpr int kLanes = 4;

  static Vec load(const double* p) { return _mm256_loadu_pd(p); }
  static Vec set1(double x) { return _mm256_set1_pd(x); }
  static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
  static Narrow narrow(Vec x) { return _mm256_cvtpd_ps(x); }
  static Vec widen(Narrow x) { return _mm256_cvtps_pd(x); }
  static void store(float* p, Narrow x) { _mm_storeu_ps(p, x); }

  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 4) _mm256_storeu_pd(dst + j, _mm256_cvtps_pd(_mm_loadu_ps(src + j)));
  }
};

}  // namespace

void reactionStepAvx2(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Avx2>(U, V, dU, dV, params);
}

#endif
