// The screensaver's hand on the keyboard: nobody presses keys during a
// screensaver, so this decides, frame by frame, which letter to hold while
// the effect polls its keys. Every cycle it picks a preset at random, and
// when the picture has gone flat it holds P for fresh noise, so that the
// screen never sits on a dead picture.
#pragma once

#include <cstdint>

// How long every pixel must stay the same before P is held.
constexpr double kFlatSeconds = 0.5;

struct Autopilot {
  double cycleSeconds;   // time between preset changes; 0: never
  double nextChange;     // time of the next preset change
  double flatSince;      // time of the first flat frame of this run; < 0: not flat
  bool reseedDue;        // P at the next frame
  char preset;           // the preset last chosen ('Q' at start, as in the effect)
  uint32_t random;       // xorshift32 state, never 0
};

void autopilotStart(Autopilot* pilot, double cycleSeconds, uint32_t seed);
// The letter to hold while the frame at `seconds` polls its keys, 0 for
// none. P comes first when both are due; the preset then waits a frame.
char autopilotKey(Autopilot* pilot, double seconds);
// Looks at the frame just drawn: the 256 x 256 surface, fourth bytes ignored.
void autopilotWatch(Autopilot* pilot, const uint32_t* surface, double seconds);
