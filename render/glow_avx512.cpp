// The glow with AVX-512, sixteen cells per vector. Built with its own flags;
// it must call no inline function that other files also define, or the linker
// could hand them this file's AVX-512 copy.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

// GCC 12's AVX-512 headers fill unused pass-through operands with a
// deliberately uninitialised value and then warn about it when inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "common/grid.h"
#include "render/glow.h"
#include "render/glow_geometry.h"
#include "render/weights.h"

namespace {

constexpr int kLanes = 16;
constexpr int kBlocks = kGridSide / kLanes;

// Per pass: for every vertical sixteenth, the four weights of every column,
// taken from the weight table exactly as the plain sampling would.
alignas(64) int32_t columnWeights[16][4][kGridSide];

struct Block {
  alignas(64) int32_t rel[kLanes];  // ix of the column minus base
  int32_t base;                     // ix of the block's first column
};
alignas(64) Block blocks[kBlocks];

inline __m512i load(const int32_t* p) { return _mm512_loadu_si512(p); }
inline __m512i load(const uint32_t* p) { return _mm512_loadu_si512(p); }

// Sets up the blocks and weights; false when the columns of some block spread
// too far for one two-register permute, or a load would pass the plane's end.
bool preparePass(uint32_t step, uint32_t start) {
  PassColumns cols;
  passColumns(step, start, cols);
  int32_t widest = 0;
  for (int b = 0; b < kBlocks; ++b) {
    const int32_t base = cols.ix[b * kLanes];
    blocks[b].base = base;
    for (int j = 0; j < kLanes; ++j) {
      const int32_t rel = cols.ix[b * kLanes + j] - base;
      if (rel < 0 || rel >= kLanes) return false;
      blocks[b].rel[j] = rel;
    }
    if (base > widest) widest = base;
  }
  // Two rows of two 16-lane loads from offset + base.
  if (passMaxRowOffset(step, start) + kGridSide + widest + 2 * kLanes > kGridCells) return false;

  for (int fy = 0; fy < 16; ++fy) {
    alignas(64) int32_t entry[4][16];
    for (int fx = 0; fx < 16; ++fx) {
      const BilinearWeights& w = weightTable[fy * 16 + fx];
      entry[0][fx] = w.w0;
      entry[1][fx] = w.w1;
      entry[2][fx] = w.w2;
      entry[3][fx] = w.w3;
    }
    for (int j = 0; j < 4; ++j) {
      const __m512i e = load(entry[j]);
      for (int b = 0; b < kBlocks; ++b) {
        const __m512i fx = load(cols.fx + b * kLanes);
        _mm512_storeu_si512(columnWeights[fy][j] + b * kLanes, _mm512_permutexvar_epi32(fx, e));
      }
    }
  }
  return true;
}

}  // namespace

void extractGreenAvx512(const uint32_t* surface, int32_t* plane) {
  const __m512i green = _mm512_set1_epi32(0xFF00);
  for (int i = 0; i < kGridCells; i += kLanes) {
    _mm512_storeu_si512(plane + i, _mm512_and_si512(load(surface + i), green));
  }
}

void zoomBlendPassAvx512(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  if (!preparePass(step, start)) {
    zoomBlendPassScalar(src, dst, step, start, a);
    return;
  }
  // All products wrap mod 2^32 like the plain kernel's unsigned arithmetic;
  // the order of the wrapping sums does not change them.
  const __m512i wa = _mm512_set1_epi32(static_cast<int32_t>(a));
  const __m512i wb = _mm512_set1_epi32(static_cast<int32_t>(65536u - a));
  const __m512i one = _mm512_set1_epi32(1);
  for (int r = 0; r < kGridSide; ++r) {
    const PassRow row = passRow(step, start, r);
    const int32_t* const top = src + row.offset;
    const int32_t* const w = columnWeights[row.fy][0];
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = blocks[b];
      const __m512i idx = load(blk.rel);
      const __m512i idx1 = _mm512_add_epi32(idx, one);
      const int32_t* const t = top + blk.base;
      const __m512i t0 = load(t);
      const __m512i t1 = load(t + kLanes);
      const __m512i b0 = load(t + kGridSide);
      const __m512i b1 = load(t + kGridSide + kLanes);
      const int c = b * kLanes;
      const __m512i sum = _mm512_add_epi32(
          _mm512_add_epi32(_mm512_mullo_epi32(_mm512_permutex2var_epi32(t0, idx, t1), load(w + c)),
                           _mm512_mullo_epi32(_mm512_permutex2var_epi32(t0, idx1, t1), load(w + kGridSide + c))),
          _mm512_add_epi32(
              _mm512_mullo_epi32(_mm512_permutex2var_epi32(b0, idx, b1), load(w + 2 * kGridSide + c)),
              _mm512_mullo_epi32(_mm512_permutex2var_epi32(b0, idx1, b1), load(w + 3 * kGridSide + c))));
      const __m512i sample = _mm512_srai_epi32(sum, 8);
      const __m512i blend =
          _mm512_add_epi32(_mm512_mullo_epi32(wa, load(centre + c)), _mm512_mullo_epi32(wb, sample));
      _mm512_storeu_si512(out + c, _mm512_srli_epi32(blend, 16));
    }
  }
}

void compositeGlowAvx512(const int32_t* glow, uint32_t* surface) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i keep = _mm512_set1_epi32(static_cast<int32_t>(0xFF0000FFu));
  for (int i = 0; i < kGridCells; i += kLanes) {
    const __m512i p = load(surface + i);
    // Signed compares, as in the plain kernel; the masks keep the low bytes.
    const __m512i g = _mm512_min_epi32(
        _mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(p, 8), byte), _mm512_srai_epi32(load(glow + i), 9)),
        byte);
    const __m512i r = _mm512_min_epi32(_mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(p, 16), byte), g), byte);
    const __m512i out = _mm512_or_si512(
        _mm512_and_si512(p, keep),
        _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(r, byte), 16), _mm512_slli_epi32(_mm512_and_si512(g, byte), 8)));
    _mm512_storeu_si512(surface + i, out);
  }
}

#endif
