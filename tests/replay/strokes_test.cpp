// Strokes in a schedule: what each entry paints frame by frame (the walk a
// replay takes), every refusal with its message, the limits, the order
// within a frame, and the short form written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "replay/run_options.h"

namespace {

// Shared by every test here; each parse call overwrites it, so a case only ever reads what its own
// parse just stored.
RunOptions options;
// Receives the short form read back in the round-trip test, so that walk can compare it with the
// strokes in options.
RunOptions again;

// Starts the message buffer empty, so error holds whatever parseKeySchedule wrote into it, and is
// empty if it wrote nothing.
bool parse(const std::string& text, uint32_t frames, RunOptions& out, std::string& error) {
  char message[512] = "";
  // Passes the length rather than relying on a terminator, so a schedule with an embedded NUL
  // reaches the parser whole and is refused there.
  const bool ok = parseKeySchedule(text.data(), text.size(), frames, out, message, sizeof message);
  error = message;
  return ok;
}

// Appends one segment as " x0,y0", then "+dx,dy" only when the move is nonzero, then "e" or "p"
// and the radius; a paint segment at 10,10 moving 1,0 with radius 1 gives " 10,10+1,0p1".
void collect(const PaintSegment& s, void* context) {
  std::string& out = *static_cast<std::string*>(context);
  out += " " + std::to_string(s.x0) + "," + std::to_string(s.y0);
  if (s.dx != 0 || s.dy != 0) out += "+" + std::to_string(s.dx) + "," + std::to_string(s.dy);
  out += (s.mode == kPaintErase ? "e" : "p") + std::to_string(s.radius);
}

// What a replay paints: "FRAME: x,y[+dx,dy]pR ...;" for each frame that paints.
std::string walk(const RunOptions& o, uint32_t frames) {
  // Reset by startStrokeWalk on every call, then fed frames 0, 1, 2 and so on in order with the
  // same walk state.
  static StrokeWalk w;
  startStrokeWalk(w);
  std::string all;
  for (uint32_t f = 0; f < frames; ++f) {
    std::string frame;
    walkStrokes(o.strokes, f, w, collect, &frame);
    // Frames that paint nothing are left out, so an empty result means the schedule painted
    // nothing in the run.
    if (!frame.empty()) all += std::to_string(f) + ":" + frame + "; ";
  }
  return all;
}

// One accepted schedule: a description, the schedule text, the run length in frames, and the
// expected walk output.
struct Good {
  const char* what;
  std::string text;
  uint32_t frames;
  const char* paints;
};

TEST(ReplayStrokeGrammar, EntriesPaintFrameByFrame) {
  // Letters index a 49-letter alphabet and add index%7-3 to the move's x and index/7-3 to its y,
  // so Z adds 1,0 and f adds 0,1; ZZf gives moves 1,0 then 2,0 then 2,1. Positions wrap as one
  // ring of cells: from 0,0 a move of -2,-3 is -770 cells, which lands on 254,252. The first frame
  // paints a disc, and each later frame paints a segment from the previous point.
  const Good cases[] = {
      {"a tap: the first point as a disc", "120:p4.17.200", 200, "120: 17,200p4; "},
      {"erase", "0:e64.0.255", 1, "0: 0,255e64; "},
      {"Y keeps the pointer still", "3:p2.5.5.Y3", 10, "3: 5,5p2; 4: 5,5p2; 5: 5,5p2; 6: 5,5p2; "},
      {"letters change the move, Y keeps it", "0:p1.10.10.ZY2", 5,
       "0: 10,10p1; 1: 10,10+1,0p1; 2: 11,10+1,0p1; 3: 12,10+1,0p1; "},
      {"changes add up", "0:p1.10.10.ZZf", 4,
       "0: 10,10p1; 1: 10,10+1,0p1; 2: 11,10+2,0p1; 3: 13,10+2,1p1; "},
      {"the corners of the 49 letters", "0:p1.100.100.AwR", 4,
       "0: 100,100p1; 1: 100,100+-3,-3p1; 2: 97,97p1; 3: 97,97+0,-1p1; "},
      {"a count repeats its letter", "0:p1.0.0.B3Y", 5,
       "0: 0,0p1; 1: 0,0+-2,-3p1; 2: 254,252+-4,-6p1; 3: 250,246+-6,-9p1; 4: 244,237+-6,-9p1; "},
      {"leading zeros in every number", "007:p04.001.002.Y002", 10, "7: 1,2p4; 8: 1,2p4; 9: 1,2p4; "},
      {"xDXyDY sets the move outright", "0:p3.20.20.x-12y30Y", 3,
       "0: 20,20p3; 1: 20,20+-12,30p3; 2: 8,50+-12,30p3; "},
      {"letters change a set move", "0:p3.20.20.x-12y30Z", 3,
       "0: 20,20p3; 1: 20,20+-12,30p3; 2: 8,50+-11,30p3; "},
      {"z in a later frame: a polyline", "5:p2.1.1.ZzY", 7, "5: 1,1p2; 6: 1,1+1,0p2 2,1+1,0p2; "},
      {"zY3 is three points in the same frame", "0:p1.9.9.ZzY3", 2,
       "0: 9,9p1; 1: 9,9+1,0p1 10,9+1,0p1 11,9+1,0p1 12,9+1,0p1; "},
      {"a stroke drawn while paused: all in its first frame", "4:p2.10.10.zZzYzY", 6,
       "4: 10,10p2 10,10+1,0p2 11,10+1,0p2 12,10+1,0p2; "},
      // Off the bottom onto the top in the same column; off the right end of
      // a row onto the start of the next, as the simulation's neighbours go.
      {"over the bottom edge", "0:p1.7.255.f", 2, "0: 7,255p1; 1: 7,255+0,1p1; "},
      {"and back onto the top", "0:p1.7.255.fY", 3, "0: 7,255p1; 1: 7,255+0,1p1; 2: 7,0+0,1p1; "},
      {"over the right edge into the next row", "0:p1.255.9.ZY", 3,
       "0: 255,9p1; 1: 255,9+1,0p1; 2: 0,10+1,0p1; "},
      {"from the last cell to the first", "0:p1.255.255.x1y1Y", 3,
       "0: 255,255p1; 1: 255,255+1,1p1; 2: 0,1+1,1p1; "},
      {"the largest moves", "0:p1.0.0.x255y-255x-255y255", 3,
       "0: 0,0p1; 1: 0,0+255,-255p1; 2: 255,1+-255,255p1; "},
      {"a move built up to 255 by letters", "0:p1.0.0.Z255", 1, "0: 0,0p1; "},
      // Cut at the end of the run, as key entries are.
      {"cut at the end of the run", "1:p1.0.0.Y5", 3, "1: 0,0p1; 2: 0,0p1; "},
      {"a stroke starting at the end is dropped", "10:p1.0.0", 10, ""},
      {"no frames, no paint", "0:p1.0.0.Y", 0, ""},
      // Keys first, then strokes by the frame they began in, then as written.
      {"as written, when they begin together", "3:e1.9.9,3:p1.8.8", 4, "3: 9,9e1 8,8p1; "},
      {"the older stroke first", "4:p1.1.1,3:e1.2.2.Y", 5, "3: 2,2e1; 4: 2,2e1 1,1p1; "},
      {"keys beside strokes", "0:P,0:p4.1.1,5-9:A", 2, "0: 1,1p4; "},
      {"the last frame there is", "4294967293:p1.0.0.YYY", 4294967295u, ""},
  };
  for (const Good& c : cases) {
    std::string error;
    ASSERT_TRUE(parse(c.text, c.frames, options, error)) << c.what << ": " << error;
    // Only the 4294967295-frame case is this long; its last frames are walked directly below.
    if (c.frames > 1000) continue;  // walked below, not frame by frame from 0
    EXPECT_EQ(walk(options, c.frames), c.paints) << c.what << " (" << c.text << ")";
  }
  // z in the first frame: the disc, then on through the same frame's points.
  std::string error;
  // zZzZ: the disc at 50,50, then two more points in frame 0 with moves 1,0 and 2,0, and nothing
  // left for frame 1.
  ASSERT_TRUE(parse("0:p2.50.50.zZzZ", 2, options, error)) << error;
  EXPECT_EQ(walk(options, 2), "0: 50,50p2 50,50+1,0p2 51,50+2,0p2; ");
  // The last frames of the longest run, walked from the stroke's start.
  ASSERT_TRUE(parse("4294967293:p1.0.0.YYY", 4294967295u, options, error)) << error;
  static StrokeWalk w;
  startStrokeWalk(w);
  std::string frames;
  // After startStrokeWalk, these two calls start at the stroke's own frame rather than at 0, and
  // share one output string.
  walkStrokes(options.strokes, 4294967293u, w, collect, &frames);
  walkStrokes(options.strokes, 4294967294u, w, collect, &frames);
  // YYY only keeps the pointer still, so each of the run's last two frames paints 0,0 with no
  // move.
  EXPECT_EQ(frames, " 0,0p1 0,0p1");
  // The run ends at frame 4294967294, so of the three Y steps only the one painted there is
  // stored.
  EXPECT_EQ(options.strokes.list[0].stepCount, 1u) << "points past the last frame are cut";
}

TEST(ReplayStrokeGrammar, BadStrokesSayWhat) {
  // Limits as traced: Y1048576 plus the first point makes 1048577 points. In the frame-8 case, the
  // stroke from 7 paints 1 + 600 segments in frame 8 and the stroke from 3 paints 1 + 423, 1025 in
  // all. x255y0Z reaches a move of 256. Control characters are shown in messages as \xNN.
  const std::pair<std::string, const char*> cases[] = {
      {"5-9:p4.1.1", "--keys: a stroke starts in one frame, not a range: '5-9:p4.1.1'"},
      {"5-5:e4.1.1", "--keys: a stroke starts in one frame, not a range: '5-5:e4.1.1'"},
      {"0:p0.1.1", "--keys: the radius in '0:p0.1.1' is not from 1 to 64"},
      {"0:p65.1.1", "--keys: the radius in '0:p65.1.1' is not from 1 to 64"},
      {"0:p99999999999999999999999.1.1",
       "--keys: the radius in '0:p99999999999999999999999.1.1' is not from 1 to 64"},
      {"0:p4.256.1", "--keys: the point in '0:p4.256.1' is not a cell (X and Y from 0 to 255)"},
      {"0:p4.1.99999", "--keys: the point in '0:p4.1.99999' is not a cell (X and Y from 0 to 255)"},
      {"0:p4", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p4'"},
      {"0:p4.1", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p4.1'"},
      {"0:p.1.1", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p.1.1'"},
      {"0:p4.1.1x", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p4.1.1x'"},
      {"0:p4.-1.1", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p4.-1.1'"},
      {"0:p4..1.1", "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '0:p4..1.1'"},
      {"0:p4.1.1.", "--keys: no path after the '.' in '0:p4.1.1.'"},
      {"0:p4.1.1.,1:A", "--keys: no path after the '.' in '0:p4.1.1.,1:A'"},
      {"0:p4.1.1.5", "--keys: '5' is not a step of a path (in '0:p4.1.1.5')"},
      {"0:p4.1.1.Yy", "--keys: 'y' is not a step of a path (in '0:p4.1.1.Yy')"},
      {"0:p4.1.1.Y;1:A", "--keys: ';' is not a step of a path (in '0:p4.1.1.Y;1:A')"},
      {"0:p4.1.1.Y.", "--keys: '.' is not a step of a path (in '0:p4.1.1.Y.')"},
      {"0:p4.1.1.Y\n", "--keys: '0:p4.1.1.Y\\x0a' holds a character that is not a step of a path"},
      {std::string("0:p4.1.1.Y\0Y", 12),
       "--keys: '0:p4.1.1.Y\\x00Y' holds a character that is not a step of a path"},
      {"0:p4.1.1.Yx", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x'"},
      {"0:p4.1.1.x1", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x1'"},
      {"0:p4.1.1.x1y", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x1y'"},
      {"0:p4.1.1.x256y0", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x256y0'"},
      {"0:p4.1.1.x0y-256", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x0y-256'"},
      {"0:p4.1.1.x--1y0", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x--1y0'"},
      {"0:p4.1.1.x+1y0", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'x+1y0'"},
      {"0:p4.1.1.xy", "--keys: expected xDXyDY with DX and DY from -255 to 255 at 'xy'"},
      {"0:p4.1.1.z", "--keys: 'z' needs a step after it at 'z'"},
      {"0:p4.1.1.zz", "--keys: 'z' needs a step after it at 'zz'"},
      {"0:p4.1.1.z5", "--keys: 'z' needs a step after it at 'z5'"},
      {"0:p4.1.1.Yz,1:A", "--keys: 'z' needs a step after it at 'z,1:A'"},
      {"0:p4.1.1.Y0", "--keys: a step repeated 0 times at 'Y0'"},
      {"0:p4.1.1.Z256", "--keys: a step moves more than 255 cells at 'Z256'"},
      {"0:p4.1.1.x255y0Z", "--keys: a step moves more than 255 cells at 'Z'"},
      {"0:p4.1.1.x-254y0A", "--keys: a step moves more than 255 cells at 'A'"},
      {"0:p4.1.1.Y99999999999999999999999", "--keys: more than 1048576 points in all strokes"},
      {"0:p4.1.1.Y1048576", "--keys: more than 1048576 points in all strokes"},
      {"0:p4.1.1.Y1048574,9:p1.1.1.Y", "--keys: more than 1048576 points in all strokes"},
      {"0:p4.1.1.zY1024", "--keys: frame 0 paints more than 1024 segments"},
      {"7:p1.0.0.YzY600,3:p1.0.0.YYYYYzY423", "--keys: frame 8 paints more than 1024 segments"},
      {"0:p4.1.1,", "--keys: the schedule ends with ','"},
      // Upper-case P is the key; other lower-case letters are nothing.
      {"0:P4.1.1", "--keys: '4' is not an upper-case letter A-Z (in '0:P4.1.1')"},
      {"0:q4.1.1", "--keys: 'q' is not an upper-case letter A-Z (in '0:q4.1.1')"},
      {"0:Ap4.1.1", "--keys: 'p' is not an upper-case letter A-Z (in '0:Ap4.1.1')"},
  };
  // Each refusal is checked with a 100-frame run, long enough that every frame named in these
  // cases is inside it.
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse(text, 100, options, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(ReplayStrokeGrammar, LimitsAreExactAndCountedBeforeAnythingIsStored) {
  std::string error;
  // 1048576 points in all, first points included.
  EXPECT_TRUE(parse("0:p4.1.1.Y1048575", 100, options, error)) << error;
  // 1048573 + 1 points from the first stroke and 2 from the second make exactly 1048576.
  EXPECT_TRUE(parse("0:p4.1.1.Y1048573,9:p1.1.1.Y", 100, options, error)) << error;
  // A frame takes 1024 segments, whichever strokes give them.
  EXPECT_TRUE(parse("0:p4.1.1.zY1023", 100, options, error)) << error;
  // The same pair as the refused frame-8 case with 422 in place of 423: 601 + 423 = 1024 segments
  // in frame 8.
  EXPECT_TRUE(parse("7:p1.0.0.YzY600,3:p1.0.0.YYYYYzY422", 100, options, error)) << error;
  // A frame past the end of the run is never painted, so it is not counted.
  EXPECT_TRUE(parse("5:p1.0.0.zY5000", 5, options, error)) << error;
  EXPECT_FALSE(parse("5:p1.0.0.zY5000", 6, options, error));
  // 4096 strokes, and one more.
  std::string text;
  // Strokes start at frames 0 to 4095, joined by commas with none before the first.
  for (int i = 0; i < 4096; ++i) text += (i ? "," : "") + std::to_string(i) + ":p1.1.1";
  EXPECT_TRUE(parse(text, 10, options, error)) << error;
  EXPECT_EQ(options.strokes.count, 10) << "strokes from frame 10 on are cut";
  // The 4097th stroke is refused even though all but 10 strokes would be cut, so the stroke count
  // is taken before the cut.
  EXPECT_FALSE(parse(text + ",0:e1.1.1", 10, options, error));
  EXPECT_EQ(error, "--keys: more than 4096 strokes");
  // Strokes and key entries are counted apart.
  std::string keys;
  // Each key entry ends in a comma, so prepending keys to text still gives one list with no
  // trailing comma.
  for (int i = 0; i < 4096; ++i) keys += std::to_string(i) + ":A,";
  EXPECT_TRUE(parse(keys + text, 10, options, error)) << error;
}

TEST(ReplayStrokeGrammar, AMegabyteOfStrokesPlaysOrIsRefused) {
  std::string error;
  // One point a frame: as many as fit, one frame each.
  std::string oneAFrame = "0:p3.128.128.";
  while (oneAFrame.size() < (1u << 20) - 4) oneAFrame += "ZX";
  ASSERT_TRUE(parse(oneAFrame, 4294967295u, options, error)) << error;
  // The prefix "0:p3.128.128." is 13 characters and each step is one letter, and the
  // 4294967295-frame run cuts none of them.
  EXPECT_EQ(options.strokes.list[0].stepCount, oneAFrame.size() - 13);
  // All in one frame: refused by the frame's limit, not painted.
  std::string oneFrame = "0:p64.128.128.";
  while (oneFrame.size() < (1u << 20) - 4) oneFrame += "zx255y255zx-255y-255";
  EXPECT_FALSE(parse(oneFrame, 1, options, error));
  EXPECT_EQ(error, "--keys: frame 0 paints more than 1024 segments");
  // Huge counts, many times over: refused at the first.
  std::string counts;
  while (counts.size() < (1u << 20)) counts += "0:p1.1.1.Y1048575,";
  // Drops the final comma, which would otherwise be refused as a trailing ','.
  counts.pop_back();
  EXPECT_FALSE(parse(counts, 10, options, error));
  EXPECT_EQ(error, "--keys: more than 1048576 points in all strokes");
}

// A small generator, so that paths of every kind can be made and checked.
uint32_t nextRandom(uint32_t& state) {
  // A linear congruential step that wraps modulo 2^32; the low 8 bits are dropped because they
  // repeat on short cycles.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(ReplayStrokeGrammar, ShortFormReadsBackAsTheSameStrokes) {
  uint32_t state = 777;
  // Static to keep one mebibyte off the stack.
  static char written[1 << 20];
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int strokes = 1 + static_cast<int>(nextRandom(state) % 6);
    for (int s = 0; s < strokes; ++s) {
      // Start frames 0 to 49, radius 1 to 64, and X and Y 0 to 255 all lie inside the accepted
      // ranges.
      text += (s ? "," : "") + std::to_string(nextRandom(state) % 50) + ":" +
              (nextRandom(state) % 2 ? "p" : "e") + std::to_string(1 + nextRandom(state) % 64) +
              "." + std::to_string(nextRandom(state) % 256) + "." +
              std::to_string(nextRandom(state) % 256);
      const int steps = static_cast<int>(nextRandom(state) % 12);
      std::string path;
      // Tracks the running move so that no generated letter pushes it past ±255, which the parser
      // refuses.
      int moveX = 0;
      int moveY = 0;
      for (int k = 0; k < steps; ++k) {
        const std::string z = nextRandom(state) % 3 == 0 ? "z" : "";
        // Kind 0 sets the move outright; kind 1 writes a letter with a count from 1 to 30; kinds 2
        // and 3 write a single letter.
        const int kind = static_cast<int>(nextRandom(state) % 4);
        if (kind == 0) {
          moveX = static_cast<int>(nextRandom(state) % 511) - 255;
          moveY = static_cast<int>(nextRandom(state) % 511) - 255;
          path += z + "x" + std::to_string(moveX) + "y" + std::to_string(moveY);
        } else {
          const int index = static_cast<int>(nextRandom(state) % 49);
          const int count = kind == 1 ? 1 + static_cast<int>(nextRandom(state) % 30) : 1;
          const int endX = moveX + count * (index % 7 - 3);
          const int endY = moveY + count * (index / 7 - 3);
          // A skipped step still uses up one of the loop's turns, so a path can be shorter than
          // steps or empty.
          if (endX < -255 || endX > 255 || endY < -255 || endY > 255) continue;
          moveX = endX;
          moveY = endY;
          path += z + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw"[index];
          if (kind == 1) path += std::to_string(count);
        }
      }
      // An empty path gets no '.', since a trailing '.' is refused.
      if (!path.empty()) text += "." + path;
    }
    // Runs of 1 to 120 frames cut strokes that start at frame 50 or later, and can drop all of
    // them.
    const uint32_t frames = 1 + nextRandom(state) % 120;
    std::string error;
    ASSERT_TRUE(parse(text, frames, options, error)) << text << ": " << error;
    // Seed 1 and no key spans, so the fragment holds strokes only.
    const size_t n = formatLinkFragment(1, frames, nullptr, 0, &options.strokes, written, sizeof written);
    ASSERT_GT(n, 0u);
    const std::string fragment(written, n);
    // With no strokes left, the fragment carries no keys part at all.
    if (options.strokes.count == 0) {
      EXPECT_EQ(fragment, "#seed=1&frames=" + std::to_string(frames));
      continue;
    }
    // Skips the six characters of "&keys=".
    const std::string keys = fragment.substr(fragment.find("&keys=") + 6);
    for (char c : keys) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '-' || c == '.' || c == ':' || c == ',')
          << "'" << c << "' would need encoding in " << keys;
    }
    ASSERT_TRUE(parse(keys, frames, again, error)) << keys << ": " << error;
    EXPECT_EQ(walk(again, frames), walk(options, frames)) << text << " -> " << keys;
    // Allows one character more than the written text.
    EXPECT_LE(keys.size(), text.size() + 1) << "the short form is longer: " << keys;
  }
}

TEST(ReplayStrokeGrammar, StrokesWrittenWithKeysInALink) {
  // Each span gives its first and last frame and a letter mask with bit letter-'A'; the output
  // below writes them as 0:P and 10-20:A.
  const KeySpan spans[] = {{0, 0, 1u << ('P' - 'A')}, {10, 20, 1u << ('A' - 'A')}};
  std::string error;
  ASSERT_TRUE(parse("5:p4.17.200.YYYB3zY,3:e2.0.0", 100, options, error)) << error;
  char out[256];
  ASSERT_GT(formatLinkFragment(42, 600, spans, 2, &options.strokes, out, sizeof out), 0u);
  // Spans come first, then strokes ordered by start frame (3 before 5); YYY is written as Y3 and
  // B3zY is kept as written.
  EXPECT_STREQ(out, "#seed=42&frames=600&keys=0:P,10-20:A,3:e2.0.0,5:p4.17.200.Y3B3zY");
  // Strokes alone.
  ASSERT_GT(formatLinkFragment(42, 600, spans, 0, &options.strokes, out, sizeof out), 0u);
  EXPECT_STREQ(out, "#seed=42&frames=600&keys=3:e2.0.0,5:p4.17.200.Y3B3zY");
  // Too small a buffer gives nothing rather than a cut link.
  char small[40];
  // The full fragment needs more than 40 bytes; the call returns 0 and leaves an empty string.
  EXPECT_EQ(formatLinkFragment(42, 600, spans, 2, &options.strokes, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

}  // namespace
