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

inline __m256i load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(int32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
inline void store(uint32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

// The geometry of one pass; false when the fast kernel cannot take it: the
// columns of a block spread too far for one eight-lane permute, a row moves down by more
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
  // Each source row is read as eight lanes from offset + base and from one further.
  return passRows(step, start, widest + kLanes + 1, out.rows);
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
inline __m256i loadSource(const int32_t* p) {
  if (kind == PassKind::FromSurface) return _mm256_and_si256(load(p), _mm256_set1_epi32(0xFF00));
  return load(p);
}

// 16 P[k] + fx (P[k+1] - P[k]) for the block's columns in one source row.
template <PassKind kind>
inline __m256i horizontal(const int32_t* row, __m256i idx, __m256i fx) {
  const __m256i p0 = _mm256_permutevar8x32_epi32(loadSource<kind>(row), idx);
  const __m256i p1 = _mm256_permutevar8x32_epi32(loadSource<kind>(row + 1), idx);
  return _mm256_add_epi32(_mm256_slli_epi32(p0, 4), _mm256_mullo_epi32(fx, _mm256_sub_epi32(p1, p0)));
}

// Green + half the glow, and red + the new green, each limited to 255 with a
// signed compare as in the plain kernel; blue and the fourth byte kept.
inline __m256i composite(__m256i p, __m256i glow) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i g =
      _mm256_min_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte), _mm256_srai_epi32(glow, 9)), byte);
  const __m256i r = _mm256_min_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte), g), byte);
  return _mm256_or_si256(
      _mm256_and_si256(p, _mm256_set1_epi32(static_cast<int32_t>(0xFF0000FFu))),
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(r, byte), 16), _mm256_slli_epi32(_mm256_and_si256(g, byte), 8)));
}

// One pass over the prepared geometry. src is the surface for FromSurface;
// surface is written only by IntoSurface.
template <PassKind kind>
void runPass(const int32_t* src, int32_t* dst, uint32_t* surface, uint32_t a) {
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const __m256i wa = _mm256_set1_epi32(static_cast<int32_t>(a));
  const PassRows& rows = pass->rows;
  // The horizontal blends of the two source rows in use. Output rows mostly
  // move down by one source row, and then only the lower one is new.
  auto blendSourceRow = [src](int32_t offset, int32_t* out) {
    for (int b = 0; b < kBlocks; ++b) {
      const Block& blk = pass->blocks[b];
      store(out + b * kLanes, horizontal<kind>(src + offset + blk.base, load(blk.rel), load(blk.fx)));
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
    const int i = r * kGridSide;
    for (int c = 0; c < kGridSide; c += kLanes) {
      const __m256i top = load(hu + c);
      const __m256i bottom = load(hl + c);
      const __m256i sum =
          _mm256_add_epi32(_mm256_slli_epi32(top, 4), _mm256_mullo_epi32(fy, _mm256_sub_epi32(bottom, top)));
      const __m256i sample = _mm256_srai_epi32(sum, 8);
      const __m256i blend = _mm256_add_epi32(
          _mm256_slli_epi32(sample, 16), _mm256_mullo_epi32(wa, _mm256_sub_epi32(loadSource<kind>(src + i + c), sample)));
      const __m256i glow = _mm256_srli_epi32(blend, 16);
      store(dst + i + c, glow);
      if (kind == PassKind::IntoSurface) store(surface + i + c, composite(load(surface + i + c), glow));
    }
  }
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
  runPass<PassKind::Plain>(src, dst, nullptr, a);
}

void compositeGlowAvx2(const int32_t* glow, uint32_t* surface) {
  for (int i = 0; i < kGridCells; i += kLanes) store(surface + i, composite(load(surface + i), load(glow + i)));
}

void applyGlowAvx2(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  static_assert(kGlowPasses == 4, "the passes alternate A to B, B to A");
  const GlowPassConstants& first = passes[0];
  const GlowPassConstants& last = passes[kGlowPasses - 1];
  if (!preparePass(last.step, last.start) || !preparePass(first.step, first.start)) {
    extractGreenAvx2(surface, planeA);
    for (int n = 0; n < kGlowPasses; ++n) {
      zoomBlendPassAvx2(n % 2 == 0 ? planeA : planeB, n % 2 == 0 ? planeB : planeA, passes[n].step, passes[n].start,
                        passes[n].a);
    }
    compositeGlowAvx2(planeA, surface);
    return;
  }
  // The extracted plane would be overwritten by the second pass, so the first
  // pass reads the surface and plane A never holds it; the planes end as the
  // separate stages leave them.
  runPass<PassKind::FromSurface>(reinterpret_cast<const int32_t*>(surface), planeB, nullptr, first.a);
  zoomBlendPassAvx2(planeB, planeA, passes[1].step, passes[1].start, passes[1].a);
  zoomBlendPassAvx2(planeA, planeB, passes[2].step, passes[2].start, passes[2].a);
  preparePass(last.step, last.start);
  runPass<PassKind::IntoSurface>(planeB, planeA, surface, last.a);
}

#endif
