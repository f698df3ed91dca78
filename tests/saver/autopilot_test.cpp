// The saver's autopilot on the effect itself, headless: scripted runs with a
// scripted clock, through the same key state the effect polls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/keys.h"
#include "saver/autopilot.h"
#include "platform/platform.h"
#include "saver/saver.h"
#include "platform/win32.h"

namespace {

uint32_t surface[kGridCells];

bool isDown(char letter) { return (static_cast<uint16_t>(GetAsyncKeyState(letter)) & 0x8000u) != 0; }

// The letter among the polled keys that is down, 0 for none.
char downLetter() {
  char found = 0;
  for (const char* c = presetKeys; *c != '\0'; ++c) {
    if (isDown(*c)) found = *c;
  }
  return found;
}

bool flat(const uint32_t* s) {
  for (int i = 1; i < kGridCells; ++i) {
    if ((s[i] & 0xFFFFFFu) != (s[0] & 0xFFFFFFu)) return false;
  }
  return true;
}

void startRun(uint32_t seed) {
  effectRestoreStartState();
  rngSeed(seed);
  std::memset(surface, 0, sizeof surface);
  startEffect(surface);
}

// One frame as the saver's window runs it; returns the letter held while
// the effect polled its keys.
char saverFrame(double seconds) {
  saverBeforeFrame(seconds);
  const char held = downLetter();
  effectFrame(seconds);
  saverAfterFrame(surface, seconds);
  EXPECT_EQ(downLetter(), 0) << "a letter stays held after the frame at " << seconds;
  return held;
}

// One frame with a letter held by hand, as the toy's user would.
void handFrame(char letter) {
  if (letter != 0) layerKeyEvent(letter, true, false);
  effectFrame(0.0);
  if (letter != 0) layerKeyEvent(letter, false, false);
}

constexpr double kFrame = 1.0 / 60.0;

// Seeds whose noise dies out under the start preset Q, leaving one colour.
struct DyingSeed {
  uint32_t seed;
};
class FlatPicture : public testing::TestWithParam<DyingSeed> {};

TEST_P(FlatPicture, GetsFreshNoiseAsIfPWereHeld) {
  const uint32_t seed = GetParam().seed;
  saverStartAutopilot(0, 7);  // no preset changes: only the reseed
  startRun(seed);
  int firstFlat = -1;
  int reseedFrame = -1;
  int frame = 0;
  for (; frame < 5000 && reseedFrame < 0; ++frame) {
    const char held = saverFrame(frame * kFrame);
    if (held != 0) {
      ASSERT_EQ(held, 'P') << "frame " << frame;
      reseedFrame = frame;
    } else if (flat(surface)) {
      if (firstFlat < 0) firstFlat = frame;
    } else {
      ASSERT_LT(firstFlat, 0) << "flat at frame " << firstFlat << ", not at " << frame;
    }
  }
  ASSERT_GE(firstFlat, 0) << "seed " << seed << " did not die out";
  ASSERT_GE(reseedFrame, 0) << "no fresh noise after the picture went flat at " << firstFlat;
  // Flat for kFlatSeconds, then P at the very next frame.
  const double flatFor = (reseedFrame - 1 - firstFlat) * kFrame;
  EXPECT_GE(flatFor, kFlatSeconds - 1e-9);
  EXPECT_LT(flatFor, kFlatSeconds + kFrame);
  EXPECT_FALSE(flat(surface)) << "the reseeded picture is flat";

  // The same run with P held by hand at that frame: the same fields and
  // picture, bit for bit.
  static Field savedU;
  static Field savedV;
  static uint32_t savedSurface[kGridCells];
  std::memcpy(savedU, U, sizeof U);
  std::memcpy(savedV, V, sizeof V);
  std::memcpy(savedSurface, surface, sizeof surface);
  startRun(seed);
  for (int f = 0; f <= reseedFrame; ++f) handFrame(f == reseedFrame ? 'P' : 0);
  EXPECT_EQ(std::memcmp(savedU, U, sizeof U), 0);
  EXPECT_EQ(std::memcmp(savedV, V, sizeof V), 0);
  EXPECT_EQ(std::memcmp(savedSurface, surface, sizeof surface), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FlatPicture, testing::Values(DyingSeed{5}, DyingSeed{9}),
                         [](const testing::TestParamInfo<DyingSeed>& info) {
                           return "seed" + std::to_string(info.param.seed);
                         });

TEST(Autopilot, LeavesALivingPictureAlone) {
  saverStartAutopilot(0, 7);
  startRun(1);
  for (int frame = 0; frame < 1500; ++frame) {
    ASSERT_EQ(saverFrame(frame * kFrame), 0) << "frame " << frame;
  }
  EXPECT_FALSE(flat(surface));
}

// Every cycle a preset, applied in the frame that polls it, as a held key.
TEST(Autopilot, ChangesPresetEveryCycleAtTheStartOfAFrame) {
  constexpr uint32_t kCycle = 30;
  constexpr double kStep = 0.25;  // a coarse clock: 120 frames a cycle
  saverStartAutopilot(kCycle, 99);
  startRun(1);
  char previous = 'Q';
  int changes = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    const double t = frame * kStep;
    const char held = saverFrame(t);
    const bool due = frame > 0 && static_cast<int>(t / kCycle) != static_cast<int>((t - kStep) / kCycle);
    if (!due) {
      ASSERT_EQ(held, 0) << "at " << t << " s";
      continue;
    }
    ASSERT_NE(findPreset(held), nullptr) << "at " << t << " s: '" << held << "'";
    EXPECT_NE(held, previous) << "the same preset again at " << t << " s";
    EXPECT_EQ(std::memcmp(&params, findPreset(held), sizeof params), 0)
        << "preset " << held << " not in force after its frame";
    previous = held;
    ++changes;
  }
  EXPECT_EQ(changes, 8);  // 30 s, 60 s, ... 240 s of a 250 s run
}

TEST(Autopilot, PicksEveryOtherPresetAtRandom) {
  Autopilot pilot;
  autopilotStart(&pilot, 1.0, 12345);
  std::set<char> seen;
  char previous = 'Q';
  for (int i = 1; i <= 2000; ++i) {
    const char key = autopilotKey(&pilot, i);
    ASSERT_NE(findPreset(key), nullptr);
    ASSERT_NE(key, previous);
    seen.insert(key);
    previous = key;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kPresetCount));
}

TEST(Autopilot, AfterAStallOneChangeThenAWholeCycle) {
  Autopilot pilot;
  autopilotStart(&pilot, 30.0, 1);
  EXPECT_EQ(autopilotKey(&pilot, 10.0), 0);
  EXPECT_NE(autopilotKey(&pilot, 1000.0), 0);
  EXPECT_EQ(autopilotKey(&pilot, 1000.1), 0);
  EXPECT_EQ(autopilotKey(&pilot, 1029.9), 0);
  EXPECT_NE(autopilotKey(&pilot, 1030.0), 0);
}

TEST(Autopilot, ReseedComesBeforeADuePreset) {
  static uint32_t flatSurface[kGridCells];
  for (uint32_t& p : flatSurface) p = 0x00123456u;
  flatSurface[7] |= 0xFF000000u;  // the fourth byte is never shown
  Autopilot pilot;
  autopilotStart(&pilot, 30.0, 1);
  autopilotWatch(&pilot, flatSurface, 29.0);
  autopilotWatch(&pilot, flatSurface, 29.0 + kFlatSeconds);
  EXPECT_EQ(autopilotKey(&pilot, 30.0), 'P');
  EXPECT_NE(findPreset(autopilotKey(&pilot, 30.1)), nullptr);
  EXPECT_EQ(autopilotKey(&pilot, 30.2), 0);
}

struct IntervalCase {
  uint32_t delay;
  uint32_t ms;
};
class FrameInterval : public testing::TestWithParam<IntervalCase> {};
TEST_P(FrameInterval, RoundsToMilliseconds) {
  EXPECT_EQ(frameIntervalMs(GetParam().delay), GetParam().ms) << GetParam().delay << " us";
}
INSTANTIATE_TEST_SUITE_P(Delays, FrameInterval,
                         testing::Values(IntervalCase{0, 0}, IntervalCase{1, 1},
                                         IntervalCase{1499, 1}, IntervalCase{1500, 2},
                                         IntervalCase{16666, 17}, IntervalCase{20000, 20},
                                         IntervalCase{10000000, 10000}),
                         [](const testing::TestParamInfo<IntervalCase>& info) {
                           return "delay" + std::to_string(info.param.delay);
                         });

}  // namespace
