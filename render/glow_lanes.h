// The glow kernels written once over the instruction set. Isa is one of the
// adapters (common/lanes_sse2.h, ...); each level's file
// (render/kernels_sse2.cpp, ...) instantiates these for its own level.
// Everything here has internal linkage, so each file gets its own copy
// compiled for its own instruction set.
//
// Isa provides, besides the lane operations of its header:
//   laneIndex(rel): how the kernel names, for one lane, the cell rel (0 ..
//     kLanes - 1) cells after the first of its block;
//   kReach: how many cells after the first of a block its reads end;
//   neighbours(at, index, p0, p1): p0 = at[rel], p1 = at[rel + 1] for every
//     lane, index pointing at the kLanes laneIndex words of the block.
//
// X = start + c * step depends only on the column and Y = start + r * step
// only on the row, so the whole-cell index and the sixteenth of every column
// are worked out once per pass; each row then adds its own row offset and
// uses its own vertical sixteenth.
//
// The weight table only ever holds the bilinear weights it is built with (w0
// = (16 - fy)(16 - fx), w1 = (16 - fy)fx, w2 = fy(16 - fx), w3 = fy fx): the
// P key builds it again, to the same values. The weighted sum then factors
// into a horizontal blend of each source row, H = 16 P[k] + fx (P[k+1] -
// P[k]), and a vertical blend of two such rows, 16 H(top) + fy (H(bottom) -
// H(top)). Both are identities of arithmetic modulo 2^32, so they give the
// plain kernel's wrapped sum bit for bit for any plane. Consecutive output
// rows mostly move down by one source row, so each H row is made once and
// used twice.
#pragma once

#include <cstdint>

#include "common/grid.h"
#include "render/glow.h"
#include "render/weights.h"

namespace {

struct PassRows {
  int32_t offset[kGridSide];  // (Y >> 16) * 256: the upper source row
  int32_t fy[kGridSide];      // (Y >> 12) & 15
  // 1 where the row's upper source row is the previous row's upper one, 0
  // where it is the next one down.
  int32_t same[kGridSide];
};

// The columns of one vector of output cells.
template <int kLanes>
struct Block {
  alignas(kLanes * sizeof(int32_t)) int32_t index[kLanes];  // laneIndex(ix of the column - base)
  alignas(kLanes * sizeof(int32_t)) int32_t fx[kLanes];     // (X >> 12) & 15
  int32_t base;                                             // ix of the block's first column
};

template <int kLanes>
struct PassGeometry {
  Block<kLanes> blocks[kGridSide / kLanes];
  PassRows rows;
};

// The geometry of one pass; false when the vector kernel cannot take it: the
// columns of a block spread over more than one vector's width, a row moves
// down by more than one source row (the zoom would have to magnify), or a
// read would pass the plane's end.
template <class Isa>
bool buildPass(uint32_t step, uint32_t start, PassGeometry<Isa::kLanes>& out) {
  constexpr int kLanes = Isa::kLanes;
  int32_t ix[kGridSide];
  uint32_t X = start;
  for (int c = 0; c < kGridSide; ++c, X += step) {
    ix[c] = static_cast<int32_t>(X >> kFixedShift);
    out.blocks[c / kLanes].fx[c % kLanes] = static_cast<int32_t>((X >> kSixteenthShift) & 15u);
  }
  int32_t widest = 0;
  for (int b = 0; b < kGridSide / kLanes; ++b) {
    Block<kLanes>& blk = out.blocks[b];
    blk.base = ix[b * kLanes];
    for (int j = 0; j < kLanes; ++j) {
      const int32_t rel = ix[b * kLanes + j] - blk.base;
      if (rel < 0 || rel >= kLanes) return false;
      blk.index[j] = Isa::laneIndex(rel);
    }
    if (blk.base > widest) widest = blk.base;
  }
  PassRows& rows = out.rows;
  uint32_t Y = start;
  for (int r = 0; r < kGridSide; ++r, Y += step) {
    const uint32_t iy = Y >> kFixedShift;
    if (iy > static_cast<uint32_t>(kGridSide)) return false;
    rows.offset[r] = static_cast<int32_t>(iy * 256u);
    rows.fy[r] = static_cast<int32_t>((Y >> kSixteenthShift) & 15u);
    if (r > 0) {
      const int32_t rise = rows.offset[r] - rows.offset[r - 1];
      if (rise != 0 && rise != kGridSide) return false;
      rows.same[r] = rise == 0 ? 1 : 0;
    } else {
      rows.same[r] = 0;
    }
    // The lower source row of the widest block, read to its reach.
    if (rows.offset[r] + kGridSide + widest + Isa::kReach > kGridCells) return false;
  }
  return true;
}

// Where a pass reads its source and what it does with its result: plain
// plane to plane; the first pass, reading the green bytes of the surface
// directly (green x 256 is the pixel AND 0xFF00), which is what the plane
// extracted from it would hold; the last pass, also adding its result into
// the surface as the composite does.
enum class PassKind { Plain, FromSurface, IntoSurface };

// The horizontal blends of the two source rows a pass is between.
alignas(64) int32_t horizontalRows[2][kGridSide];

template <class Isa, PassKind kind>
inline typename Isa::Vec source(typename Isa::Vec x) {
  if (kind == PassKind::FromSurface) return Isa::and_(x, Isa::set1(0xFF00));
  return x;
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
      Vec p0, p1;
      Isa::neighbours(src + offset + blk.base, blk.index, p0, p1);
      p0 = source<Isa, kind>(p0);
      p1 = source<Isa, kind>(p1);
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
                                 Isa::mullo(wa, Isa::sub(source<Isa, kind>(Isa::load(src + i + c)), sample)));
      const Vec glow = Isa::template shr<kFixedShift>(blend);
      Isa::store(dst + i + c, glow);
      if (kind == PassKind::IntoSurface) Isa::store(surface + i + c, composite<Isa>(Isa::load(surface + i + c), glow));
    }
  }
}

// A single pass, for the callers of zoomBlendPass.
template <class Isa>
void zoomBlendPassLanes(const int32_t* src, int32_t* dst, uint32_t step, uint32_t start, uint32_t a) {
  static PassGeometry<Isa::kLanes> pass;
  if (!buildPass<Isa>(step, start, pass)) {
    zoomBlendPassScalar(src, dst, step, start, a);
    return;
  }
  runPass<Isa, PassKind::Plain>(pass, src, dst, nullptr, a);
}

// The whole glow stage: extract, the four passes (A to B, B to A, ...) and
// the composite, with the first and last pass fused with their neighbours.
// Leaves surface and both planes as the plain kernels do; false, having
// changed nothing, when some pass does not fit. The geometry of the four
// passes is made when the pass constants differ from the last stage's (in
// practice once).
template <class Isa>
bool applyGlowLanes(uint32_t* surface, int32_t* planeA, int32_t* planeB, const GlowPassConstants passes[kGlowPasses]) {
  static_assert(kGlowPasses % 2 == 0, "the passes alternate A to B, B to A, and end in A");
  struct Stage {
    bool made;
    bool fits;
    uint32_t step[kGlowPasses];
    uint32_t start[kGlowPasses];
    PassGeometry<Isa::kLanes> pass[kGlowPasses];
  };
  static Stage stage;
  bool same = stage.made;
  for (int n = 0; n < kGlowPasses; ++n) {
    same = same && stage.step[n] == passes[n].step && stage.start[n] == passes[n].start;
  }
  if (!same) {
    stage.fits = true;
    for (int n = 0; n < kGlowPasses; ++n) {
      stage.step[n] = passes[n].step;
      stage.start[n] = passes[n].start;
      stage.fits = buildPass<Isa>(passes[n].step, passes[n].start, stage.pass[n]) && stage.fits;
    }
    stage.made = true;
  }
  if (!stage.fits) return false;
  // The extracted plane would be overwritten by the second pass, so the first
  // pass reads the surface and plane A never holds it; the planes end as the
  // separate stages leave them.
  constexpr int kLast = kGlowPasses - 1;
  runPass<Isa, PassKind::FromSurface>(stage.pass[0], reinterpret_cast<const int32_t*>(surface), planeB, nullptr,
                                      passes[0].a);
  for (int n = 1; n < kLast; ++n) {
    runPass<Isa, PassKind::Plain>(stage.pass[n], n % 2 == 0 ? planeA : planeB, n % 2 == 0 ? planeB : planeA, nullptr,
                                  passes[n].a);
  }
  runPass<Isa, PassKind::IntoSurface>(stage.pass[kLast], planeB, planeA, surface, passes[kLast].a);
  return true;
}

}  // namespace
