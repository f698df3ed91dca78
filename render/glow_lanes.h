// The glow kernels of the wide levels (AVX2, AVX-512), written once over the
// instruction set. Included only by those kernel files: everything here has
// internal linkage, so each file gets its own copy compiled for its own
// instruction set.
//
// Isa provides, for vectors of Isa::kLanes 32-bit lanes:
//   Vec; load(p) and store(p, x), unaligned; set1(x); add, sub, mullo (low
//   32 bits), and_, or_, min (signed); shl<n>, shr<n> (logical), sar<n>
//   (arithmetic);
//   kSecondLoad: where its second load of a source row starts, counted from
//     the first; the two loads together hold every cell a block reads;
//   neighbours(first, second, idx, p0, p1): p0 = row[idx], p1 = row[idx + 1]
//     for every lane, from the two loads of the row, idx in 0 .. kLanes - 1.
//
// Each pass works from its geometry (glow_geometry.h), made once for each
// (step, start) and passed to it, never read from shared state.
#pragma once

#include <cstdint>

#include "common/grid.h"
#include "render/glow.h"
#include "render/glow_geometry.h"

namespace {

// Where a pass reads its source and what it does with its result: plain
// plane to plane; the first pass, reading the green bytes of the surface
// directly (green x 256 is the pixel AND 0xFF00), which is what the plane
// extracted from it would hold; the last pass, also adding its result into
// the surface as the composite does.
enum class PassKind { Plain, FromSurface, IntoSurface };

// The columns of one vector of output cells.
template <int kLanes>
struct Block {
  alignas(kLanes * sizeof(int32_t)) int32_t rel[kLanes];  // ix of each column minus base
  alignas(kLanes * sizeof(int32_t)) int32_t fx[kLanes];
  int32_t base;  // ix of the block's first column
};

template <int kLanes>
struct PassGeometry {
  Block<kLanes> blocks[kGridSide / kLanes];
  PassRows rows;
};

// The geometry of one pass; false when the wide kernel cannot take it: the
// columns of a block spread over more than one vector's width, a row moves
// down by more than one source row, or a load would pass the plane's end.
template <class Isa>
bool buildPass(uint32_t step, uint32_t start, PassGeometry<Isa::kLanes>& out) {
  constexpr int kLanes = Isa::kLanes;
  PassColumns cols;
  passColumns(step, start, cols);
  int32_t widest = 0;
  for (int b = 0; b < kGridSide / kLanes; ++b) {
    Block<kLanes>& blk = out.blocks[b];
    blk.base = cols.ix[b * kLanes];
    for (int j = 0; j < kLanes; ++j) {
      const int32_t rel = cols.ix[b * kLanes + j] - blk.base;
      if (rel < 0 || rel >= kLanes) return false;
      blk.rel[j] = rel;
      blk.fx[j] = cols.fx[b * kLanes + j];
    }
    if (blk.base > widest) widest = blk.base;
  }
  return passRows(step, start, widest + Isa::kSecondLoad + kLanes, out.rows);
}

// The horizontal blends of the two source rows a pass is between.
alignas(64) int32_t horizontalRows[2][kGridSide];

template <class Isa, PassKind kind>
inline typename Isa::Vec loadSource(const int32_t* p) {
  if (kind == PassKind::FromSurface) return Isa::and_(Isa::load(p), Isa::set1(0xFF00));
  return Isa::load(p);
}

// Green + half the glow, and red + the new green, each limited to 255 with a
// signed compare as in the plain kernel; blue and the fourth byte kept.
template <class Isa>
inline typename Isa::Vec composite(typename Isa::Vec p, typename Isa::Vec glow) {
  const typename Isa::Vec byte = Isa::set1(0xFF);
  const typename Isa::Vec g =
      Isa::min(Isa::add(Isa::and_(Isa::template shr<8>(p), byte), Isa::template sar<kGlowShift + 1>(glow)), byte);
  const typename Isa::Vec r = Isa::min(Isa::add(Isa::and_(Isa::template shr<16>(p), byte), g), byte);
  return Isa::or_(Isa::and_(p, Isa::set1(static_cast<int32_t>(0xFF0000FFu))),
                  Isa::or_(Isa::template shl<16>(Isa::and_(r, byte)), Isa::template shl<8>(Isa::and_(g, byte))));
}

// One pass. src is the surface for FromSurface; surface is written only by
// IntoSurface.
template <class Isa, PassKind kind>
void runPass(const PassGeometry<Isa::kLanes>& pass, const int32_t* src, int32_t* dst, uint32_t* surface, uint32_t a) {
  typedef typename Isa::Vec Vec;
  // a src + (65536 - a) sample = (sample << 16) + a (src - sample), modulo 2^32.
  const Vec wa = Isa::set1(static_cast<int32_t>(a));
  const PassRows& rows = pass.rows;
  // 16 P[k] + fx (P[k+1] - P[k]) for every column of every block, in the
  // source row that starts at src + offset.
  auto blendSourceRow = [&pass, src](int32_t offset, int32_t* out) {
    constexpr int kLanes = Isa::kLanes;
    for (int b = 0; b < kGridSide / kLanes; ++b) {
      const Block<kLanes>& blk = pass.blocks[b];
      const int32_t* const at = src + offset + blk.base;
      Vec p0, p1;
      Isa::neighbours(loadSource<Isa, kind>(at), loadSource<Isa, kind>(at + Isa::kSecondLoad), Isa::load(blk.rel),
                      p0, p1);
      Isa::store(out + b * kLanes,
                 Isa::add(Isa::template shl<kSixteenthBits>(p0), Isa::mullo(Isa::load(blk.fx), Isa::sub(p1, p0))));
    }
  };
  // Output rows mostly move down by one source row, and then only the lower
  // of the two blended rows is new.
  int upper = 0;
  blendSourceRow(rows.offset[0], horizontalRows[1]);
  for (int r = 0; r < kGridSide; ++r) {
    if (!rows.same[r]) {
      upper ^= 1;
      blendSourceRow(rows.offset[r] + kGridSide, horizontalRows[upper ^ 1]);
    }
    const int32_t* const hu = horizontalRows[upper];
    const int32_t* const hl = horizontalRows[upper ^ 1];
    const Vec fy = Isa::set1(rows.fy[r]);
    const int i = r * kGridSide;
    for (int c = 0; c < kGridSide; c += Isa::kLanes) {
      const Vec top = Isa::load(hu + c);
      const Vec bottom = Isa::load(hl + c);
      const Vec sum = Isa::add(Isa::template shl<kSixteenthBits>(top), Isa::mullo(fy, Isa::sub(bottom, top)));
      const Vec sample = Isa::template sar<kWeightShift>(sum);
      const Vec blend = Isa::add(Isa::template shl<kFixedShift>(sample),
                                 Isa::mullo(wa, Isa::sub(loadSource<Isa, kind>(src + i + c), sample)));
      const Vec glow = Isa::template shr<kFixedShift>(blend);
      Isa::store(dst + i + c, glow);
      if (kind == PassKind::IntoSurface) Isa::store(surface + i + c, composite<Isa>(Isa::load(surface + i + c), glow));
    }
  }
}

template <class Isa>
void extractGreenWide(const uint32_t* surface, int32_t* plane) {
  const typename Isa::Vec green = Isa::set1(0xFF00);
  for (int i = 0; i < kGridCells; i += Isa::kLanes) Isa::store(plane + i, Isa::and_(Isa::load(surface + i), green));
}

template <class Isa>
void compositeGlowWide(const int32_t* glow, uint32_t* surface) {
  for (int i = 0; i < kGridCells; i += Isa::kLanes) {
    Isa::store(surface + i, composite<Isa>(Isa::load(surface + i), Isa::load(glow + i)));
  }
}

// A single pass, for the callers of zoomBlendPass. The geometry of the last
// few (step, start) pairs is kept; it is used within this call only.
template <class Isa>
void zoomBlendPassWide(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  struct Cached {
    uint32_t step;
    uint32_t start;
    bool used;
    bool fits;
    PassGeometry<Isa::kLanes> pass;
  };
  static Cached cache[kGlowPasses];
  static int nextSlot;
  Cached* found = nullptr;
  for (Cached& c : cache) {
    if (c.used && c.step == step && c.start == start) found = &c;
  }
  if (found == nullptr) {
    found = &cache[nextSlot];
    nextSlot = (nextSlot + 1) % kGlowPasses;
    found->used = true;
    found->step = step;
    found->start = start;
    found->fits = buildPass<Isa>(step, start, found->pass);
  }
  if (!found->fits || !weightsAreBilinear()) {
    zoomBlendPassScalar(src, dst, step, start, a);
    return;
  }
  runPass<Isa, PassKind::Plain>(found->pass, src, dst, nullptr, a);
}

// The whole glow stage: extract, the four passes (A to B, B to A, ...) and
// the composite, with the first and last pass fused with their neighbours.
// Leaves surface and both planes as the separate kernels do. The geometry of
// all four passes is made together, when the pass constants differ from the
// last stage's (in practice once), and kept apart from zoomBlendPassWide's.
template <class Isa>
void applyGlowWide(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  static_assert(kGlowPasses % 2 == 0, "the passes alternate A to B, B to A, and end in A");
  struct Stage {
    bool made;
    uint32_t step[kGlowPasses];
    uint32_t start[kGlowPasses];
    bool fits[kGlowPasses];
    PassGeometry<Isa::kLanes> pass[kGlowPasses];
  };
  static Stage stage;
  bool same = stage.made;
  for (int n = 0; n < kGlowPasses; ++n) {
    same = same && stage.step[n] == passes[n].step && stage.start[n] == passes[n].start;
  }
  if (!same) {
    for (int n = 0; n < kGlowPasses; ++n) {
      stage.step[n] = passes[n].step;
      stage.start[n] = passes[n].start;
      stage.fits[n] = buildPass<Isa>(passes[n].step, passes[n].start, stage.pass[n]);
    }
    stage.made = true;
  }
  constexpr int kLast = kGlowPasses - 1;
  if (!stage.fits[0] || !stage.fits[kLast] || !weightsAreBilinear()) {
    extractGreenWide<Isa>(surface, planeA);
    for (int n = 0; n < kGlowPasses; ++n) {
      zoomBlendPassWide<Isa>(n % 2 == 0 ? planeA : planeB, n % 2 == 0 ? planeB : planeA, passes[n].step,
                             passes[n].start, passes[n].a);
    }
    compositeGlowWide<Isa>(planeA, surface);
    return;
  }
  // The extracted plane would be overwritten by the second pass, so the first
  // pass reads the surface and plane A never holds it; the planes end as the
  // separate stages leave them.
  runPass<Isa, PassKind::FromSurface>(stage.pass[0], reinterpret_cast<const int32_t*>(surface), planeB, nullptr,
                                      passes[0].a);
  for (int n = 1; n < kLast; ++n) {
    const int32_t* const src = n % 2 == 0 ? planeA : planeB;
    int32_t* const dst = n % 2 == 0 ? planeB : planeA;
    if (stage.fits[n]) {
      runPass<Isa, PassKind::Plain>(stage.pass[n], src, dst, nullptr, passes[n].a);
    } else {
      zoomBlendPassScalar(src, dst, passes[n].step, passes[n].start, passes[n].a);
    }
  }
  runPass<Isa, PassKind::IntoSurface>(stage.pass[kLast], planeB, planeA, surface, passes[kLast].a);
}

}  // namespace
