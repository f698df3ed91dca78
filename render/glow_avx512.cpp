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

struct Block {
  alignas(64) int32_t rel[kLanes];  // ix of each column minus base
  alignas(64) int32_t fx[kLanes];
  int32_t base;  // ix of the block's first column
};

struct Pass {
  Block blocks[kBlocks];
  PassRows rows;
};
Pass pass;

alignas(64) int32_t horizontalRows[2][kGridSide];

inline __m512i load(const int32_t* p) { return _mm512_loadu_si512(p); }
inline __m512i load(const uint32_t* p) { return _mm512_loadu_si512(p); }

// False when the fast kernel cannot reproduce the plain one here: the weight
// table is not the bilinear one, the columns of a block spread too far for
// one two-register permute, or a load would pass the plane's end.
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
  // Each source row is read as two 16-lane loads from offset + base.
  return passRows(step, start, widest + 2 * kLanes, pass.rows);
}

// 16 P[k] + fx (P[k+1] - P[k]) for the block's columns in one source row.
inline __m512i horizontal(const int32_t* row, __m512i idx, __m512i idx1, __m512i fx) {
  const __m512i lo = load(row);
  const __m512i hi = load(row + kLanes);
  const __m512i p0 = _mm512_permutex2var_epi32(lo, idx, hi);
  const __m512i p1 = _mm512_permutex2var_epi32(lo, idx1, hi);
  return _mm512_add_epi32(_mm512_slli_epi32(p0, 4), _mm512_mullo_epi32(fx, _mm512_sub_epi32(p1, p0)));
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
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const __m512i wa = _mm512_set1_epi32(static_cast<int32_t>(a));
  const __m512i one = _mm512_set1_epi32(1);
  const PassRows& rows = pass.rows;
  // The horizontal blends of the two source rows in use. Output rows mostly
  // move down by one source row, and then only the lower one is new.
  auto blendSourceRow = [src, one](int32_t offset, int32_t* out) {
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = pass.blocks[b];
      const __m512i idx = load(blk.rel);
      _mm512_store_si512(out + b * kLanes,
                         horizontal(src + offset + blk.base, idx, _mm512_add_epi32(idx, one), load(blk.fx)));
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
    const __m512i fy = _mm512_set1_epi32(rows.fy[r]);
    const int32_t* const centre = src + r * kGridSide;
    int32_t* const out = dst + r * kGridSide;
    for (int c = 0; c < kGridSide; c += kLanes) {
      const __m512i top = _mm512_load_si512(hu + c);
      const __m512i bottom = _mm512_load_si512(hl + c);
      const __m512i sum =
          _mm512_add_epi32(_mm512_slli_epi32(top, 4), _mm512_mullo_epi32(fy, _mm512_sub_epi32(bottom, top)));
      const __m512i sample = _mm512_srai_epi32(sum, 8);
      const __m512i blend = _mm512_add_epi32(_mm512_slli_epi32(sample, 16),
                                             _mm512_mullo_epi32(wa, _mm512_sub_epi32(load(centre + c), sample)));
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
