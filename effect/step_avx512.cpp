// The step with AVX-512: eight cells per vector of doubles. Built with its own
// flags; it must call no inline function that other files also define, or the
// linker could hand them this file's AVX-512 copy.
#include "effect/step_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
// (clang knows no -Wmaybe-uninitialized.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "effect/step_rows.h"

namespace {

struct Avx512 {
  typedef __m512d Vec;
  typedef __m256 Narrow;
  static constexpr int kLanes = 8;

  static Vec load(const double* p) { return _mm512_loadu_pd(p); }
  static Vec set1(double x) { return _mm512_set1_pd(x); }
  static Vec add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
  static Vec mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
  static Narrow narrow(Vec x) { return _mm512_cvtpd_ps(x); }
  static Vec widen(Narrow x) { return _mm512_cvtps_pd(x); }
  static void store(float* p, Narrow x) { _mm256_storeu_ps(p, x); }

  static void widenRow(const float* src, double* dst, int n) {
    for (int j = 0; j < n; j += 8) _mm512_storeu_pd(dst + j, _mm512_cvtps_pd(_mm256_loadu_ps(src + j)));
  }
};

}  // namespace

void reactionStepAvx512(float* U, float* V, float* dU, float* dV, const ReactionParams& params) {
  stepRowsFused<Avx512>(U, V, dU, dV, params);
}

#endif
