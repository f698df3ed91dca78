// The C++ half of the bridge to the page's screens (page_bridge.h); the
// other half is page_bridge.js, linked with --js-library.
#include "web/page_bridge.h"

extern "C" {
// web/page_bridge.js
void tarnel_show_message(const char* text);
// Declared with C linkage so the names stay unmangled and link to the functions of the JavaScript
// library by name; yes-or-no answers cross the boundary as int.
size_t tarnel_link_text(char* out, size_t outSize);
void tarnel_live_started();
int tarnel_hold_frame();
void tarnel_replay_started(uint32_t seed, uint32_t frames);
void tarnel_replay_progress(uint32_t frame, double secondsLeft);
void tarnel_replay_ask(double seconds);
int tarnel_replay_answer();
int tarnel_stop_requested();
void tarnel_replay_done(uint32_t frame, int stopped, double frameMilliseconds,
                        double bestSliceFrameMilliseconds);
void tarnel_map_shown();
}

void webShowMessage(const char* text) { tarnel_show_message(text); }

// A result of outSize or more means the text did not fit with its terminator and was cut, so the
// caller can retry with a larger buffer.
size_t webLinkText(char* out, size_t outSize) { return tarnel_link_text(out, outSize); }

void webLiveStarted() { tarnel_live_started(); }

// Any nonzero int from the page counts as holding the frame.
bool webHoldFrame() { return tarnel_hold_frame() != 0; }

void webReplayStarted(uint32_t seed, uint32_t frames) { tarnel_replay_started(seed, frames); }

void webReplayProgress(uint32_t frame, double secondsLeft) {
  tarnel_replay_progress(frame, secondsLeft);
}

void webReplayAsk(double seconds) { tarnel_replay_ask(seconds); }

// Passed through unchanged, so 0 still means no answer yet and the caller must ask again later.
int webReplayAnswer() { return tarnel_replay_answer(); }

bool webStopRequested() { return tarnel_stop_requested() != 0; }

void webReplayDone(uint32_t frame, bool stopped, double frameMilliseconds,
                   double bestSliceFrameMilliseconds) {
  // The bool crosses to the page as the int 1 or 0.
  tarnel_replay_done(frame, stopped ? 1 : 0, frameMilliseconds, bestSliceFrameMilliseconds);
}

void webMapShown() { tarnel_map_shown(); }
