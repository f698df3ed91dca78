#include "saver/saver.h"

#include "effect/effect.h"
#include "saver/autopilot.h"
#include "platform/win32.h"
#include "shell/window.h"

#if defined(_WIN32) && !defined(TARNEL_OWN_WIN32_LAYER)
// On Windows the effect's keys are answered by the scripted keyboard, not the
// real one: any real key ends the saver anyway.
#include "replay/scripted_keys.h"
#else
#include "platform/platform.h"
#endif

namespace {

Autopilot pilot;
char held = 0;  // the letter held for the frame in progress

// Down or up in the key state that GetAsyncKeyState reports, as a real key.
void holdKey(char letter, bool down) {
#if defined(_WIN32) && !defined(TARNEL_OWN_WIN32_LAYER)
  scriptedKeyDown(letter, down);
#else
  layerKeyEvent(letter, down, false);
#endif
}

}  // namespace

uint32_t frameIntervalMs(uint32_t delayMicroseconds) {
  const uint32_t ms = delayMicroseconds / 1000u + (delayMicroseconds % 1000u >= 500u ? 1u : 0u);
  return ms < kMinFrameIntervalMs ? kMinFrameIntervalMs : ms;
}

void saverStartAutopilot(uint32_t cycleSeconds, uint32_t seed) {
  autopilotStart(&pilot, static_cast<double>(cycleSeconds), seed);
  held = 0;
}

void saverBeforeFrame(double seconds) {
  held = autopilotKey(&pilot, seconds);
  if (held != 0) holdKey(held, true);
}

void saverAfterFrame(const uint32_t* surface, double seconds) {
  if (held != 0) holdKey(held, false);
  held = 0;
  autopilotWatch(&pilot, surface, V, seconds);
}

void saverSteerWindow(const SaverSettings& settings, uint32_t seed) {
  saverStartAutopilot(settings.cycleSeconds, seed);
  const FrameSteering steering = {saverBeforeFrame, saverAfterFrame,
                                  frameIntervalMs(settings.delayMicroseconds)};
  steerFrames(steering);
}

uint32_t saverClockSeed() {
  LARGE_INTEGER count;
  count.QuadPart = 0;
  QueryPerformanceCounter(&count);
  const uint64_t c = static_cast<uint64_t>(count.QuadPart);
  return static_cast<uint32_t>(c ^ (c >> 32));
}
