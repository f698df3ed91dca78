// The saver's autopilot on the effect itself, headless: scripted runs with a
// scripted clock, through the same key state the effect polls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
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

bool vDiedOut() {
  for (int i = 0; i < kGridCells; ++i) {
    if (!(V[i] < kDeadV && V[i] > -kDeadV)) return false;
  }
  return true;
}

// Seeds whose noise dies out under the start preset Q (README: "Some noise
// dies out").
struct DyingSeed {
  uint32_t seed;
};
class DyingPattern : public testing::TestWithParam<DyingSeed> {};

TEST_P(DyingPattern, GetsFreshNoiseTheFrameAfterItDiedAsIfPWereHeld) {
  const uint32_t seed = GetParam().seed;
  saverStartAutopilot(0, 7);  // no preset changes: only the reseed
  startRun(seed);
  int diedAt = -1;
  int reseedFrame = -1;
  int frame = 0;
  for (; frame < 5000 && reseedFrame < 0; ++frame) {
    const char held = saverFrame(frame * kFrame);
    if (held != 0) {
      ASSERT_EQ(held, 'P') << "frame " << frame;
      reseedFrame = frame;
    } else if (diedAt < 0 && vDiedOut()) {
      diedAt = frame;
    }
  }
  ASSERT_GE(diedAt, 0) << "seed " << seed << " did not die out";
  ASSERT_EQ(reseedFrame, diedAt + 1) << "fresh noise not at the frame after V died out";
  EXPECT_FALSE(flat(surface)) << "the reseeded picture is flat";
  EXPECT_FALSE(vDiedOut());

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

INSTANTIATE_TEST_SUITE_P(Seeds, DyingPattern, testing::Values(DyingSeed{5}, DyingSeed{9}),
                         [](const testing::TestParamInfo<DyingSeed>& info) {
                           return "seed" + std::to_string(info.param.seed);
                         });

// Fields that are all but uniform, each one step from dead or dead already,
// whatever their picture shows yet: fresh noise at the next frame.
struct NearUniform {
  const char* name;
  float u;        // U everywhere, plus up to uNoise
  float uNoise;
  float v;        // V everywhere, plus up to vNoise
  float vNoise;
};
class NearUniformField : public testing::TestWithParam<NearUniform> {};

TEST_P(NearUniformField, GetsFreshNoiseAtTheNextFrame) {
  const NearUniform& c = GetParam();
  saverStartAutopilot(0, 3);
  startRun(11);
  uint32_t noise = 12345;
  for (int i = 0; i < kGridCells; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float a = static_cast<float>(noise >> 8) / 16777216.0f;
    U[i] = c.u + c.uNoise * a;
    V[i] = c.v + c.vNoise * (1.0f - a);
  }
  EXPECT_EQ(saverFrame(0.0), 0);
  EXPECT_EQ(saverFrame(kFrame), 'P');
  EXPECT_FALSE(vDiedOut());
  EXPECT_EQ(saverFrame(2 * kFrame), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NearUniformField,
    testing::Values(NearUniform{"dead", 1.0f, 0.0f, 0.0f, 0.0f},
                    NearUniform{"justBelowTheThreshold", 0.5f, 0.0f, 0.9e-3f, 0.0f},
                    NearUniform{"faintNoise", 0.5f, 0.5f, 0.0f, 0.9e-3f},
                    NearUniform{"faintNegativeNoise", 0.9f, 0.1f, -0.9e-3f, 1.8e-3f}),
    [](const testing::TestParamInfo<NearUniform>& info) { return info.param.name; });

// A living field that has stopped moving: no reaction and no diffusion
// (U = 0 and all four parameters 0), V in stripes. The picture settles
// within a few frames of the blend and then never changes.
TEST(Autopilot, FrozenPatternGetsFreshNoiseAboutASecondAfterItStopped) {
  saverStartAutopilot(0, 5);
  startRun(13);
  pendingKey = 0;
  params = ReactionParams{0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kGridCells; ++i) {
    U[i] = 0.0f;
    V[i] = (i / 256) % 32 < 16 ? 0.5f : 0.1f;
  }
  static uint32_t settled[kGridCells];
  int reseedFrame = -1;
  for (int frame = 0; frame < 200 && reseedFrame < 0; ++frame) {
    if (saverFrame(frame * kFrame) == 'P') reseedFrame = frame;
    if (frame == 30) std::memcpy(settled, surface, sizeof surface);
    if (frame == 59) {
      ASSERT_EQ(std::memcmp(settled, surface, sizeof surface), 0) << "the picture still moves";
      ASSERT_FALSE(flat(surface));
    }
  }
  ASSERT_GE(reseedFrame, 0) << "no fresh noise for a frozen picture";
  EXPECT_GE(reseedFrame * kFrame, kStillSeconds) << "fresh noise before a second had passed";
  EXPECT_LE(reseedFrame * kFrame, kStillSeconds + 0.5) << "the frozen picture stayed too long";
}

// The stillness watch alone, on pictures made up here, beside a living V.
struct Watched {
  Autopilot pilot;
  Field v;
  uint32_t picture[kGridCells];
  double t = 0.0;
  double frame = kFrame;  // the frame clock's step

  void start() {
    autopilotStart(&pilot, 0.0, 1);
    for (float& x : v) x = 0.25f;
    frame = kFrame;
  }
  void fill(uint32_t colour) {
    for (uint32_t& p : picture) p = colour;
  }
  // Runs `seconds` of frames, 60 a second unless `frame` says otherwise,
  // calling `change` before each; returns the time of the first P, or -1.
  template <typename Change>
  double run(double seconds, Change change) {
    const double end = t + seconds;
    double reseed = -1.0;
    for (; t < end - 1e-9; t += frame) {
      if (autopilotKey(&pilot, t) == 'P' && reseed < 0.0) reseed = t;
      change();
      autopilotWatch(&pilot, picture, v, t);
    }
    return reseed;
  }
};

TEST(Autopilot, StillnessTimerStartsAgainWhenThePictureComesBackToLife) {
  static Watched w;
  w.start();
  w.fill(0x00FF0000u);
  // Flat red for most of a second: not yet.
  EXPECT_LT(w.run(0.8, [] {}), 0.0);
  // Alive for half a second: the picture moves every frame.
  uint32_t level = 0;
  EXPECT_LT(w.run(0.5, [&] { w.fill(0x00FF0000u | (level++ & 0x3Fu) << 2); }), 0.0);
  // Flat again: the second counts from here, not from the first flat frame.
  const double flatAgain = w.t;
  w.fill(0x00FE0000u);
  const double reseed = w.run(2.0, [] {});
  ASSERT_GE(reseed, 0.0) << "no fresh noise for a picture flat again";
  EXPECT_GE(reseed - flatAgain, kStillSeconds);
  EXPECT_LE(reseed - flatAgain, kStillSeconds + 3 * kFrame);
}

TEST(Autopilot, JitterIsStillButASlowDriftIsAlive) {
  static Watched w;
  // A pixel or two flickering by one level: still.
  w.start();
  w.fill(0x00804020u);
  int frame = 0;
  const double reseed = w.run(2.0, [&] {
    w.picture[777] = 0x00804020u + (frame % 2 == 0 ? 0x010101u : 0u);
    w.picture[4000] = 0x00804020u - (frame % 3 == 0 ? 0x000100u : 0u);
    ++frame;
  });
  EXPECT_GE(reseed, kStillSeconds);
  EXPECT_LE(reseed, kStillSeconds + 3 * kFrame);

  // One level every 20 frames, in one channel of one corner: over a second
  // that is three levels, a change.
  w.start();
  w.fill(0x00102030u);
  frame = 0;
  EXPECT_LT(w.run(10.0, [&] {
    if (++frame % 20 == 0) {
      for (int i = 0; i < 64; ++i) w.picture[i] += 1;
    }
  }), 0.0);
}

// A picture that changes in one channel only, slowly (one level every 20
// frames: three a second, more than the tolerance), is alive, whichever
// channel it is and whichever way it goes.
struct DriftCase {
  const char* name;
  int shift;  // the channel: 0 blue, 8 green, 16 red
  int step;   // +1 brighter, -1 darker
};

void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

class SlowDrift : public testing::TestWithParam<DriftCase> {};

TEST_P(SlowDrift, IsAlive) {
  static Watched w;
  w.start();
  w.fill(0x00808080u);
  const uint32_t one = 1u << GetParam().shift;
  int frame = 0;
  EXPECT_LT(w.run(4.0, [&] {
    if (++frame % 20 != 0) return;
    for (int i = 0; i < 64; ++i) {
      w.picture[i] = GetParam().step > 0 ? w.picture[i] + one : w.picture[i] - one;
    }
  }), 0.0) << "a living picture got fresh noise";
}

INSTANTIATE_TEST_SUITE_P(Channels, SlowDrift,
                         testing::Values(DriftCase{"blue_up", 0, 1}, DriftCase{"blue_down", 0, -1},
                                         DriftCase{"green_up", 8, 1}, DriftCase{"green_down", 8, -1},
                                         DriftCase{"red_up", 16, 1}, DriftCase{"red_down", 16, -1}),
                         [](const testing::TestParamInfo<DriftCase>& info) {
                           return std::string(info.param.name);
                         });

// On a slow frame clock (five frames a second: a loaded machine, a long
// --delay) a second is a few frames: stillness needs kStillFrames frames
// too, counted from the last change, so that a picture that moved a moment
// ago is not taken for frozen.
TEST(Autopilot, OnASlowClockStillnessNeedsItsFramesSinceTheLastChange) {
  static Watched w;
  w.start();
  w.frame = 0.2;
  w.fill(0x00204060u);
  // Still for 25 frames, five seconds: not yet.
  EXPECT_LT(w.run(25 * w.frame, [] {}), 0.0);
  // One change, then still again: the frames count from here.
  w.fill(0x00406080u);
  const double changed = w.t;
  const double reseed = w.run(20.0, [] {});
  ASSERT_GE(reseed, 0.0) << "no fresh noise for a frozen picture";
  EXPECT_GE(reseed - changed, kStillFrames * w.frame - 1e-9)
      << "fresh noise " << (reseed - changed) / w.frame << " frames after the picture last changed";
  EXPECT_LE(reseed - changed, (kStillFrames + 2) * w.frame);
}

TEST(Autopilot, LeavesEveryPresetsLivingPictureAlone) {
  for (const char* c = presetKeys; *c != 'P'; ++c) {
    saverStartAutopilot(0, 7);
    startRun(1);
    handFrame(*c);
    for (int frame = 1; frame < 420; ++frame) {
      ASSERT_EQ(saverFrame(frame * kFrame), 0) << "preset " << *c << ", frame " << frame;
    }
  }
}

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

// The n-th change comes in the first frame at or after n cycles, however the
// frames fall: a change timed from the frame that made the last one would
// come a little later every cycle, which a frame clock that divides the
// cycle exactly never shows.
TEST(Autopilot, PresetChangesKeepToTheCycleWhateverTheFrameClock) {
  struct Clock {
    double cycle;
    double step;
  };
  for (const Clock c : {Clock{1.0, 0.017}, Clock{1.0, 1.0 / 60.0}, Clock{2.5, 0.07},
                        Clock{30.0, 0.0333}}) {
    static Autopilot pilot;
    autopilotStart(&pilot, c.cycle, 7);
    int changes = 0;
    double previous = 0.0;
    for (int frame = 0; frame < 20000; ++frame) {
      const double t = frame * c.step;
      if (autopilotKey(&pilot, t) != 0) {
        ++changes;
        const double due = changes * c.cycle;
        ASSERT_TRUE(t >= due && previous < due)
            << "change " << changes << " at " << t << " s, due at " << due << " s (cycle "
            << c.cycle << " s, frames every " << c.step << " s)";
      }
      previous = t;
    }
    EXPECT_EQ(changes, static_cast<int>(19999 * c.step / c.cycle)) << "cycle " << c.cycle;
  }
}

TEST(Autopilot, PicksEveryOtherPresetAtRandom) {
  static Autopilot pilot;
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
  static Autopilot pilot;
  autopilotStart(&pilot, 30.0, 1);
  EXPECT_EQ(autopilotKey(&pilot, 10.0), 0);
  EXPECT_NE(autopilotKey(&pilot, 1000.0), 0);
  EXPECT_EQ(autopilotKey(&pilot, 1000.1), 0);
  EXPECT_EQ(autopilotKey(&pilot, 1029.9), 0);
  EXPECT_NE(autopilotKey(&pilot, 1030.0), 0);
}

TEST(Autopilot, ReseedComesBeforeADuePreset) {
  static uint32_t flatSurface[kGridCells];
  static Field deadV;
  for (uint32_t& p : flatSurface) p = 0x00123456u;
  static Autopilot pilot;
  autopilotStart(&pilot, 30.0, 1);
  autopilotWatch(&pilot, flatSurface, deadV, 29.9);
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
                         testing::Values(IntervalCase{0, 10}, IntervalCase{1, 10},
                                         IntervalCase{9999, 10}, IntervalCase{10499, 10},
                                         IntervalCase{10500, 11}, IntervalCase{16666, 17},
                                         IntervalCase{20000, 20}, IntervalCase{10000000, 10000}),
                         [](const testing::TestParamInfo<IntervalCase>& info) {
                           return "delay" + std::to_string(info.param.delay);
                         });

}  // namespace
