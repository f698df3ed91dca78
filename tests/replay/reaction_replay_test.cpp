// Changes of the reaction in whole runs: --params against every preset from
// frame 0, a later letter replacing it, the recorder's typed values and
// slider drags (what each live frame applies and the link it writes), and a
// live session with keys, strokes, typed values and drags replayed from its
// link bit for bit.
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
#include "effect/reaction.h"
#include "platform/win32.h"
#include "replay/decimal.h"
#include "replay/reactions.h"
#include "replay/recorder.h"
#include "replay/replay_loop.h"
#include "replay/run_options.h"
#include "replay/scripted_keys.h"

namespace {

// Shared by every test in this file. readLink resets it with defaultRunOptions before each read.
RunOptions run;

std::string text(float value) {
  char out[kMaxUnitDecimalLength + 1];
  formatUnitDecimal(value, out, sizeof out);
  return out;
}

// Names each parameter whose bit is set in the mask, where bit i stands for kReactionNames[i],
// followed by its value. Names are separated by single spaces with no leading space, so a change
// of du and dv reads "u... v0.01" and an empty mask reads "".
std::string describe(const ReactionChange& c) {
  std::string s;
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((c.mask >> i) & 1u) != 0) s += std::string(s.empty() ? "" : " ") + kReactionNames[i] + text(reactionParameter(c.values, i));
  }
  return s;
}

// ASSERT_TRUE inside a void helper returns only from the helper, so a caller carries on after a
// failed read unless it checks for failure itself.
void readLink(const std::string& link, RunOptions& out) {
  RunOptionsSeen seen;
  defaultRunOptions(out, seen);
  char error[512] = "";
  int parameters = 0;
  ASSERT_TRUE(takeLinkOptions(link.data(), link.size(), out, seen, parameters, error, sizeof error) &&
              finishRunOptions(out, seen, error, sizeof error))
      << error << " in " << link;
}

// Runs `options` as tarnel-render does into `surface`; `each` sees params
// after every frame.
template <typename Each>
void runFrames(const RunOptions& options, uint32_t* surface, Each each) {
  // The effect's start state and the scripted keys are reset before the rng is seeded and
  // startEffect runs, so every run starts as a fresh render would.
  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(options.seed);
  startEffect(surface);
  // Static and reset by startReplay on every call, so runs do not share the cursor's position in
  // the schedule.
  static ReplayCursor cursor;
  startReplay(cursor);
  for (uint32_t f = 0; f < options.frames; ++f) {
    // Applies this frame's keys, strokes and reaction changes, pressing keys through
    // scriptedKeyDown, before effectFrame steps the effect. each then sees the params that frame
    // left.
    prepareFrame(options, f, cursor, scriptedKeyDown);
    effectFrame(0.0);
    each(f);
  }
  // Released again at the end, so keys still held in the schedule do not carry into the next run.
  scriptedKeysReleaseAll();
}

class ReactionReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effectRestoreStartState();
    scriptedKeysReleaseAll();
  }
  // Discards pending paint and any queued reaction change, so a test that stops early leaves
  // nothing queued for the next test.
  void TearDown() override {
    scriptedKeysReleaseAll();
    discardPaint();
    discardReaction();
  }
};

// For each preset, pressing its key in frame 0 must run exactly like --params holding its four
// values as text() writes them. The two runs must match in params after every frame, in the
// surface and in V, so the written values must read back to the same floats.
TEST_F(ReactionReplayTest, ParamsOfEveryPresetRowRunAsThatPresetFromFrame0) {
  // Static so the grid-sized buffers and field are kept off the stack.
  static uint32_t byKey[kGridCells];
  static uint32_t byParams[kGridCells];
  static Field keyV;
  for (const Preset& row : presetTable) {
    const std::string key = std::string("#seed=11&frames=25&keys=0:") + row.key;
    const ReactionParams& p = row.params;
    const std::string values = text(p.du) + "," + text(p.dv) + "," + text(p.feed) + "," + text(p.kill);
    readLink(key, run);
    runFrames(run, byKey, [](uint32_t) {});
    // V is overwritten by the second run, so it is copied before that run starts.
    std::memcpy(keyV, V, sizeof keyV);
    readLink("#seed=11&frames=25&params=" + values, run);
    bool sameFromFrame0 = true;
    runFrames(run, byParams, [&](uint32_t) {
      // Compares params bit for bit after every frame, so a single frame that differs, including
      // frame 0, fails the test.
      sameFromFrame0 = sameFromFrame0 && std::memcmp(&params, &p, sizeof p) == 0;
    });
    EXPECT_TRUE(sameFromFrame0) << row.key << ": " << values;
    EXPECT_EQ(std::memcmp(byKey, byParams, sizeof byKey), 0) << row.key << ": " << values;
    EXPECT_EQ(std::memcmp(keyV, V, sizeof keyV), 0) << row.key;
  }
}

TEST_F(ReactionReplayTest, ParamsComeAfterThePendingQAndALaterLetterReplacesThem) {
  static uint32_t surface[kGridCells];
  const ReactionParams a = presetTable[0].params;  // A
  const ReactionParams* q = findPreset('Q');
  // The starting params hold until Q, pressed in frame 10, replaces all four values. The typed
  // kill in frame 12 then changes kill alone and keeps Q's feed.
  readLink("#seed=3&frames=14&params=0.06,0.03,0.02,0.055&keys=10:Q,12:rk0.07", run);
  std::vector<ReactionParams> seen;
  runFrames(run, surface, [&](uint32_t) { seen.push_back(params); });
  ASSERT_EQ(seen.size(), 14u);
  // The test takes presetTable[0] to hold exactly the values given to params, so frames 0 to 9
  // must equal it.
  for (uint32_t f = 0; f < 10; ++f) EXPECT_EQ(std::memcmp(&seen[f], &a, sizeof a), 0) << f;
  EXPECT_EQ(std::memcmp(&seen[10], q, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&seen[11], q, sizeof a), 0);
  EXPECT_EQ(seen[12].kill, 0.07f);
  EXPECT_EQ(seen[12].feed, q->feed);
  // A schedule's change in frame 0 comes after the starting reaction, and a
  // letter held in frame 0 before both.
  readLink("#seed=3&frames=1&params=0.06,0.03,0.02,0.055&keys=0:Z,0:rf0.01", run);
  runFrames(run, surface, [](uint32_t) {});
  // du, dv and kill are the params' values and feed is the schedule's, so Z, pressed in frame 0,
  // came first and was overwritten by both.
  EXPECT_EQ(params.du, 0.06f);
  EXPECT_EQ(params.dv, 0.03f);
  EXPECT_EQ(params.feed, 0.01f);
  EXPECT_EQ(params.kill, 0.055f);
}

// One live frame: the recorder takes the input, then what the frame would
// apply is read off the queue.
std::string liveFrame() {
  // Passes no letters and reads what the frame would apply, then empties the reaction and paint
  // queues, so the next call sees only its own frame's input. effectFrame is not run, so params
  // stay as they were.
  recorderFrame(0);
  const std::string queued = describe(reactionQueued());
  discardReaction();
  discardPaint();
  return queued;
}

// Puts the same value in all four slots; the mask decides which ones a change uses.
ReactionChange typed(uint8_t mask, float value) {
  ReactionChange c = {mask, {value, value, value, value}};
  return c;
}

TEST_F(ReactionReplayTest, RecorderTakesTypedValuesAndSlidersFrameByFrame) {
  recorderStart(5);
  // Expected values come from sliderValue, so they follow k's scale (slider 3) rather than fixed
  // decimals.
  const std::string k540 = "k" + text(sliderValue(3, 540));
  const std::string k545 = "k" + text(sliderValue(3, 545));
  EXPECT_EQ(liveFrame(), "");                                        // frame 0
  EXPECT_TRUE(recorderReaction(typed(kReactFeed, 0.03f)));
  EXPECT_EQ(liveFrame(), "f0.03");                                   // 1
  recorderSlider(3, 530);
  recorderSlider(3, 540);                                            // the latest counts
  EXPECT_EQ(liveFrame(), k540);                                      // 2: a drag opens
  recorderSlider(3, 545);
  EXPECT_EQ(liveFrame(), k545);                                      // 3
  EXPECT_EQ(liveFrame(), "");                                        // 4: still, nothing
  recorderSlider(3, 545);
  EXPECT_EQ(liveFrame(), "");                                        // 5: no move, nothing
  recorderSlider(3, 560);
  EXPECT_TRUE(recorderReaction(typed(kReactKill, 0.05f)));           // typed after: it wins
  EXPECT_EQ(liveFrame(), "k0.05");                                   // 6: and ends the drag
  EXPECT_TRUE(recorderReaction(typed(kReactDu | kReactDv, 0.01f)));
  // u's slider (0) has 2500 steps, so 9000 is held to position 2500.
  recorderSlider(0, 9000);                                           // after: the slider wins, held to its scale
  EXPECT_EQ(liveFrame(), "u" + text(sliderValue(0, 2500)) + " v0.01");  // 7
  recorderSlider(2, 100);
  // f's slider (2) at position 100 gives 0.005, at 0.00005 per step.
  EXPECT_EQ(liveFrame(), "f0.005");                                  // 8: another slider's drag
  recorderSlider(2, 110);
  recorderSlider(1, 10);                                             // two sliders in one frame
  EXPECT_EQ(liveFrame(), "v" + text(sliderValue(1, 10)) + " f0.0055");  // 9
  // Refused: nothing recorded, nothing applied.
  EXPECT_FALSE(recorderReaction(typed(0, 0.1f)));
  EXPECT_FALSE(recorderReaction(typed(kReactFeed, -0.0f)));
  EXPECT_FALSE(recorderReaction(typed(kReactFeed, 1.5f)));
  EXPECT_FALSE(recorderReaction(typed(kReactAll | 16, 0.1f)));
  recorderSlider(4, 10);
  recorderSlider(-1, 10);
  EXPECT_EQ(liveFrame(), "");                                        // 10
  // Still ends are left out, of a drag that has closed and of one open.
  EXPECT_EQ(std::string(recorderShareLink()),
            "#seed=5&frames=11&keys=1:rf0.03,2:sk540.d,6:rk0.05,7:rv0.01,7:su2500,8:sf100.i,9:rv" +
                text(sliderValue(1, 10)));
  // The link applies the same in every frame.
  readLink(recorderShareLink(), run);
  static ReactionWalk walk;
  // The walk starts at frame 0 and is asked for every frame in order, just as a replay steps
  // through them.
  startReactionWalk(walk);
  std::vector<std::string> replayed;
  for (uint32_t f = 0; f < run.frames; ++f) replayed.push_back(describe(walkReactions(run.reactions, f, walk)));
  // Replaying the link must give the same change as the live frame in every frame, including the
  // empty ones.
  EXPECT_EQ(replayed, (std::vector<std::string>{"", "f0.03", k540, k545, "", "", "k0.05",
                                                "u" + text(sliderValue(0, 2500)) + " v0.01", "f0.005",
                                                "v" + text(sliderValue(1, 10)) + " f0.0055", ""}));
}

TEST_F(ReactionReplayTest, RecorderClosesADragLeftStillAndLeavesOutItsStillEnd) {
  recorderStart(1);
  recorderSlider(2, 100);
  liveFrame();
  recorderSlider(2, 103);
  liveFrame();
  // After two moving frames, the slider is still for kDragStillFrames + 10 frames, which closes
  // the drag. The next move starts a new entry at frame `later`.
  for (uint32_t k = 0; k < kDragStillFrames + 10; ++k) liveFrame();
  recorderSlider(2, 90);
  liveFrame();
  recorderSlider(2, 80);
  liveFrame();
  // For example, two frames moving, then kDragStillFrames + 10 still frames, puts the next move at
  // index 2 + kDragStillFrames + 10. The run has two frames more than that.
  const uint32_t later = 2 + kDragStillFrames + 10;
  EXPECT_EQ(std::string(recorderShareLink()),
            "#seed=1&frames=" + std::to_string(later + 2) + "&keys=0:sf100.b," + std::to_string(later) +
                ":sf90.O");
  // Still for fewer frames than that: one drag, the wait inside it.
  recorderStart(1);
  recorderSlider(2, 100);
  liveFrame();
  for (int k = 0; k < 5; ++k) liveFrame();
  recorderSlider(2, 101);
  liveFrame();
  // Five still frames keep the drag open. Y5 records the wait, and Z records the move up by one,
  // all inside one entry.
  EXPECT_EQ(std::string(recorderShareLink()), "#seed=1&frames=7&keys=0:sf100.Y5Z");
}

TEST_F(ReactionReplayTest, RecorderBeyondALinksRoomStillAppliesEveryChange) {
  recorderStart(1);
  // Records kMaxReactionEntries + 1 typed values, one more than a link holds. Each value is still
  // queued live and applied in its own frame.
  for (int k = 0; k <= kMaxReactionEntries; ++k) {
    ASSERT_TRUE(recorderReaction(typed(kReactFeed, static_cast<float>(k) / 8192.0f)));
    EXPECT_EQ(liveFrame(), "f" + text(static_cast<float>(k) / 8192.0f)) << k;
  }
  // A link too long for its limits comes back empty instead of cut short.
  EXPECT_STREQ(recorderShareLink(), "") << "more than a link holds";
  recorderSlider(2, 7);
  // Slider changes still apply after the link has been given up. Position 7 on f's scale gives
  // 0.00035.
  EXPECT_EQ(liveFrame(), "f0.00035");
}

uint32_t nextRandom(uint32_t& state) {
  // A 32-bit linear congruential step. Returning the upper 24 bits avoids the short cycles of its
  // low bits.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

uint32_t polledLetters() {
  uint32_t letters = 0;
  for (const char* k = presetKeys; *k != '\0'; ++k) {
    // Builds a mask of the preset letters that GetAsyncKeyState reports as down through its 0x8000
    // bit, with bit 0 standing for 'A'.
    if ((GetAsyncKeyState(*k) & 0x8000) != 0) letters |= 1u << (*k - 'A');
  }
  return letters;
}

// Records a random live session of letters, strokes, typed values and slider drags, keeping each
// frame's queued change and params. Its share link, replayed, must give the same change and params
// in every frame, and the same surface and U at the end.
TEST_F(ReactionReplayTest, LinkOfALiveSessionWithChangesReplaysItBitForBit) {
  constexpr uint32_t kFrames = 500;
  constexpr uint32_t kSeed = 777;
  static uint32_t liveSurface[kGridCells];
  static uint32_t replaySurface[kGridCells];
  static std::vector<std::string> liveChanges(kFrames);
  static std::vector<ReactionParams> liveParams(kFrames);
  rngSeed(kSeed);
  startEffect(liveSurface);
  recorderStart(kSeed);
  uint32_t state = 31;
  int slider = -1;
  int position = 0;
  int changed = 0;
  for (uint32_t f = 0; f < kFrames; ++f) {
    // Letters, now and then in the same frame as a change and a stroke.
    if (nextRandom(state) % 50 == 0) scriptedKeyDown("QAZWPE"[nextRandom(state) % 6], nextRandom(state) % 2 == 0);
    // A stroke begins at frames 5, 102, 199 and so on, and ends four frames later.
    if (f % 97 == 5) {
      recorderPaintBegin(kPaintGrow, 6, static_cast<int>(nextRandom(state) % 256),
                         static_cast<int>(nextRandom(state) % 256));
      recorderPaintTo(static_cast<int>(nextRandom(state) % 256), static_cast<int>(nextRandom(state) % 256));
    }
    if (f % 97 == 9) recorderPaintEnd();
    const uint32_t what = nextRandom(state) % 100;
    if (what < 3) {
      // A value typed, or a point picked on the map: any float from 0 to 1.
      const uint32_t bits = nextRandom(state) % 0x3D000000u;
      float value;
      std::memcpy(&value, &bits, sizeof value);
      // A mask of 1 to 15 covers every non-empty set of the four parameters. v gets half the
      // value, so the four slots differ.
      recorderReaction({static_cast<uint8_t>(1 + nextRandom(state) % 15), {value, value * 0.5f, value, value}});
    } else if (what < 6) {
      slider = static_cast<int>(nextRandom(state) % 4);
      // Picks a slider and a starting position somewhere on its scale.
      position = static_cast<int>(nextRandom(state) % (kSliderScales[slider].steps + 1));
    } else if (what < 8) {
      slider = -1;  // let go
    }
    if (slider >= 0 && nextRandom(state) % 3 != 0) {
      // A move of up to 20 steps either way can leave the scale, where the recorder holds the
      // position. Of the two positions set in one frame, only the second counts.
      position += static_cast<int>(nextRandom(state) % 41) - 20;
      recorderSlider(slider, position);
      recorderSlider(slider, position + static_cast<int>(nextRandom(state) % 5));
    }
    // The recorder takes this frame's letters together with the slider and typed input gathered
    // above.
    recorderFrame(polledLetters());
    liveChanges[f] = describe(reactionQueued());
    changed += reactionQueued().mask != 0 ? 1 : 0;
    effectFrame(0.0);
    liveParams[f] = params;
  }
  static Field liveU;
  std::memcpy(liveU, U, sizeof liveU);
  // Guards that the random session really exercised changes. A seed that changed little would
  // prove little.
  EXPECT_GT(changed, 150) << "the session changed the reaction little";
  // Prefixed with a page address, so reading the whole link, not just the fragment, is checked.
  const std::string link = std::string("https://example.org/tarnel/index.html") + recorderShareLink();
  readLink(link, run);
  ASSERT_GT(run.reactions.count, 12);
  ASSERT_GT(run.strokes.count, 3);
  uint32_t frame = 0;
  // Resets in the same order as runFrames, but checks inside the loop so that the first differing
  // frame is named.
  effectRestoreStartState();
  scriptedKeysReleaseAll();
  rngSeed(run.seed);
  startEffect(replaySurface);
  static ReplayCursor cursor;
  startReplay(cursor);
  for (; frame < run.frames; ++frame) {
    prepareFrame(run, frame, cursor, scriptedKeyDown);
    ASSERT_EQ(describe(reactionQueued()), liveChanges[frame]) << "frame " << frame;
    effectFrame(0.0);
    ASSERT_EQ(std::memcmp(&params, &liveParams[frame], sizeof params), 0) << "frame " << frame;
  }
  EXPECT_EQ(std::memcmp(replaySurface, liveSurface, sizeof liveSurface), 0) << "the pictures differ";
  EXPECT_EQ(std::memcmp(U, liveU, sizeof liveU), 0);
}

}  // namespace
