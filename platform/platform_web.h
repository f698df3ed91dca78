// What the page's entry needs from the browser backend besides platform.h.
#pragma once

// A key event from the page, as web/page.js packs it: the virtual-key
// code in the low byte, then these flags.
constexpr int kWebKeyDown = 0x100;
constexpr int kWebKeyAlt = 0x200;

// Gives the browser its thread until the next animation frame.
void webWaitFrame();
// A line on the page, in the element with id "message".
void webShowMessage(const char* text);
// Marks a replay as finished on the page, with the mean time one frame of the
// effect took (milliseconds, the showing of the picture not included) and
// that of the fastest whole slice (-1 when no slice was whole): on a busy
// machine the fastest slice is the closer to what the page can do.
void webReplayDone(double frameMilliseconds, double bestSliceFrameMilliseconds);
