// Changes of the reaction in a schedule: what each entry changes frame by
// frame (the walk a replay takes), every refusal with its message, the
// limits, the order within a frame, the sliders' scales, and the short form
// written back.
#include "replay/reactions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "effect/keys.h"
#include "replay/decimal.h"
#include "replay/run_options.h"

namespace {

// options holds each parse. again holds the short form read back in the round-trip test.
RunOptions options;
RunOptions again;

// Wraps parseKeySchedule. frames is the run's length, and entries at or after it are cut. The
// message is copied even on success, when it is expected to be empty.
bool parse(const std::string& text, uint32_t frames, RunOptions& out, std::string& error) {
  char message[512] = "";
  const bool ok = parseKeySchedule(text.data(), text.size(), frames, out, message, sizeof message);
  error = message;
  return ok;
}

// Puts a space before each changed parameter, so a change reads " f0.025" as the tables expect,
// and an empty change reads "".
std::string describe(const ReactionChange& c) {
  std::string s;
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((c.mask >> i) & 1u) == 0) continue;
    char value[kMaxUnitDecimalLength + 1];
    formatUnitDecimal(reactionParameter(c.values, i), value, sizeof value);
    s += std::string(" ") + kReactionNames[i] + value;
  }
  return s;
}

// What a replay changes: "FRAME: u.. v.. f.. k..;" for each frame that
// changes something.
std::string walk(const RunOptions& o, uint32_t frames) {
  // Static and reset by startReactionWalk. walkReactions is asked for every frame from 0 in order,
  // as a replay does.
  static ReactionWalk w;
  startReactionWalk(w);
  std::string all;
  for (uint32_t f = 0; f < frames; ++f) {
    const std::string change = describe(walkReactions(o.reactions, f, w));
    if (!change.empty()) all += std::to_string(f) + ":" + change + "; ";
  }
  return all;
}

struct Good {
  const char* what;
  std::string text;
  uint32_t frames;
  const char* changes;
};

TEST(ReplayReactionGrammar, EntriesChangeTheReactionFrameByFrame) {
  // In a drag's path, letters A to w change the move by -24 to +24, with Y meaning 0. The position
  // then moves by the move each frame, and a number after a letter repeats it. For example,
  // "2:sf100.Z3" gives positions 100, 101, 103 and 106, read as f at 0.00005 per step. u's scale
  // is 1/30000 per step, and k's is 0.03 plus 0.000025 per step. x sets the move outright.
  const Good cases[] = {
      {"one value", "5:rf0.025", 10, "5: f0.025; "},
      {"all four, as a preset would", "0:ru0.06v0.03f0.02k0.055", 1,
       "0: u0.06 v0.03 f0.02 k0.055; "},
      {"in any order", "2:rk0.06f0.025", 3, "2: f0.025 k0.06; "},
      {"an exponent", "0:rf1e-5v6E-2", 1, "0: v0.06 f0.00001; "},
      {"the ends of the range", "0:ru0v1f0.k1.0", 1, "0: u0 v1 f0 k1; "},
      {"rounded to the nearest float, written back shortest", "0:rf0.0599999999", 1, "0: f0.06; "},
      {"beyond the stable limit, taken", "0:ru0.5v0.9", 1, "0: u0.5 v0.9; "},
      {"two in one frame: the later wins", "3:rf0.01,3:rf0.02", 4, "3: f0.02; "},
      {"two in one frame on different values", "3:rf0.01,3:rk0.05", 4, "3: f0.01 k0.05; "},
      {"entries in any order", "7:rf0.01,3:rk0.05", 8, "3: k0.05; 7: f0.01; "},
      // A drag: its first position, then each frame it moves. F's slider:
      // position p is 0.00005 p.
      {"a drag", "2:sf100.Z3", 6, "2: f0.005; 3: f0.00505; 4: f0.00515; 5: f0.0053; "},
      {"a still slider changes nothing", "0:sk0.ZXY2", 5, "0: k0.03; 1: k0.030025; "},
      {"a drag that stops and goes on", "0:sf10.ZXYZ", 5, "0: f0.0005; 1: f0.00055; 4: f0.0006; "},
      {"x sets the move", "0:sf0.x100Y", 3, "0: f0; 1: f0.005; 2: f0.01; "},
      {"letters change a set move", "0:sf0.x100A", 3, "0: f0; 1: f0.005; 2: f0.0088; "},
      {"a count repeats its letter", "0:su0.w2", 3, "0: u0; 1: u0.0008; 2: u0.0024; "},
      {"to the top of the scale", "0:sf1990.x10", 2, "0: f0.0995; 1: f0.1; "},
      {"du and dv up to the stable limit", "0:su2500,0:sv0", 1, "0: u0.083333336 v0; "},
      {"k's scale", "0:sk1600,1:sk530", 2, "0: k0.07; 1: k0.04325; "},
      // Entries begun earlier apply first: here the drag, then the value typed.
      {"a drag begun earlier, then a value typed", "2:sf100.Z3,3:rf0.5", 5,
       "2: f0.005; 3: f0.5; 4: f0.00515; "},
      {"a value typed, then a drag begun with it", "3:rf0.5,3:sf100", 4, "3: f0.005; "},
      {"a drag begun with a value, as written", "3:sf100,3:rf0.5", 4, "3: f0.5; "},
      // Cut at the end of the run, as other entries are.
      {"cut at the end of the run", "3:sf0.x1Y5", 5, "3: f0; 4: f0.00005; "},
      {"an entry at the end is dropped", "5:rf0.1", 5, ""},
      {"no frames, no changes", "0:rf0.1,0:sf3", 0, ""},
      {"beside keys and strokes", "0:A,0:rf0.03,0:p4.128.128,0-3:B", 4, "0: f0.03; "},
  };
  for (const Good& c : cases) {
    std::string error;
    ASSERT_TRUE(parse(c.text, c.frames, options, error)) << c.what << ": " << error;
    EXPECT_EQ(walk(options, c.frames), c.changes) << c.what << " (" << c.text << ")";
  }
  // The last frame there is.
  std::string error;
  // 4294967295 frames means frame 4294967294 is the last. The drag begun in frame 4294967293 keeps
  // its first position and one step, and its second Z is cut. In frame 4294967294, the drag's step
  // applies first and the typed 0.1 wins, because the earlier-begun entry comes first.
  ASSERT_TRUE(parse("4294967294:rf0.1,4294967293:sf0.ZZ", 4294967295u, options, error)) << error;
  static ReactionWalk w;
  startReactionWalk(w);
  EXPECT_EQ(describe(walkReactions(options.reactions, 4294967293u, w)), " f0");
  EXPECT_EQ(describe(walkReactions(options.reactions, 4294967294u, w)), " f0.1");
  EXPECT_EQ(options.reactions.list[0].positionCount, 2u) << "positions past the last frame are cut";
}

TEST(ReplayReactionGrammar, BadChangesSayWhat) {
  // A value must be a plain number from 0 to 1 with no sign: -0 and +0.5 are refused. ';' is no
  // separator, so it becomes part of the value. Control characters are quoted as \x0a. The limit
  // of 262144 slider positions also counts positions past the run's end.
  const std::pair<std::string, const char*> cases[] = {
      {"0:r", "--keys: expected FRAME:r and values named u, v, f or k, e.g. 0:rf0.025k0.06, got '0:r'"},
      {"0:r,1:A", "--keys: expected FRAME:r and values named u, v, f or k, e.g. 0:rf0.025k0.06, got '0:r,1:A'"},
      {"0:rf", "--keys: f in '0:rf' needs a number from 0 to 1, got ''"},
      {"0:rf,1:A", "--keys: f in '0:rf,1:A' needs a number from 0 to 1, got ''"},
      {"0:rf-0.1", "--keys: f in '0:rf-0.1' needs a number from 0 to 1, got '-0.1'"},
      {"0:rf-0", "--keys: f in '0:rf-0' needs a number from 0 to 1, got '-0'"},
      {"0:rfnan", "--keys: f in '0:rfnan' needs a number from 0 to 1, got 'nan'"},
      {"0:rkinf", "--keys: k in '0:rkinf' needs a number from 0 to 1, got 'inf'"},
      {"0:rk1.5", "--keys: k in '0:rk1.5' needs a number from 0 to 1, got '1.5'"},
      {"0:ru2", "--keys: u in '0:ru2' needs a number from 0 to 1, got '2'"},
      {"0:rv1e1", "--keys: v in '0:rv1e1' needs a number from 0 to 1, got '1e1'"},
      {"0:rf+0.5", "--keys: f in '0:rf+0.5' needs a number from 0 to 1, got '+0.5'"},
      {"0:rf0.5;1:A", "--keys: f in '0:rf0.5;1:A' needs a number from 0 to 1, got '0.5;1:A'"},
      {"0:rf0.5f0.2", "--keys: f given twice in '0:rf0.5f0.2'"},
      {"0:rx0.5", "--keys: 'x' is not a parameter (u, v, f or k) in '0:rx0.5'"},
      {"0:rF0.5", "--keys: 'F' is not a parameter (u, v, f or k) in '0:rF0.5'"},
      {"0:r\n", "--keys: '0:r\\x0a' holds a character that is not a parameter (u, v, f or k) or its value"},
      {"0:rf0.5,", "--keys: the schedule ends with ','"},
      {"5-9:rf0.5", "--keys: a change of the reaction starts in one frame, not a range: '5-9:rf0.5'"},
      {"5-9:sf1", "--keys: a change of the reaction starts in one frame, not a range: '5-9:sf1'"},
      {"0:s", "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, got '0:s'"},
      {"0:sf", "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, got '0:sf'"},
      {"0:sx1", "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, got '0:sx1'"},
      {"0:sf10A", "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, got '0:sf10A'"},
      {"0:sf-1", "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, got '0:sf-1'"},
      {"0:sf2001", "--keys: the position in '0:sf2001' is not on f's slider (0 to 2000)"},
      {"0:sk1601", "--keys: the position in '0:sk1601' is not on k's slider (0 to 1600)"},
      {"0:su99999999999999999999", "--keys: the position in '0:su99999999999999999999' is not on u's slider (0 to 2500)"},
      {"0:sf0.", "--keys: no path after the '.' in '0:sf0.'"},
      {"0:sf0.,1:A", "--keys: no path after the '.' in '0:sf0.,1:A'"},
      {"0:sf0.x", "--keys: expected xMOVE with MOVE from -2000 to 2000 at 'x'"},
      {"0:sf0.x2001", "--keys: expected xMOVE with MOVE from -2000 to 2000 at 'x2001'"},
      {"0:sf0.x--1", "--keys: expected xMOVE with MOVE from -2000 to 2000 at 'x--1'"},
      {"0:sf0.X", "--keys: the path in '0:sf0.X' leaves f's slider (0 to 2000) at 'X'"},
      {"0:sf2000.Z", "--keys: the path in '0:sf2000.Z' leaves f's slider (0 to 2000) at 'Z'"},
      {"0:sf0.x-1", "--keys: the path in '0:sf0.x-1' leaves f's slider (0 to 2000) at 'x-1'"},
      // Out and back within one run of a letter: the turn is caught.
      {"0:sf30.x-10Z30", "--keys: the path in '0:sf30.x-10Z30' leaves f's slider (0 to 2000) at 'Z30'"},
      {"0:sf0.w100", "--keys: the path in '0:sf0.w100' leaves f's slider (0 to 2000) at 'w100'"},
      {"0:sf0.Y0", "--keys: a step repeated 0 times at 'Y0'"},
      {"0:sf0.Y!", "--keys: '!' is not a step of a slider's path (in '0:sf0.Y!')"},
      {"0:sf0.z", "--keys: 'z' is not a step of a slider's path (in '0:sf0.z')"},
      {"0:sf0.Y\n", "--keys: '0:sf0.Y\\x0a' holds a character that is not a step of a slider's path"},
      {"0:sf0.Y99999999999999999999", "--keys: more than 262144 slider positions in all drags"},
      {"0:sf0.Y262144", "--keys: more than 262144 slider positions in all drags"},
      {"0:sf0.Y262142,9:sk0.Y", "--keys: more than 262144 slider positions in all drags"},
      // Other lower-case letters are still no entry.
      {"0:t0.5", "--keys: 't' is not an upper-case letter A-Z (in '0:t0.5')"},
      {"0:Ar0.5", "--keys: 'r' is not an upper-case letter A-Z (in '0:Ar0.5')"},
  };
  // Every bad text is parsed against 100 frames, and each must fail with exactly its one line.
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse(text, 100, options, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(ReplayReactionGrammar, LimitsAreExactAndAMegabyteIsRefusedAtOnce) {
  std::string error;
  // 262144 positions in all, first positions included.
  EXPECT_TRUE(parse("0:sf0.Y262143", 10, options, error)) << error;
  EXPECT_TRUE(parse("0:sf0.Y262141,9:sk0.Y", 10, options, error)) << error;
  // 4096 entries of both kinds, and one more.
  std::string text;
  // 4096 entries at frames 0 to 4095, alternating typed changes and one-position slider entries.
  for (int i = 0; i < 4096; ++i) text += (i ? "," : "") + std::to_string(i) + (i % 2 ? ":sf1" : ":rk0.05");
  EXPECT_TRUE(parse(text, 10, options, error)) << error;
  // The limit counts entries before the cut: the 4097th is refused even though every entry from
  // frame 10 on would be dropped.
  EXPECT_EQ(options.reactions.count, 10) << "entries from frame 10 on are cut";
  EXPECT_FALSE(parse(text + ",0:rf0", 10, options, error));
  EXPECT_EQ(error, "--keys: more than 4096 changes of the reaction");
  EXPECT_FALSE(parse(text + ",0:sf0", 10, options, error));
  EXPECT_EQ(error, "--keys: more than 4096 changes of the reaction");
  // Counted apart from key entries and strokes.
  std::string keys;
  for (int i = 0; i < 4096; ++i) keys += std::to_string(i) + ":A," + std::to_string(i) + ":p1.1.1,";
  // 4096 key entries and 4096 strokes on top of the 4096 changes are accepted, so each kind has
  // its own limit.
  EXPECT_TRUE(parse(keys + text, 10, options, error)) << error;
  // A megabyte of changes, each kind: refused with one line.
  std::string typed;
  while (typed.size() < (1u << 20)) typed += "1:ru0.06v0.03f0.02k0.055,";
  typed.pop_back();
  EXPECT_FALSE(parse(typed, 100, options, error));
  EXPECT_EQ(error, "--keys: more than 4096 changes of the reaction");
  std::string dragged = "0:sf1000.";
  while (dragged.size() < (1u << 20)) dragged += "ZXXZ";
  // With the largest frame count nothing is cut, so the path's positions alone exceed the limit.
  EXPECT_FALSE(parse(dragged, 4294967295u, options, error));
  EXPECT_EQ(error, "--keys: more than 262144 slider positions in all drags");
  std::string counts;
  while (counts.size() < (1u << 20)) counts += "0:sf0.Y262143,";
  counts.pop_back();
  EXPECT_FALSE(parse(counts, 10, options, error));
  EXPECT_EQ(error, "--keys: more than 262144 slider positions in all drags");
}

TEST(ReplayReactionGrammar, SlidersMeetEveryPresetAndTheirEnds) {
  for (int i = 0; i < kReactionParameters; ++i) {
    const SliderScale& s = kSliderScales[i];
    // Each slider runs from lo at position 0 to hi at steps. Positions past steps are held at hi.
    EXPECT_EQ(sliderValue(i, 0), static_cast<float>(s.lo)) << i;
    EXPECT_EQ(sliderValue(i, s.steps), static_cast<float>(s.hi)) << i;
    EXPECT_EQ(sliderValue(i, s.steps + 7), static_cast<float>(s.hi)) << "held to the scale";
    // The positions give increasing values, each nearest to itself.
    for (uint32_t p = 1; p <= s.steps; ++p) {
      ASSERT_LT(sliderValue(i, p - 1), sliderValue(i, p)) << i << " " << p;
      // sliderPosition inverts sliderValue at every step. Values below the scale, and NaN, give
      // position 0, and values above it give steps.
      ASSERT_EQ(sliderPosition(i, sliderValue(i, p)), p) << i;
    }
    EXPECT_EQ(sliderPosition(i, -1.0f), 0u);
    EXPECT_EQ(sliderPosition(i, 2.0f), s.steps);
    EXPECT_EQ(sliderPosition(i, NAN), 0u);
  }
  // The top of du's and dv's sliders is the stable limit, not beyond it.
  EXPECT_EQ(sliderValue(0, kSliderScales[0].steps), kStableDiffusionLimit);
  EXPECT_EQ(sliderValue(1, kSliderScales[1].steps), kStableDiffusionLimit);
  // Every preset's four values lie exactly on the sliders.
  for (const Preset& row : presetTable) {
    for (int i = 0; i < kReactionParameters; ++i) {
      const float value = reactionParameter(row.params, i);
      // Each preset value read to a position and back must be unchanged, so it lies exactly on a
      // step.
      EXPECT_EQ(sliderValue(i, sliderPosition(i, value)), value) << row.key << " " << i;
    }
  }
}

// A small generator, so that entries of every kind can be made and checked.
uint32_t nextRandom(uint32_t& state) {
  // A 32-bit linear congruential step. Returning the upper 24 bits avoids the short cycles of its
  // low bits.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(ReplayReactionGrammar, ShortFormReadsBackAsTheSameChanges) {
  uint32_t state = 2718;
  static char written[1 << 20];
  // Each round builds a random schedule, parses it, writes it back with formatLinkFragment, and
  // parses the keys again. Both parses must walk to the same changes. Characters outside the
  // link-safe set are refused on the way.
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int entries = 1 + static_cast<int>(nextRandom(state) % 6);
    for (int e = 0; e < entries; ++e) {
      text += (e ? "," : "") + std::to_string(nextRandom(state) % 40) + ":";
      const int i = static_cast<int>(nextRandom(state) % 4);
      if (nextRandom(state) % 2 == 0) {
        text += "r";
        for (int k = 0; k < 4; ++k) {
          if (k != i && nextRandom(state) % 2 == 0) continue;
          // Bit patterns up to 0x3F800000, which is 1.0f, give every non-negative float up to 1
          // inclusive.
          const uint32_t b = nextRandom(state) % 0x3F800001u;
          float value;
          std::memcpy(&value, &b, sizeof value);
          char digits[kMaxUnitDecimalLength + 1];
          formatUnitDecimal(value, digits, sizeof digits);
          // Written with more digits than needed, or an exponent, at times.
          const bool point = std::strchr(digits, '.') != nullptr;
          // Extra zeros after a point keep the value, so the writer must still give the shortest
          // digits.
          text += kReactionNames[k] + std::string(digits) + (point && nextRandom(state) % 3 == 0 ? "000" : "");
        }
      } else {
        const int64_t steps = kSliderScales[i].steps;
        int64_t position = static_cast<int64_t>(nextRandom(state) % (steps + 1));
        text += std::string("s") + kReactionNames[i] + std::to_string(position);
        const int n = static_cast<int>(nextRandom(state) % 12);
        std::string path;
        int64_t move = 0;
        for (int k = 0; k < n; ++k) {
          // An x step aims the position at a random point on the scale, so x targets never leave
          // it.
          if (nextRandom(state) % 4 == 0) {
            const int64_t next = static_cast<int64_t>(nextRandom(state) % (steps + 1)) - position;
            path += "x" + std::to_string(next);
            move = next;
          } else {
            const int change = static_cast<int>(nextRandom(state) % 49) - 24;
            // Letter steps that would leave the scale are skipped, because the parser refuses such
            // paths.
            if (position + move + change < 0 || position + move + change > steps) continue;
            // The letter at change + 24 encodes the change: A is -24, Y is 0, and w is +24.
            path += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw"[change + 24];
            move += change;
          }
          // Every step, x or letter, moves the position by the current move, as the parser does.
          position += move;
        }
        if (!path.empty()) text += "." + path;
      }
    }
    const uint32_t frames = 1 + nextRandom(state) % 60;
    std::string error;
    ASSERT_TRUE(parse(text, frames, options, error)) << text << ": " << error;
    const size_t n = formatLinkFragment(1, frames, nullptr, 0, nullptr, &options.reactions, written,
                                        sizeof written);
    ASSERT_GT(n, 0u);
    const std::string fragment(written, n);
    // When every entry was cut, the fragment has no keys part at all.
    if (options.reactions.count == 0) {
      EXPECT_EQ(fragment, "#seed=1&frames=" + std::to_string(frames));
      continue;
    }
    const std::string keys = fragment.substr(fragment.find("&keys=") + 6);
    for (char c : keys) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '-' || c == '.' || c == ':' || c == ',')
          << "'" << c << "' would need encoding in " << keys;
    }
    ASSERT_TRUE(parse(keys, frames, again, error)) << keys << ": " << error;
    EXPECT_EQ(walk(again, frames), walk(options, frames)) << text << " -> " << keys;
  }
}

TEST(ReplayReactionGrammar, ChangesWrittenWithKeysAndStrokesInALink) {
  // One span holding P in frame 0, which is written as "0:P".
  const KeySpan spans[] = {{0, 0, 1u << ('P' - 'A')}};
  std::string error;
  ASSERT_TRUE(parse("5:p4.17.200.Y,9:sf412.ZZZXXXY3x-40,3:ru0.06k0.0611", 100, options, error)) << error;
  char out[256];
  ASSERT_GT(formatLinkFragment(42, 600, spans, 1, &options.strokes, &options.reactions, out, sizeof out),
            0u);
  // Keys come first, then reaction changes by frame, then strokes. A run of a letter is written as
  // the letter and a count, so ZZZXXXY3 becomes Z3X3Y3.
  EXPECT_STREQ(out, "#seed=42&frames=600&keys=0:P,3:ru0.06k0.0611,9:sf412.Z3X3Y3x-40,5:p4.17.200.Y");
  // Too small a buffer gives nothing rather than a cut link.
  char small[50];
  // A buffer too small for the link gives 0 and an empty string rather than a cut link.
  EXPECT_EQ(formatLinkFragment(42, 600, spans, 1, &options.strokes, &options.reactions, small,
                               sizeof small),
            0u);
  EXPECT_STREQ(small, "");
}

}  // namespace
