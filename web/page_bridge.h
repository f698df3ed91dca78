// The page's own screens as its entry (web/main.cpp) drives them: the link
// it was opened with, messages, the live toy's controls, a replay's progress,
// its question and its end. What they look like and say is the page's (its
// modules, web/*.js, and web/index.html); the JavaScript half of this
// bridge is web/page_bridge.js. The browser as a platform (the canvas as a
// window, keys, frames, the clock) stays in platform/platform_web.*.
#pragma once

#include <cstddef>
#include <cstdint>

// A line on the page, in the element with id "message".
void webShowMessage(const char* text);
// Copies the page's link (its query and fragment, as they stand) into `out`,
// terminated when it fits; returns its whole length, which may not.
size_t webLinkText(char* out, size_t outSize);
// Tells the page what it runs: the toy, or a replay of `frames` frames.
void webLiveStarted();
// Whether the live toy is paused: true holds the next frame (the picture
// shown again, nothing run), false runs it, a step included.
bool webHoldFrame();
void webReplayStarted(uint32_t seed, uint32_t frames);
// A replay's progress, with the seconds left at its pace so far (-1 unknown).
void webReplayProgress(uint32_t frame, double secondsLeft);
// Asks whether a replay that will take `seconds` more should run on; the
// answer comes in later: 0 none yet, 1 run on, -1 stop.
void webReplayAsk(double seconds);
int webReplayAnswer();
// Whether the user has asked the replay to stop (Escape, a tap, Stop).
bool webStopRequested();
// Marks a replay as finished on the page, at `frame` (stopped there, or all
// of it), with the mean time one frame of the effect took (milliseconds, the
// showing of the picture not included) and that of the fastest whole slice
// (-1 when no slice was whole): on a busy machine the fastest slice is the
// closer to what the page can do.
void webReplayDone(uint32_t frame, bool stopped, double frameMilliseconds,
                   double bestSliceFrameMilliseconds);
// A map link's replay has drawn its map anew (the module's map picture).
void webMapShown();
