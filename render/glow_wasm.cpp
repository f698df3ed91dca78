// The glow with WebAssembly SIMD, four cells per vector. Built only into the
// page's SIMD module, with -msimd128. The zoom pass gathers the four source
// cells of a block of output columns with a byte swizzle: the zoom shrinks,
// so four neighbouring columns sample within four neighbouring cells.
#include "render/glow_kernels.h"

#if defined(TARNEL_WASM_SIMD_KERNELS)

#include <wasm_simd128.h>

#include "common/grid.h"
#include "render/glow_geometry.h"
#include "render/weights.h"

namespace {

constexpr int kLanes = 4;
constexpr int kBlocks = kGridSide / kLanes;

struct Block {
  uint8_t bytes[16];  // swizzle: lane j takes the word rel[j] of the loaded four
  int32_t fx[kLanes];
  int32_t base;       // ix of the block's first column
};

Block blocks[kBlocks];
PassRows rows;
alignas(16) int32_t horizontalRows[2][kGridSide];

inline v128_t load(const int32_t* p) { return wasm_v128_load(p); }
inline v128_t load(const uint32_t* p) { return wasm_v128_load(p); }
inline void store(int32_t* p, v128_t x) { wasm_v128_store(p, x); }
inline void store(uint32_t* p, v128_t x) { wasm_v128_store(p, x); }

// The geometry of one pass; false when this kernel cannot take it: the
// columns of a block spread over more than four cells, a row moves down by
// more than one source row, or a load would pass the plane's end.
bool buildPass(uint32_t step, uint32_t start) {
  PassColumns cols;
  passColumns(step, start, cols);
  int32_t widest = 0;
  for (int b = 0; b < kBlocks; ++b) {
    Block& blk = blocks[b];
    blk.base = cols.ix[b * kLanes];
    for (int j = 0; j < kLanes; ++j) {
      const int32_t rel = cols.ix[b * kLanes + j] - blk.base;
      if (rel < 0 || rel >= kLanes) return false;
      for (int k = 0; k < 4; ++k) blk.bytes[4 * j + k] = static_cast<uint8_t>(4 * rel + k);
      blk.fx[j] = cols.fx[b * kLanes + j];
    }
    if (blk.base > widest) widest = blk.base;
  }
  // Each source row is read as four cells from offset + base and from one further.
  return passRows(step, start, widest + kLanes + 1, rows);
}

// Where a pass reads its source and what it does with its result: plain
// plane to plane; the first pass, reading the green bytes of the surface
// directly (green x 256 is the pixel AND 0xFF00), which is what the plane
// extracted from it would hold; the last pass, also adding its result into
// the surface as the composite does.
enum class PassKind { Plain, FromSurface, IntoSurface };

template <PassKind kind>
inline v128_t loadSource(const int32_t* p) {
  if (kind == PassKind::FromSurface) return wasm_v128_and(load(p), wasm_i32x4_splat(0xFF00));
  return load(p);
}

// Green + half the glow, and red + the new green, each limited to 255 with a
// signed minimum as the plain kernel compares; blue and the fourth byte kept.
inline v128_t composite(v128_t p, v128_t glow) {
  const v128_t byte = wasm_i32x4_splat(0xFF);
  const v128_t g =
      wasm_i32x4_min(wasm_i32x4_add(wasm_v128_and(wasm_u32x4_shr(p, 8), byte), wasm_i32x4_shr(glow, 9)), byte);
  const v128_t r = wasm_i32x4_min(wasm_i32x4_add(wasm_v128_and(wasm_u32x4_shr(p, 16), byte), g), byte);
  return wasm_v128_or(wasm_v128_and(p, wasm_i32x4_splat(static_cast<int32_t>(0xFF0000FFu))),
                      wasm_v128_or(wasm_i32x4_shl(wasm_v128_and(r, byte), 16), wasm_i32x4_shl(wasm_v128_and(g, byte), 8)));
}

// 16 P[k] + fx (P[k+1] - P[k]) along one source row, wrapping like the plain
// kernel's unsigned sums.
template <PassKind kind>
void blendSourceRow(const int32_t* row, int32_t* out) {
  for (int b = 0; b < kBlocks; ++b) {
    const Block& blk = blocks[b];
    const v128_t idx = wasm_v128_load(blk.bytes);
    const v128_t p0 = wasm_i8x16_swizzle(loadSource<kind>(row + blk.base), idx);
    const v128_t p1 = wasm_i8x16_swizzle(loadSource<kind>(row + blk.base + 1), idx);
    store(out + b * kLanes,
          wasm_i32x4_add(wasm_i32x4_shl(p0, 4), wasm_i32x4_mul(load(blk.fx), wasm_i32x4_sub(p1, p0))));
  }
}

// One pass over the geometry buildPass made. src is the surface for
// FromSurface; surface is written only by IntoSurface.
template <PassKind kind>
void runPass(const int32_t* src, int32_t* dst, uint32_t* surface, uint32_t a) {
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const v128_t wa = wasm_i32x4_splat(static_cast<int32_t>(a));
  // The horizontal blends of the two source rows in use. Output rows mostly
  // move down by one source row, and then only the lower one is new.
  int upper = 0;
  blendSourceRow<kind>(src + rows.offset[0], horizontalRows[1]);
  for (int r = 0; r < kGridSide; ++r) {
    if (!rows.same[r]) {
      upper ^= 1;
      blendSourceRow<kind>(src + rows.offset[r] + kGridSide, horizontalRows[upper ^ 1]);
    }
    const int32_t* const hu = horizontalRows[upper];
    const int32_t* const hl = horizontalRows[upper ^ 1];
    const v128_t fy = wasm_i32x4_splat(rows.fy[r]);
    const int i = r * kGridSide;
    for (int c = 0; c < kGridSide; c += kLanes) {
      const v128_t top = load(hu + c);
      const v128_t sum = wasm_i32x4_add(wasm_i32x4_shl(top, 4), wasm_i32x4_mul(fy, wasm_i32x4_sub(load(hl + c), top)));
      const v128_t sample = wasm_i32x4_shr(sum, 8);
      const v128_t blend = wasm_i32x4_add(wasm_i32x4_shl(sample, 16),
                                          wasm_i32x4_mul(wa, wasm_i32x4_sub(loadSource<kind>(src + i + c), sample)));
      const v128_t glow = wasm_u32x4_shr(blend, 16);
      store(dst + i + c, glow);
      if (kind == PassKind::IntoSurface) store(surface + i + c, composite(load(surface + i + c), glow));
    }
  }
}

// True when this kernel takes the pass: the bilinear weight table, and a
// geometry buildPass accepts (it is then the one runPass uses).
bool fastPass(uint32_t step, uint32_t start) { return weightsAreBilinear() && buildPass(step, start); }

}  // namespace

void extractGreenWasm(const uint32_t* surface, int32_t* plane) {
  const v128_t green = wasm_i32x4_splat(0xFF00);
  for (int i = 0; i < kGridCells; i += kLanes) store(plane + i, wasm_v128_and(load(surface + i), green));
}

void zoomBlendPassWasm(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  if (!fastPass(step, start)) {
    zoomBlendPassScalar(src, dst, step, start, a);
    return;
  }
  runPass<PassKind::Plain>(src, dst, nullptr, a);
}

void compositeGlowWasm(const int32_t* glow, uint32_t* surface) {
  for (int i = 0; i < kGridCells; i += kLanes) store(surface + i, composite(load(surface + i), load(glow + i)));
}

void applyGlowWasm(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  static_assert(kGlowPasses == 4, "the passes alternate A to B, B to A");
  const GlowPassConstants& first = passes[0];
  const GlowPassConstants& last = passes[kGlowPasses - 1];
  if (!fastPass(last.step, last.start) || !fastPass(first.step, first.start)) {
    extractGreenWasm(surface, planeA);
    for (int n = 0; n < kGlowPasses; ++n) {
      zoomBlendPassWasm(n % 2 == 0 ? planeA : planeB, n % 2 == 0 ? planeB : planeA, passes[n].step, passes[n].start,
                        passes[n].a);
    }
    compositeGlowWasm(planeA, surface);
    return;
  }
  // The extracted plane would be overwritten by the second pass, so the first
  // pass reads the surface and plane A never holds it; the planes end as the
  // separate stages leave them. fastPass(first) made the first pass's geometry.
  runPass<PassKind::FromSurface>(reinterpret_cast<const int32_t*>(surface), planeB, nullptr, first.a);
  zoomBlendPassWasm(planeB, planeA, passes[1].step, passes[1].start, passes[1].a);
  zoomBlendPassWasm(planeA, planeB, passes[2].step, passes[2].start, passes[2].a);
  fastPass(last.step, last.start);
  runPass<PassKind::IntoSurface>(planeB, planeA, surface, last.a);
}

#endif
