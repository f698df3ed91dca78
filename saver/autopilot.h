// The screensaver's hand on the keyboard: nobody presses keys during a
// screensaver, so this decides, frame by frame, which letter to hold while
// the effect polls its keys. Every cycle it picks a preset at random, and
// when the pattern has died out or the picture has stopped changing it holds
// P for fresh noise, so that the screen never sits on a dead picture.
#pragma once

#include <cstdint>

#include "common/grid.h"

// Every cell's V within this of zero: the pattern has died out for good.
// V grows only where u*v exceeds feed + kill, which is at least 0.043 under
// every preset, while u never exceeds 1; and under every preset's diffusion
// and time step each new V is then a sum of old ones with positive weights
// adding up to less than 1, so from here the largest V only shrinks,
// whatever preset comes next.
constexpr float kDeadV = 1e-3f;
// A picture whose every channel of every pixel has stayed within
// kStillTolerance of what it was kStillSeconds ago, over at least
// kStillFrames frames, has stopped changing (a pattern frozen in place,
// or one the blend holds a level away from its target).
constexpr double kStillSeconds = 1.0;
constexpr int kStillFrames = 30;
constexpr int kStillTolerance = 2;

struct Autopilot {
  double cycleSeconds;  // time between preset changes; 0: never
  double nextChange;    // time of the next preset change
  double stillSince;    // when `still` was taken; < 0: not yet
  int stillFrames;      // frames watched since then
  bool reseedDue;       // P at the next frame
  char preset;          // the preset last chosen ('Q' at start, as in the effect)
  uint32_t random;      // xorshift32 state, never 0
  uint32_t still[kGridCells];  // the picture when it last changed
};

void autopilotStart(Autopilot* pilot, double cycleSeconds, uint32_t seed);
// The letter to hold while the frame at `seconds` polls its keys, 0 for
// none. P comes first when both are due; the preset then waits a frame.
char autopilotKey(Autopilot* pilot, double seconds);
// Looks at the frame just drawn: the 256 x 256 surface (fourth bytes
// ignored) and the V field it was drawn from.
void autopilotWatch(Autopilot* pilot, const uint32_t* surface, const float* v, double seconds);
