// What makes the window a screensaver, on every platform: the autopilot holds
// letters through the keyboard the effect polls, and a frame timer caps the
// frame rate. Each platform's saver entry parses its own arguments, then
// calls saverSteerWindow before it creates the window.
#pragma once

#include <cstdint>

constexpr uint32_t kDefaultDelayMicroseconds = 16666;  // about 60 frames per second
constexpr uint32_t kDefaultCycleSeconds = 30;
// The shortest frame interval, whatever the delay asked for (0 included): a
// screensaver has no business running faster than 100 frames a second, and
// Windows' timers go no faster (USER_TIMER_MINIMUM).
constexpr uint32_t kMinFrameIntervalMs = 10;

struct SaverSettings {
  uint32_t delayMicroseconds;  // from one frame to the next (see frameIntervalMs)
  uint32_t cycleSeconds;       // between preset changes; 0: never
};

// The window timer's period for a delay: whole milliseconds, rounded, at
// least kMinFrameIntervalMs.
uint32_t frameIntervalMs(uint32_t delayMicroseconds);

// Steers the window created next. `seed` chooses the presets' order.
void saverSteerWindow(const SaverSettings& settings, uint32_t seed);
// A seed that differs from run to run: the performance counter.
uint32_t saverClockSeed();

// The two frame hooks that saverSteerWindow installs, for harnesses that run
// frames themselves: the first holds the autopilot's letter, if any, for the
// keys polled by the frame that follows; the second releases it and shows
// the autopilot the finished surface and the fields behind it.
void saverBeforeFrame(double seconds);
void saverAfterFrame(const uint32_t* surface, double seconds);
// Starts the autopilot without a window, as saverSteerWindow does.
void saverStartAutopilot(uint32_t cycleSeconds, uint32_t seed);
