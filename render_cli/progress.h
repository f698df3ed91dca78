// A progress line for long runs: frames done, percent, frames per second and
// the time left, redrawn in place on stderr. Shown only when stderr is a
// terminal, so logs and pipes get nothing.
#pragma once

#include <cstdint>

// Starts timing a run of `total` frames; `wanted` false (e.g. --quiet)
// silences it whatever stderr is.
void progressStart(uint64_t total, bool wanted);

// Reports `done` frames finished. Cheap enough to call every frame: the line
// is redrawn a few times a second at most.
void progressUpdate(uint64_t done);

// Clears the line, so that what follows starts on a clean one.
void progressEnd();

// The same from a signal handler: async-signal-safe (one write(2), no
// stdio), and harmless when no line is shown. Whatever the program says
// next then starts at the left margin of an empty line.
void progressClearFromSignal();
