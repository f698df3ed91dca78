// Changing the reaction: a change of some or all of du, dv, feed and kill,
// queued by a front end before a frame and applied by that frame after its
// keys and before its paint and step. A letter pressed in the same frame is
// applied first, then the change, so the change governs that frame's step
// and a later letter replaces it. With nothing queued (the toy, the saver)
// a frame is exactly as before.
//
// Values are taken exactly as given, to the bit: whoever reads them from
// text rounds them once (replay/decimal.h) and the effect stores them as
// they come.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/grid.h"

// Which of the four a change sets: bit 0 du, 1 dv, 2 feed, 3 kill.
enum ReactionMask : uint8_t {
  kReactDu = 1,
  kReactDv = 2,
  kReactFeed = 4,
  kReactKill = 8,
  kReactAll = 15,
};
constexpr int kReactionParameters = 4;

struct ReactionChange {
  uint8_t mask;           // ReactionMask bits; the values of unset bits mean nothing
  ReactionParams values;
};

// The explicit step (time step 3, four neighbours) stays stable only while
// du and dv are at most 1/12. No float is 1/12: this is the nearest, 2.5e-9
// above it, which is also the top of the page's du and dv sliders, so that
// the sliders' own end is not shown as unstable. Larger values are taken
// all the same: the fields then grow into infinities and NaNs, which every
// build computes alike, and the picture shows the wrapped bytes. A front
// end marks such values, it does not refuse them.
constexpr float kStableDiffusionLimit = static_cast<float>(1.0 / 12.0);

// A value the effect takes: from +0 to 1, both included. -0 is refused
// rather than read as 0: its sign would reach the step's products (F(1 - u)
// of a cell with u = 1 is -0), so two spellings of zero could run apart,
// and no text a link carries gives it.
inline bool reactionValueAccepted(float value) {
  return !std::signbit(value) && value <= 1.0f;  // NaN compares false
}

// Whether the step keeps the finest pattern (a checkerboard) from growing
// in the empty state, u = 1 and v = 0, which every run has somewhere (an
// erased area, a grid where a pattern died): there one step multiplies that
// pattern of U by 1 - 24 du - 3F and of V by 1 - 24 dv - 3(F + k), which
// must not fall below -1. So du <= (2 - 3F) / 24 and dv <= (2 - 3(F + k)) / 24:
// with F above 0 the limit of 1/12 alone is not enough (du = 0.082 with F =
// 0.02 runs into infinities within 3000 frames, where du = 0.079 does not).
// Each limit is worked out in double and rounded to the nearest float, as
// kStableDiffusionLimit is, so that the sliders' top counts as stable where
// F and k are 0. A front end marks the reactions this refuses as unstable
// and runs them all the same.
inline bool reactionStable(const ReactionParams& p) {
  const double feed = p.feed;
  const double kill = p.kill;
  // In a float's range for any float F and k.
  const float duLimit = static_cast<float>((2.0 - 3.0 * feed) / 24.0);
  const float dvLimit = static_cast<float>((2.0 - 3.0 * (feed + kill)) / 24.0);
  return p.du <= duLimit && p.dv <= dvLimit;
}

// Parameter i (0 du, 1 dv, 2 feed, 3 kill) of `p`.
inline float& reactionParameter(ReactionParams& p, int i) {
  return i == 0 ? p.du : i == 1 ? p.dv : i == 2 ? p.feed : p.kill;
}
inline float reactionParameter(const ReactionParams& p, int i) {
  return i == 0 ? p.du : i == 1 ? p.dv : i == 2 ? p.feed : p.kill;
}

// Adds a change for the next frame. Changes queued before one frame merge:
// a parameter set twice keeps the later value. False (nothing queued) when a
// value the mask sets is not accepted or the mask has bits beyond the four.
bool queueReaction(const ReactionChange& change);
// The change waiting for the next frame (mask 0 when none).
ReactionChange reactionQueued();
// The reaction stage of a frame: the queued change into params, then the
// queue is empty.
void applyReaction();
// Empties the queue without applying it.
void discardReaction();
