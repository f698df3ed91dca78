// The colour map and blend written once over the instruction set. Isa is one
// of the adapters (common/lanes_sse2.h, ...); each level's file
// (render/kernels_sse2.cpp, ...) instantiates it for its own level. Everything here has
// internal linkage, so each file gets its own copy compiled for its own
// instruction set.
#pragma once

#include <cstdint>

#include "common/grid.h"

namespace {

template <class Isa>
void mapColoursLanes(const float* U, const float* V, uint32_t* surface) {
  typedef typename Isa::Vec Vec;
  // u * 256 in single precision equals the double product rounded to single:
  // scaling by a power of two is exact in both unless it overflows, and then
  // both give infinity; the truncation then follows the plain kernel's rule.
  const typename Isa::VecF scale = Isa::set1f(256.0f);
  const Vec red = Isa::set1(0x00FF0000);
  const Vec halfMask = Isa::set1(0x7F7F7F7F);
  for (int i = 0; i < kGridCells; i += Isa::kLanes) {
    const Vec a = Isa::truncate(Isa::mulf(Isa::loadf(U + i), scale));
    const Vec b = Isa::truncate(Isa::mulf(Isa::loadf(V + i), scale));
    // (b << 8) - (a << 16) + (a >> 2) + 0x00FF0000, wrapping.
    const Vec c = Isa::add(
        Isa::add(Isa::sub(Isa::template shl<8>(b), Isa::template shl<16>(a)), Isa::template sar<2>(a)), red);
    // The byte-wise floor of the mean, as blendPixel.
    const Vec p = Isa::load(surface + i);
    Isa::store(surface + i, Isa::add(Isa::and_(p, c), Isa::and_(Isa::template shr<1>(Isa::xor_(p, c)), halfMask)));
  }
}

}  // namespace
