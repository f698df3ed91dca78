// The glow with AVX2, eight cells per vector. Built with its own flags; it
// must call no inline function that other files also define, or the linker
// could hand them this file's AVX2 copy.
#include "render/glow_kernels.h"

#if defined(TARNEL_WIDE_KERNELS)

#include <immintrin.h>

#include "common/grid.h"
#include "render/glow.h"
#include "render/glow_geometry.h"
#include "render/weights.h"

namespace {

constexpr int kLanes = 8;
constexpr int kBlocks = kGridSide / kLanes;

// Per pass: for every vertical sixteenth, the four weights of every column,
// taken from the weight table exactly as the plain sampling would.
alignas(32) int32_t columnWeights[16][4][kGridSide];

struct Block {
  alignas(32) int32_t rel[kLanes];  // ix of the column minus base
  int32_t base;                     // ix of the block's first column
};
alignas(32) Block blocks[kBlocks];

inline __m256i load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(int32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
inline void store(uint32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

// Sets up the blocks and weights; false when the columns of some block spread
// too far for one eight-lane permute, or a load would pass the plane's end.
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
  // Two rows of loads of eight lanes from offset + base and offset + base + 1.
  if (passMaxRowOffset(step, start) + kGridSide + widest + kLanes + 1 > kGridCells) return false;

  const __m256i seven = _mm256_set1_epi32(7);
  for (int fy = 0; fy < 16; ++fy) {
    alignas(32) int32_t entry[4][16];
    for (int fx = 0; fx < 16; ++fx) {
      const BilinearWeights& w = weightTable[fy * 16 + fx];
      entry[0][fx] = w.w0;
      entry[1][fx] = w.w1;
      entry[2][fx] = w.w2;
      entry[3][fx] = w.w3;
    }
    for (int j = 0; j < 4; ++j) {
      const __m256i lo = load(entry[j]);
      const __m256i hi = load(entry[j] + 8);
      for (int b = 0; b < kBlocks; ++b) {
        const __m256i fx = load(cols.fx + b * kLanes);
        const __m256i upper = _mm256_cmpgt_epi32(fx, seven);
        const __m256i w = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, fx),
                                             _mm256_permutevar8x32_epi32(hi, fx), upper);
        store(columnWeights[fy][j] + b * kLanes, w);
      }
    }
  }
  return true;
}

}  // namespace

void extractGreenAvx2(const uint32_t* surface, int32_t* plane) {
  const __m256i green = _mm256_set1_epi32(0xFF00);
  for (int i = 0; i < kGridCells; i += kLanes) store(plane + i, _mm256_and_si256(load(surface + i), green));
}

void zoomBlendPassAvx2(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  if (!preparePass(step, start)) {
    zoomBlendPassScalar(src, dst, step, start, a);
    return;
  }
  // All products wrap mod 2^32 like the plain kernel's unsigned arithmetic;
  // the order of the wrapping sums does not change them.
  const __m256i wa = _mm256_set1_epi32(static_cast<int32_t>(a));
  const __m256i wb = _mm256_set1_epi32(static_cast<int32_t>(65536u - a));
  for (int r = 0; r < kGridSide; ++r) {
    const PassRow row = passRow(step, start, r);
    const int32_t* const top = src + row.offset;
    const int32_t* const w = columnWeights[row.fy][0];
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = blocks[b];
      const __m256i idx = load(blk.rel);
      const int32_t* const t = top + blk.base;
      const int c = b * kLanes;
      const __m256i sum = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_permutevar8x32_epi32(load(t), idx), load(w + c)),
                           _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(load(t + 1), idx), load(w + kGridSide + c))),
          _mm256_add_epi32(
              _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(load(t + kGridSide), idx), load(w + 2 * kGridSide + c)),
              _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(load(t + kGridSide + 1), idx),
                                 load(w + 3 * kGridSide + c))));
      const __m256i sample = _mm256_srai_epi32(sum, 8);
      const __m256i blend =
          _mm256_add_epi32(_mm256_mullo_epi32(wa, load(centre + c)), _mm256_mullo_epi32(wb, sample));
      store(out + c, _mm256_srli_epi32(blend, 16));
    }
  }
}

void compositeGlowAvx2(const int32_t* glow, uint32_t* surface) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i keep = _mm256_set1_epi32(static_cast<int32_t>(0xFF0000FFu));
  for (int i = 0; i < kGridCells; i += kLanes) {
    const __m256i p = load(surface + i);
    // Signed compares, as in the plain kernel; the masks keep the low bytes.
    const __m256i g = _mm256_min_epi32(
        _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte), _mm256_srai_epi32(load(glow + i), 9)),
        byte);
    const __m256i r = _mm256_min_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte), g), byte);
    const __m256i out = _mm256_or_si256(
        _mm256_and_si256(p, keep),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(r, byte), 16), _mm256_slli_epi32(_mm256_and_si256(g, byte), 8)));
    store(surface + i, out);
  }
}

#endif
