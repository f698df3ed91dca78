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
// The geometry of the last few (step, start) pairs asked for: every frame
// asks for the same four.
struct CachedPass {
  uint32_t step;
  uint32_t start;
  bool used;
  bool fits;
  Pass pass;
};
CachedPass cache[kGlowPasses];
int nextSlot;
const Pass* pass;  // the geometry runPass uses

alignas(64) int32_t horizontalRows[2][kGridSide];

inline __m512i load(const int32_t* p) { return _mm512_loadu_si512(p); }
inline __m512i load(const uint32_t* p) { return _mm512_loadu_si512(p); }

// The geometry of one pass; false when the fast kernel cannot take it: the
// columns of a block spread too far for one two-register permute, a row moves down by more
// than one source row, or a load would pass the plane's end.
bool buildPass(uint32_t step, uint32_t start, Pass& out) {
  PassColumns cols;
  passColumns(step, start, cols);
  int32_t widest = 0;
  for (int b = 0; b < kBlocks; ++b) {
    Block& blk = out.blocks[b];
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
  return passRows(step, start, widest + 2 * kLanes, out.rows);
}

// Points pass at the geometry for (step, start); false when the fast kernel
// cannot take it, or the weight table is not the bilinear one.
bool preparePass(uint32_t step, uint32_t start) {
  if (!weightsAreBilinear()) return false;
  for (CachedPass& c : cache) {
    if (c.used && c.step == step && c.start == start) {
      pass = &c.pass;
      return c.fits;
    }
  }
  CachedPass& c = cache[nextSlot];
  nextSlot = (nextSlot + 1) % kGlowPasses;
  c.used = true;
  c.step = step;
  c.start = start;
  c.fits = buildPass(step, start, c.pass);
  pass = &c.pass;
  return c.fits;
}

// Where a pass reads its source and what it does with its result: plain
// plane to plane; the first pass, reading the green bytes of the surface
// directly (green x 256 is the pixel AND 0xFF00), which is what the plane
// extracted from it would hold; the last pass, also adding its result into
// the surface as the composite does.
enum class PassKind { Plain, FromSurface, IntoSurface };

template <PassKind kind>
inline __m512i loadSource(const int32_t* p) {
  if (kind == PassKind::FromSurface) return _mm512_and_si512(load(p), _mm512_set1_epi32(0xFF00));
  return load(p);
}

// 16 P[k] + fx (P[k+1] - P[k]) for the block's columns in one source row.
template <PassKind kind>
inline __m512i horizontal(const int32_t* row, __m512i idx, __m512i idx1, __m512i fx) {
  const __m512i lo = loadSource<kind>(row);
  const __m512i hi = loadSource<kind>(row + kLanes);
  const __m512i p0 = _mm512_permutex2var_epi32(lo, idx, hi);
  const __m512i p1 = _mm512_permutex2var_epi32(lo, idx1, hi);
  return _mm512_add_epi32(_mm512_slli_epi32(p0, 4), _mm512_mullo_epi32(fx, _mm512_sub_epi32(p1, p0)));
}

// Green + half the glow, and red + the new green, each limited to 255 with a
// signed compare as in the plain kernel; blue and the fourth byte kept.
inline __m512i composite(__m512i p, __m512i glow) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i g =
      _mm512_min_epi32(_mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(p, 8), byte), _mm512_srai_epi32(glow, 9)), byte);
  const __m512i r = _mm512_min_epi32(_mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(p, 16), byte), g), byte);
  return _mm512_or_si512(
      _mm512_and_si512(p, _mm512_set1_epi32(static_cast<int32_t>(0xFF0000FFu))),
      _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(r, byte), 16), _mm512_slli_epi32(_mm512_and_si512(g, byte), 8)));
}

// One pass over the prepared geometry. src is the surface for FromSurface;
// surface is written only by IntoSurface.
template <PassKind kind>
void runPass(const int32_t* src, int32_t* dst, uint32_t* surface, uint32_t a) {
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const __m512i wa = _mm512_set1_epi32(static_cast<int32_t>(a));
  const __m512i one = _mm512_set1_epi32(1);
  const PassRows& rows = pass->rows;
  // The horizontal blends of the two source rows in use. Output rows mostly
  // move down by one source row, and then only the lower one is new.
  auto blendSourceRow = [src, one](int32_t offset, int32_t* out) {
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = pass->blocks[b];
      const __m512i idx = load(blk.rel);
      _mm512_store_si512(out + b * kLanes,
                         horizontal<kind>(src + offset + blk.base, idx, _mm512_add_epi32(idx, one), load(blk.fx)));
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
    const int i = r * kGridSide;
    for (int c = 0; c < kGridSide; c += kLanes) {
      const __m512i top = _mm512_load_si512(hu + c);
      const __m512i bottom = _mm512_load_si512(hl + c);
      const __m512i sum =
          _mm512_add_epi32(_mm512_slli_epi32(top, 4), _mm512_mullo_epi32(fy, _mm512_sub_epi32(bottom, top)));
      const __m512i sample = _mm512_srai_epi32(sum, 8);
      const __m512i blend = _mm512_add_epi32(
          _mm512_slli_epi32(sample, 16), _mm512_mullo_epi32(wa, _mm512_sub_epi32(loadSource<kind>(src + i + c), sample)));
      const __m512i glow = _mm512_srli_epi32(blend, 16);
      _mm512_storeu_si512(dst + i + c, glow);
      if (kind == PassKind::IntoSurface) {
        _mm512_storeu_si512(surface + i + c, composite(load(surface + i + c), glow));
      }
    }
  }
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
  runPass<PassKind::Plain>(src, dst, nullptr, a);
}

void compositeGlowAvx512(const int32_t* glow, uint32_t* surface) {
  for (int i = 0; i < kGridCells; i += kLanes) {
    _mm512_storeu_si512(surface + i, composite(load(surface + i), load(glow + i)));
  }
}

void applyGlowAvx512(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  static_assert(kGlowPasses == 4, "the passes alternate A to B, B to A");
  const GlowPassConstants& first = passes[0];
  const GlowPassConstants& last = passes[kGlowPasses - 1];
  if (!preparePass(last.step, last.start) || !preparePass(first.step, first.start)) {
    extractGreenAvx512(surface, planeA);
    for (int n = 0; n < kGlowPasses; ++n) {
      zoomBlendPassAvx512(n % 2 == 0 ? planeA : planeB, n % 2 == 0 ? planeB : planeA, passes[n].step,
                          passes[n].start, passes[n].a);
    }
    compositeGlowAvx512(planeA, surface);
    return;
  }
  // The extracted plane would be overwritten by the second pass, so the first
  // pass reads the surface and plane A never holds it; the planes end as the
  // separate stages leave them.
  runPass<PassKind::FromSurface>(reinterpret_cast<const int32_t*>(surface), planeB, nullptr, first.a);
  zoomBlendPassAvx512(planeB, planeA, passes[1].step, passes[1].start, passes[1].a);
  zoomBlendPassAvx512(planeA, planeB, passes[2].step, passes[2].start, passes[2].a);
  preparePass(last.step, last.start);
  runPass<PassKind::IntoSurface>(planeB, planeA, surface, last.a);
}

#endif
