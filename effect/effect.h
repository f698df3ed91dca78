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

// Keys, the queued paint (effect/paint.h), step, colours, glow. `seconds` is the time since the surface was
// made (unused by this effect). Returns a caption for the window, or nullptr
// for none, in which case the shell shows its frame-rate caption.
const char* effectFrame(double seconds);

// Puts every piece of effect state back to its start value: zero fields,
// start parameters, pending 'Q', zero glow planes, no paint queued. The toy runs once per
// process and never needs it; harnesses that run several simulations in one
// process do. It leaves the generator and the surface alone.
void effectRestoreStartState();
