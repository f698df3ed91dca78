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

struct Block {
  alignas(32) int32_t rel[kLanes];  // ix of each column minus base
  alignas(32) int32_t fx[kLanes];
  int32_t base;  // ix of the block's first column
};

struct Pass {
  Block blocks[kBlocks];
  PassRows rows;
};
Pass pass;

alignas(64) int32_t horizontalRows[2][kGridSide];

inline __m256i load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(int32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
inline void store(uint32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

// False when the fast kernel cannot reproduce the plain one here: the weight
// table is not the bilinear one, the columns of a block spread too far for
// one eight-lane permute, or a load would pass the plane's end.
bool preparePass(uint32_t step, uint32_t start) {
  if (!weightsAreBilinear()) return false;
  PassColumns cols;
  passColumns(step, start, cols);
  int32_t widest = 0;
  for (int b = 0; b < kBlocks; ++b) {
    Block& blk = pass.blocks[b];
    blk.base = cols.ix[b * kLanes];
    for (int j = 0; j < kLanes; ++j) {
      const int32_t rel = cols.ix[b * kLanes + j] - blk.base;
      if (rel < 0 || rel >= kLanes) return false;
      blk.rel[j] = rel;
      blk.fx[j] = cols.fx[b * kLanes + j];
    }
    if (blk.base > widest) widest = blk.base;
  }
  // Each source row is read as eight lanes from offset + base and from one further.
  return passRows(step, start, widest + kLanes + 1, pass.rows);
}

// 16 P[k] + fx (P[k+1] - P[k]) for the block's columns in one source row.
inline __m256i horizontal(const int32_t* row, __m256i idx, __m256i fx) {
  const __m256i p0 = _mm256_permutevar8x32_epi32(load(row), idx);
  const __m256i p1 = _mm256_permutevar8x32_epi32(load(row + 1), idx);
  return _mm256_add_epi32(_mm256_slli_epi32(p0, 4), _mm256_mullo_epi32(fx, _mm256_sub_epi32(p1, p0)));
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
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const __m256i wa = _mm256_set1_epi32(static_cast<int32_t>(a));
  const PassRows& rows = pass.rows;
  // The horizontal blends of the two source rows in use. Output rows mostly
  // move down by one source row, and then only the lower one is new.
  auto blendSourceRow = [src](int32_t offset, int32_t* out) {
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = pass.blocks[b];
      store(out + b * kLanes, horizontal(src + offset + blk.base, load(blk.rel), load(blk.fx)));
    }
  };
  int upper = 0;
  blendSourceRow(rows.offset[0], horizontalRows[1]);
  for (int r = 0; r < kGridSide; ++r) {
    if (!rows.same[r]) {
      upper ^= 1;
      blendSourceRow(rows.offset[r] + kGridSide, horizontalRows[upper ^ 1]);
    }
    const int32_t* const hu = horizontalRows[upper];
    const int32_t* const hl = horizontalRows[upper ^ 1];
    const __m256i fy = _mm256_set1_epi32(rows.fy[r]);
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int c = 0; c < kGridSide; c += kLanes) {
      const __m256i top = load(hu + c);
      const __m256i bottom = load(hl + c);
      const __m256i sum =
          _mm256_add_epi32(_mm256_slli_epi32(top, 4), _mm256_mullo_epi32(fy, _mm256_sub_epi32(bottom, top)));
      const __m256i sample = _mm256_srai_epi32(sum, 8);
      const __m256i blend = _mm256_add_epi32(_mm256_slli_epi32(sample, 16),
                                             _mm256_mullo_epi32(wa, _mm256_sub_epi32(load(centre + c), sample)));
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
