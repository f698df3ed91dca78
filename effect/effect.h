// The effect's state and its per-frame routine. The state is defined in
// state.cpp; the colour and glow stages (render/) read it through this
// header, the one header of the effect's that they may use.
#pragma once

#include <cstdint>

#include "common/grid.h"

extern Field U;   // substrate
extern Field V;   // activator
extern Field dU;  // rate buffers: fully rewritten by every step before use
extern Field dV;
extern ReactionParams params;
// The start values of params, until the first preset.
constexpr ReactionParams kStartParams = {0.04f, 0.02f, 0.0f, 0.0f};
// Character code of a key waiting to be applied, 0 when none. Starts at 'Q'
// so that the first frame applies preset Q.
extern int32_t pendingKey;

// The 256 x 256 picture the effect draws into. The shell points it at the
// pixels of its off-screen bitmap before the first frame; the effect never
// allocates or frees them.
extern uint32_t* surfacePixels;

// U = 0.5 everywhere, V = 0.25 x one generator draw per cell, in index order.
void resetFields();

// What creating the window's surface does to the effect, in its order: the
// effect is pointed at the 256 x 256 pixels, the fields get fresh noise and
// the weight table is built. The window procedure and every harness that
// runs frames (tarnel-render, tests, benchmarks, other front ends) start the
// effect through this, so that they all run the same first frame.
void startEffect(uint32_t* surface);

// One frame, in this order: the keys (a preset, or P's new noise), the
// queued change of the reaction (effect/reaction.h), the queued paint
// (effect/paint.h), the step, the colours, the glow. So a letter and a
// change of the reaction in one frame give the letter's row with the change
// over it, paint in the frame of a P lands on the new noise, and the step
// already runs with what the frame chose. `seconds` is the time since the
// surface was made (unused by this effect). Returns a caption for the
// window, or nullptr for none, in which case the shell shows its frame-rate
// caption.
const char* effectFrame(double seconds);

// Puts every piece of effect state back to its start value: zero fields,
// start parameters, pending 'Q', zero glow planes, no paint and no change of
// the reaction queued. It leaves the generator and the surface alone.
// Only the tests and the kernel benchmark call it: they run many
// simulations in one process, each of which must start as a fresh process
// does, while every program runs one and starts from the static state's own
// start values. It lives here rather than beside the tests because only the
// effect knows all of its state: a stage that adds state (the paint queue,
// the queued reaction) resets it here in the same change, and no harness
// can miss it.
void effectRestoreStartState();
