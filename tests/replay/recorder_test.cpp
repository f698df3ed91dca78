// The live page's recorder: what it records of the pointer, and that the
// link it gives replays the session exactly: the same paint queued in every
// frame through the replay loop, and the same picture at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/paint.h"
#include "platform/win32.h"
#include "replay/recorder.h"
#include "replay/replay_loop.h"
#include "replay/run_options.h"
#include "replay/scripted_keys.h"

namespace {

std::string describe(const PaintSegment* segments, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const PaintSegment& g = segments[i];
    s += (i ? " " : "") + std::to_string(g.x0) + "," + std::to_string(g.y0);
    if (g.dx != 0 || g.dy != 0) s += "+" + std::to_string(g.dx) + "," + std::to_string(g.dy);
    s += (g.mode == kPaintErase ? "e" : "p") + std::to_string(g.radius);
  }
  return s;
}

// What the page's frame hook does: the letters the effect will poll.
uint32_t polledLetters() {
  uint32_t letters = 0;
  for (const char* k = presetKeys; *k != '\0'; ++k) {
    if ((GetAsyncKeyState(*k) & 0x8000) != 0) letters |= 1u << (*k - 'A');
  }
  return letters;
}

// One live frame, its paint taken from the queue rather than painted.
std::string liveFrameQueue() {
  recorderFrame(polledLetters());
  const std::string queued = describe(paintQueue(), paintQueued());
  discardPaint();
  return queued;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effectRestoreStartState();
    scriptedKeysReleaseAll();
  }
  void TearDown() override {
    scriptedKeysReleaseAll();
    discardPaint();
  }
};

TEST_F(RecorderTest, ReplayRecorderKeepsOnePointAFrameAndWritesTheShortForm) {
  recorderStart(5);
  EXPECT_EQ(liveFrameQueue(), "");                      // frame 0
  recorderPaintBegin(kPaintGrow, 4, 10, 10);
  EXPECT_EQ(liveFrameQueue(), "10,10p4");               // frame 1: the first point, a disc
  scriptedKeyDown('A', true);
  recorderPaintTo(11, 10);
  recorderPaintTo(11, 10);                              // no move within the cell
  recorderPaintTo(12, 10);                              // on the way: (11, 10) is left out
  EXPECT_EQ(liveFrameQueue(), "10,10+2,0p4");           // frame 2
  EXPECT_EQ(liveFrameQueue(), "12,10p4");               // frame 3: held still, still painting
  scriptedKeyDown('A', false);
  recorderPaintEnd();
  EXPECT_EQ(liveFrameQueue(), "");                      // frame 4: lifted before it
  recorderPaintBegin(kPaintErase, 70, 300, -5);         // held to the grid and 64
  recorderPaintTo(290, 1);
  recorderPaintEnd();
  recorderPaintTo(0, 0);                                // after the end: nothing
  EXPECT_EQ(liveFrameQueue(), "255,0e64 255,0+0,1e64"); // frame 5: a stroke made between frames
  recorderPaintBegin(kPaintGrow, 1, 0, 0);
  recorderPaintTo(20, 0);
  recorderPaintTo(20, 9);                               // a corner is kept
  recorderPaintBegin(kPaintGrow, 2, 5, 5);              // a new stroke ends the one drawn
  EXPECT_EQ(liveFrameQueue(), "0,0p1 0,0+20,0p1 20,0+0,9p1 5,5p2");  // frame 6
  EXPECT_EQ(liveFrameQueue(), "5,5p2");                 // frame 7
  EXPECT_EQ(recorderFrames(), 8u);
  EXPECT_EQ(recorderSeed(), 5u);
  EXPECT_STREQ(recorderShareLink(),
               "#seed=5&frames=8&keys=2-3:A,1:p4.10.10.aW,5:e64.255.0.zf,6:p1.0.0.zx20y0zx0y9,"
               "6:p2.5.5.Y");
}

TEST_F(RecorderTest, ReplayRecorderTakesAFramesWorthAndKeepsTheRestForTheNext) {
  recorderStart(1);
  // A long zigzag drawn while no frame runs: every sample a corner.
  recorderPaintBegin(kPaintGrow, 3, 0, 100);
  for (int k = 1; k <= 1500; ++k) recorderPaintTo(k % 200, 100 + 5 * (k % 2));
  recorderPaintEnd();
  recorderPaintBegin(kPaintErase, 3, 7, 7);
  recorderPaintEnd();
  recorderFrame(0);
  EXPECT_EQ(paintQueued(), kPaintQueueSize);
  discardPaint();
  recorderFrame(0);
  EXPECT_EQ(paintQueued(), 1500 + 1 - kPaintQueueSize + 1) << "the rest, then the tap";
  discardPaint();
  recorderFrame(0);
  EXPECT_EQ(paintQueued(), 0);
  // The link says the same, and a replay queues the same.
  static RunOptions run;
  RunOptionsSeen seen;
  defaultRunOptions(run, seen);
  const std::string link = recorderShareLink();
  char error[512] = "";
  int parameters = 0;
  ASSERT_TRUE(takeLinkOptions(link.data(), link.size(), run, seen, parameters, error, sizeof error) &&
              finishRunOptions(run, seen, error, sizeof error))
      << error;
  static ReplayCursor cursor;
  startReplay(cursor);
  const int want[] = {kPaintQueueSize, 1500 + 1 - kPaintQueueSize + 1, 0};
  for (uint32_t f = 0; f < 3; ++f) {
    prepareFrame(run, f, cursor, scriptedKeyDown);
    EXPECT_EQ(paintQueued(), want[f]) << "frame " << f;
    discardPaint();
  }
}

// A small generator, so the session can be long and varied yet the same
// every run.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A session of the live page, in the order things happen: before each
// frame, keys pressed and let go and the pointer's doings.
void inputBefore(uint32_t frame, uint32_t& state, int& x, int& y, bool& down) {
  static const char kLetters[] = "QWERTYASDFGHZXCVBPKI";
  if (nextRandom(state) % 40 == 0) {
    scriptedKeyDown(kLetters[nextRandom(state) % 20], nextRandom(state) % 2 == 0);
  }
  if (frame == 300) scriptedKeyDown('P', true);  // P in the frame a stroke begins
  if (frame == 301) scriptedKeyDown('P', false);
  if (frame == 300) {
    recorderPaintBegin(kPaintGrow, 12, 128, 128);
    down = true;
    x = 128;
    y = 128;
  }
  if (!down && nextRandom(state) % 30 == 0) {
    x = static_cast<int>(nextRandom(state) % 256);
    y = static_cast<int>(nextRandom(state) % 256);
    recorderPaintBegin(nextRandom(state) % 4 == 0 ? kPaintErase : kPaintGrow,
                       1 + static_cast<int>(nextRandom(state) % 20), x, y);
    down = true;
  }
  if (!down) return;
  const uint32_t what = nextRandom(state) % 100;
  if (what < 4) {
    recorderPaintEnd();
    down = false;
  } else if (what < 5) {
    // A stroke drawn while the page is paused: a whole path before one frame.
    for (int k = 0; k < 200; ++k) {
      x += static_cast<int>(nextRandom(state) % 7) - 3;
      y += static_cast<int>(nextRandom(state) % 7) - 3;
      recorderPaintTo(x, y);
    }
  } else if (what < 8) {
    // A flick: far in one frame, off the grid and held to its edge.
    x += static_cast<int>(nextRandom(state) % 401) - 200;
    y += static_cast<int>(nextRandom(state) % 401) - 200;
    recorderPaintTo(x, y);
  } else if (what < 60) {
    // A drag: a few samples a frame.
    const int samples = static_cast<int>(nextRandom(state) % 4);
    for (int k = 0; k < samples; ++k) {
      x += static_cast<int>(nextRandom(state) % 9) - 4;
      y += static_cast<int>(nextRandom(state) % 9) - 4;
      recorderPaintTo(x, y);
    }
  }
  x = x < 0 ? 0 : x > 255 ? 255 : x;
  y = y < 0 ? 0 : y > 255 ? 255 : y;
}

TEST_F(RecorderTest, ReplayRecorderLinkReplaysTheSessionBitForBit) {
  constexpr uint32_t kFrames = 900;
  constexpr uint32_t kSeed = 4242;
  static uint32_t liveSurface[kGridCells];
  static uint32_t replaySurface[kGridCells];
  static Field liveU;
  static Field liveV;
  static std::vector<std::string> liveQueues(kFrames);

  // The live page: input between frames, the recorder at the start of each
  // frame, then the frame itself.
  rngSeed(kSeed);
  startEffect(liveSurface);
  recorderStart(kSeed);
  uint32_t state = 99;
  int x = 0;
  int y = 0;
  bool down = false;
  int painted = 0;
  for (uint32_t f = 0; f < kFrames; ++f) {
    inputBefore(f, state, x, y, down);
    recorderFrame(polledLetters());
    liveQueues[f] = describe(paintQueue(), paintQueued());
    painted += paintQueued();
    effectFrame(0.0);
  }
  std::memcpy(liveU, U, sizeof liveU);
  std::memcpy(liveV, V, sizeof liveV);
  EXPECT_GT(painted, 500) << "the session painted little";
  const std::string link = std::string("https://example.org/tarnel/index.html") + recorderShareLink();
  ASSERT_GT(link.size(), 60u) << link;

  // The link, replayed through the loop the page and tarnel-render run.
  static RunOptions run;
  RunOptionsSeen seen;
  defaultRunOptions(run, seen);
  char error[512] = "";
  int parameters = 0;
  ASSERT_TRUE(takeLinkOptions(link.data(), link.size(), run, seen, parameters, error, sizeof error) &&
              finishRunOptions(run, seen, error, sizeof error))
      << error;
  ASSERT_EQ(run.frames, kFrames);
  ASSERT_GT(run.strokes.count, 10);
  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(run.seed);
  startEffect(replaySurface);
  static ReplayCursor cursor;
  startReplay(cursor);
  for (uint32_t f = 0; f < run.frames; ++f) {
    prepareFrame(run, f, cursor, scriptedKeyDown);
    ASSERT_EQ(describe(paintQueue(), paintQueued()), liveQueues[f]) << "frame " << f;
    effectFrame(0.0);
  }
  EXPECT_EQ(std::memcmp(replaySurface, liveSurface, sizeof liveSurface), 0) << "the pictures differ";
  EXPECT_EQ(std::memcmp(U, liveU, sizeof liveU), 0);
  EXPECT_EQ(std::memcmp(V, liveV, sizeof liveV), 0);
}

}  // namespace
