// The glow with SSE2, the baseline of every x86 build, the 32-bit Windows one
// included. SSE2 has no lane permute by index, so the zoom pass makes the
// horizontal blend of each source row one cell at a time and does the rest
// four cells at a time.
#include "render/glow_kernels.h"

#if defined(TARNEL_SSE2_KERNELS)

#include <emmintrin.h>

#include "common/grid.h"
#include "render/glow_geometry.h"
#include "render/weights.h"

namespace {

inline __m128i load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int32_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
inline void store(uint32_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// min(x, limit) on signed lanes.
inline __m128i minSigned(__m128i x, __m128i limit) {
  const __m128i over = _mm_cmpgt_epi32(x, limit);
  return _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, x));
}

// The low 32 bits of each lane's product, as the 32-bit multiply SSE2 lacks.
inline __m128i mulLow(__m128i x, __m128i y) {
  const __m128i even = _mm_mul_epu32(x, y);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(y, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

PassColumns columns;
PassRows rows;
int32_t horizontalRows[2][kGridSide];

// 16 P[k] + fx (P[k+1] - P[k]) along one source row, wrapping like the plain
// kernel's unsigned sums.
void blendSourceRow(const int32_t* row, int32_t* out) {
  for (int c = 0; c < kGridSide; ++c) {
    const uint32_t p0 = static_cast<uint32_t>(row[columns.ix[c]]);
    const uint32_t p1 = static_cast<uint32_t>(row[columns.ix[c] + 1]);
    out[c] = static_cast<int32_t>((p0 << kSixteenthBits) + static_cast<uint32_t>(columns.fx[c]) * (p1 - p0));
  }
}

// The plain kernel's sampling, with the positions worked out once per pass:
// for weight tables other than the bilinear one, and zooms that magnify.
void zoomBlendPassAnyTable(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  const uint32_t b = kFixedOne - a;
  uint32_t Y = start;
  for (int r = 0; r < kGridSide; ++r, Y += step) {
    const int32_t* const top = src + (Y >> kFixedShift) * 256u;
    const BilinearWeights* const weights = weightTable + ((Y >> kSixteenthShift) & 15u) * 16u;
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int c = 0; c < kGridSide; ++c) {
      const int32_t* const p = top + columns.ix[c];
      const BilinearWeights& w = weights[columns.fx[c]];
      // The same wrapping unsigned sum and sign-preserving shift as the plain
      // sampling, with the shift written out so that it is defined for every
      // sum.
      const uint32_t sum = static_cast<uint32_t>(p[0]) * static_cast<uint32_t>(w.w0) +
                           static_cast<uint32_t>(p[1]) * static_cast<uint32_t>(w.w1) +
                           static_cast<uint32_t>(p[kGridSide]) * static_cast<uint32_t>(w.w2) +
                           static_cast<uint32_t>(p[kGridSide + 1]) * static_cast<uint32_t>(w.w3);
      const uint32_t sample = (sum & 0x80000000u) != 0 ? ~(~sum >> kWeightShift) : (sum >> kWeightShift);
      out[c] = static_cast<int32_t>((a * static_cast<uint32_t>(centre[c]) + b * sample) >> kFixedShift);
    }
  }
}

}  // namespace

void extractGreenSse2(const uint32_t* surface, int32_t* plane) {
  const __m128i green = _mm_set1_epi32(0xFF00);
  for (int i = 0; i < kGridCells; i += 4) store(plane + i, _mm_and_si128(load(surface + i), green));
}

void zoomBlendPassSse2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  passColumns(step, start, columns);
  int32_t widest = 0;
  for (int32_t ix : columns.ix) widest = ix > widest ? ix : widest;
  if (!weightsAreBilinear() || !passRows(step, start, widest + 2, rows)) {
    zoomBlendPassAnyTable(src, dst, step, start, a);
    return;
  }
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const __m128i wa = _mm_set1_epi32(static_cast<int32_t>(a));
  int upper = 0;
  blendSourceRow(src + rows.offset[0], horizontalRows[1]);
  for (int r = 0; r < kGridSide; ++r) {
    if (!rows.same[r]) {
      upper ^= 1;
      blendSourceRow(src + rows.offset[r] + kGridSide, horizontalRows[upper ^ 1]);
    }
    const int32_t* const hu = horizontalRows[upper];
    const int32_t* const hl = horizontalRows[upper ^ 1];
    const __m128i fy = _mm_set1_epi32(rows.fy[r]);
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int c = 0; c < kGridSide; c += 4) {
      const __m128i top = load(hu + c);
      const __m128i sum =
          _mm_add_epi32(_mm_slli_epi32(top, kSixteenthBits), mulLow(fy, _mm_sub_epi32(load(hl + c), top)));
      const __m128i sample = _mm_srai_epi32(sum, kWeightShift);
      const __m128i blend =
          _mm_add_epi32(_mm_slli_epi32(sample, kFixedShift), mulLow(wa, _mm_sub_epi32(load(centre + c), sample)));
      store(out + c, _mm_srli_epi32(blend, kFixedShift));
    }
  }
}

void compositeGlowSse2(const int32_t* glow, uint32_t* surface) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF0000FFu));
  for (int i = 0; i < kGridCells; i += 4) {
    const __m128i p = load(surface + i);
    // Signed compares, as in the plain kernel; the masks keep the low bytes.
    const __m128i half = _mm_srai_epi32(load(glow + i), kGlowShift + 1);
    const __m128i g = minSigned(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), byte), half), byte);
    const __m128i r = minSigned(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 16), byte), g), byte);
    const __m128i out =
        _mm_or_si128(_mm_and_si128(p, keep),
                     _mm_or_si128(_mm_slli_epi32(_mm_and_si128(r, byte), 16), _mm_slli_epi32(_mm_and_si128(g, byte), 8)));
    store(surface + i, out);
  }
}

#endif
