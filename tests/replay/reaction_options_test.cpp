// The run's options for the reaction and the map, as tarnel-render's
// command line and the page's links give them (--params, --map, --grid and
// params=, map=, grid=), and compressed schedules in links: good values and
// bad ones with their one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "replay/decimal.h"
#include "replay/deflate_schedule.h"
#include "replay/run_options.h"

namespace {

// Shared by takeAll and readLink, which both reset it with defaultRunOptions before reading, so no
// case sees an earlier case's values. It keeps the last run's options after takeAll returns, and
// the compressed-schedule test reads keySpanCount from it.
RunOptions options;

// Prints a float as formatUnitDecimal writes it, the shortest decimal that reads back as the same
// float. For example, 0.0599999999 parsed to a float prints as "0.06", which is how the
// expectations below are written.
std::string text(float value) {
  char out[kMaxUnitDecimalLength + 1];
  formatUnitDecimal(value, out, sizeof out);
  return out;
}

// What the options give: "params DU,DV,F,K map F0,F1,K0,K1 grid N", the
// parts present, or the error.
std::string describe(const RunOptions& o) {
  // Parts that were not given are left out, so options with neither params nor map describe as the
  // empty string, as the first case of the command-line table expects.
  std::string s;
  if (o.haveParams) {
    s += "params " + text(o.startReaction.du) + "," + text(o.startReaction.dv) + "," +
         text(o.startReaction.feed) + "," + text(o.startReaction.kill) + " ";
  }
  // The grid is printed only with the map, because --grid alone is refused. With a map and no
  // --grid, the default shows, 256 in the table.
  if (o.haveMap) {
    s += "map " + text(o.mapFeed0) + "," + text(o.mapFeed1) + "," + text(o.mapKill0) + "," +
         text(o.mapKill1) + " grid " + std::to_string(o.grid) + " ";
  }
  return s;
}

// Feeds each name/value pair through takeRunOption as the command line would, then calls
// finishRunOptions for the checks that need every option, such as --grid without --map. The result
// is "not taken: NAME" when takeRunOption declines the name, and "error: ..." when it took the
// name but set ok false or finishRunOptions failed. Otherwise it is the describe text.
std::string takeAll(const std::vector<std::pair<const char*, std::string>>& given) {
  RunOptionsSeen seen;
  defaultRunOptions(options, seen);
  // Starts as the empty string, so the text read after a failure is defined even if nothing was
  // written into it.
  char error[512] = "";
  for (const auto& [name, value] : given) {
    bool ok = true;
    // Two results come back. The return value says whether the name is a run option at all, and ok
    // says whether its value was accepted. The value goes in as a pointer and length, not as a
    // terminated string.
    if (!takeRunOption(name, value.data(), value.size(), options, seen, ok, error, sizeof error)) {
      return std::string("not taken: ") + name;
    }
    // The first refused option ends the run, and later pairs are not read, so the error line names
    // the first bad option in the order given.
    if (!ok) return std::string("error: ") + error;
  }
  // Runs only after every pair is taken, so order does not matter: "--grid 8192" before "--map" is
  // accepted. --grid without --map fails only here.
  if (!finishRunOptions(options, seen, error, sizeof error)) return std::string("error: ") + error;
  return describe(options);
}

TEST(ReplayReactionOptions, ParamsMapAndGridOnTheCommandLine) {
  using Given = std::vector<std::pair<const char*, std::string>>;
  // Each case pairs options, in command-line order, with the expected describe text or error line.
  // Values are rounded to the nearest float and written back shortest, so 1e-2 becomes 0.01. F0
  // must be below F1 and K0 below K1 after rounding, so two decimals that land on one float are
  // refused. A leading space counts as part of a value, and out-of-range parameters such as
  // 0.5,0.9 are still taken.
  const std::pair<Given, std::string> cases[] = {
      {{}, ""},
      {{{"--params", "0.06,0.03,0.02,0.055"}}, "params 0.06,0.03,0.02,0.055 "},
      {{{"--params", "0,1,0.0599999999,1e-2"}}, "params 0,1,0.06,0.01 "},
      {{{"--params", "0.5,0.9,0.1,0.1"}}, "params 0.5,0.9,0.1,0.1 "},  // unstable, taken
      {{{"--map", "0.01,0.1,0.03,0.07"}}, "map 0.01,0.1,0.03,0.07 grid 256 "},
      {{{"--map", "0,1,0,1"}, {"--grid", "64"}}, "map 0,1,0,1 grid 64 "},
      {{{"--grid", "8192"}, {"--map", "0.02,0.03,0.05,0.06"}}, "map 0.02,0.03,0.05,0.06 grid 8192 "},
      {{{"--params", "0.06,0.03,0,0"}, {"--map", "0,0.1,0.03,0.07"}, {"--grid", "1024"}},
       "params 0.06,0.03,0,0 map 0,0.1,0.03,0.07 grid 1024 "},
      {{{"--params", ""}},
       "error: --params needs four numbers from 0 to 1, DU,DV,F,K, e.g. 0.06,0.03,0.02,0.055, got ''"},
      {{{"--params", "0.06,0.03,0.02"}},
       "error: --params needs four numbers from 0 to 1, DU,DV,F,K, e.g. 0.06,0.03,0.02,0.055, got "
       "'0.06,0.03,0.02'"},
      {{{"--params", "0.06,0.03,0.02,0.055,0.1"}},
       "error: --params needs four numbers from 0 to 1, DU,DV,F,K, e.g. 0.06,0.03,0.02,0.055, got "
       "'0.06,0.03,0.02,0.055,0.1'"},
      {{{"--params", "0.06,,0.02,0.055"}},
       "error: --params: DV needs a number from 0 to 1, got '' (in '0.06,,0.02,0.055')"},
      {{{"--params", "-0.06,0.03,0.02,0.055"}},
       "error: --params: DU needs a number from 0 to 1, got '-0.06' (in '-0.06,0.03,0.02,0.055')"},
      {{{"--params", "0.06,0.03,nan,0.055"}},
       "error: --params: F needs a number from 0 to 1, got 'nan' (in '0.06,0.03,nan,0.055')"},
      {{{"--params", "0.06,0.03,0.02,inf"}},
       "error: --params: K needs a number from 0 to 1, got 'inf' (in '0.06,0.03,0.02,inf')"},
      {{{"--params", "0.06,1.5,0.02,0.055"}},
       "error: --params: DV needs a number from 0 to 1, got '1.5' (in '0.06,1.5,0.02,0.055')"},
      {{{"--params", "0.06, 0.03,0.02,0.055"}},
       "error: --params: DV needs a number from 0 to 1, got ' 0.03' (in '0.06, 0.03,0.02,0.055')"},
      {{{"--params", "0.06,0.03,0.02,0.055"}, {"--params", "0.06,0.03,0.02,0.055"}},
       "error: --params given more than once"},
      {{{"--map", "0.01,0.1,0.03"}},
       "error: --map needs F0,F1,K0,K1, four numbers from 0 to 1, e.g. 0.01,0.1,0.03,0.07, got "
       "'0.01,0.1,0.03'"},
      {{{"--map", "0.01,0.1,0.03,0.07,0"}},
       "error: --map needs F0,F1,K0,K1, four numbers from 0 to 1, e.g. 0.01,0.1,0.03,0.07, got "
       "'0.01,0.1,0.03,0.07,0'"},
      {{{"--map", "0.01,1.1,0.03,0.07"}},
       "error: --map: F1 needs a number from 0 to 1, got '1.1' (in '0.01,1.1,0.03,0.07')"},
      {{{"--map", "0.01,0.1,-0.03,0.07"}},
       "error: --map: K0 needs a number from 0 to 1, got '-0.03' (in '0.01,0.1,-0.03,0.07')"},
      {{{"--map", "0.1,0.1,0.03,0.07"}}, "error: --map: F0 must be less than F1, got '0.1,0.1,0.03,0.07'"},
      {{{"--map", "0.1,0.01,0.03,0.07"}}, "error: --map: F0 must be less than F1, got '0.1,0.01,0.03,0.07'"},
      {{{"--map", "0.01,0.1,0.07,0.03"}}, "error: --map: K0 must be less than K1, got '0.01,0.1,0.07,0.03'"},
      // Different as decimals, one float: no width.
      {{{"--map", "0.01,0.1,0.0300000001,0.0300000002"}},
       "error: --map: K0 must be less than K1, got '0.01,0.1,0.0300000001,0.0300000002'"},
      {{{"--map", "0,1,0,1"}, {"--map", "0,1,0,1"}}, "error: --map given more than once"},
      {{{"--map", "0,1,0,1"}, {"--grid", "0"}}, "error: --grid needs a whole number from 64 to 8192, got '0'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "63"}}, "error: --grid needs a whole number from 64 to 8192, got '63'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "8193"}}, "error: --grid needs a whole number from 64 to 8192, got '8193'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "1000000"}},
       "error: --grid needs a whole number from 64 to 8192, got '1000000'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "99999999999999999999999"}},
       "error: --grid needs a whole number from 64 to 8192, got '99999999999999999999999'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "-256"}}, "error: --grid needs a whole number from 64 to 8192, got '-256'"},
      {{{"--map", "0,1,0,1"}, {"--grid", "256"}, {"--grid", "256"}}, "error: --grid given more than once"},
      {{{"--grid", "256"}}, "error: --grid applies only with --map (a map's grid)"},
  };
  for (const auto& [given, want] : cases) {
    std::string what;
    // Labels the failure message with the pairs given, so a failing case can be told apart from
    // the others.
    for (const auto& [name, value] : given) what += std::string(name) + " " + value + " ";
    EXPECT_EQ(takeAll(given), want) << what;
  }
  // Every name takeRunOption takes, and no other.
  int names = 0;
  // kRunOptionNames ends with a null pointer. Each name in it must be accepted by takeRunOption,
  // and names counts them, so the check below pins the list to six entries.
  for (const char* const* n = kRunOptionNames; *n != nullptr; ++n, ++names) {
    RunOptionsSeen seen;
    defaultRunOptions(options, seen);
    bool ok = true;
    char error[512];
    // Only the return value is checked. "1" is a refused value for --grid and --params, as the
    // table shows, but the name must still be taken.
    EXPECT_TRUE(takeRunOption(*n, "1", 1, options, seen, ok, error, sizeof error)) << *n;
  }
  EXPECT_EQ(names, 6);
  // --link is not a run option, so takeAll reports it as not taken rather than as an error.
  EXPECT_EQ(takeAll({{"--link", "#seed=1"}}), "not taken: --link");
}

// A link read as options: the reaction and map options and the schedule's
// changes of the reaction, or the error.
std::string readLink(const std::string& link) {
  // Reads a link's query and fragment with takeLinkOptions, then runs the same finishRunOptions
  // check as the command line. The result is the count in parameters, then the describe text, then
  // the counts of key spans, strokes and reaction changes.
  RunOptionsSeen seen;
  defaultRunOptions(options, seen);
  char error[512] = "";
  // Preset to -1, so a value that takeLinkOptions never sets would show in the result.
  int parameters = -1;
  if (!takeLinkOptions(link.data(), link.size(), options, seen, parameters, error, sizeof error) ||
      !finishRunOptions(options, seen, error, sizeof error)) {
    return std::string("error: ") + error;
  }
  // In the cases below, parameters counts the link parameters that were taken.
  // "?grid=128#map=...&params=..." gives 3, and unknown names in the query add nothing.
  std::string s = std::to_string(parameters) + " " + describe(options);
  s += std::to_string(options.keySpanCount) + " spans " + std::to_string(options.strokes.count) +
       " strokes " + std::to_string(options.reactions.count) + " changes";
  return s;
}

TEST(ReplayReactionOptions, ParamsMapAndGridInLinks) {
  // %2C reads as a comma in both the query and the fragment. An unknown name in the query is
  // passed over, but in the fragment it is an error, and that includes the wrong-case "Params".
  // "0:A,3:rf0.03,5:sk100.ZZ,2:p4.9.9" gives one span, one stroke, and two changes: one typed (r)
  // and one slider (s). With frames=3, the entries at frames 3 and 5 are cut.
  const std::pair<std::string, std::string> cases[] = {
      {"#params=0.06,0.03,0.02,0.055&frames=5", "2 params 0.06,0.03,0.02,0.055 0 spans 0 strokes 0 changes"},
      {"?params=0.06%2C0.03%2C0.02%2C0.055", "1 params 0.06,0.03,0.02,0.055 0 spans 0 strokes 0 changes"},
      {"#map=0.01,0.1,0.03,0.07&grid=512", "2 map 0.01,0.1,0.03,0.07 grid 512 0 spans 0 strokes 0 changes"},
      {"?grid=128#map=0,1,0,1&params=0,0,0,0", "3 params 0,0,0,0 map 0,1,0,1 grid 128 0 spans 0 strokes 0 changes"},
      {"#frames=9&keys=0:A,3:rf0.03,5:sk100.ZZ,2:p4.9.9", "2 1 spans 1 strokes 2 changes"},
      {"#frames=9&keys=3:rf0.03%2C5:sk100.ZZ", "2 0 spans 0 strokes 2 changes"},
      // After the last frame: cut, as other entries are.
      {"#frames=3&keys=3:rf0.03,5:sk100.ZZ", "2 0 spans 0 strokes 0 changes"},
      {"#params=0.06,0.03,0.02", "error: --params needs four numbers from 0 to 1, DU,DV,F,K, e.g. "
                                 "0.06,0.03,0.02,0.055, got '0.06,0.03,0.02'"},
      {"#params=0.06,0.03,0.02,0.055&params=0,0,0,0", "error: --params given more than once"},
      {"#map=0.1,0.1,0,1", "error: --map: F0 must be less than F1, got '0.1,0.1,0,1'"},
      {"#grid=256", "error: --grid applies only with --map (a map's grid)"},
      {"#map=0,1,0,1&grid=0", "error: --grid needs a whole number from 64 to 8192, got '0'"},
      {"#map=0,1,0,1&grid=1000000", "error: --grid needs a whole number from 64 to 8192, got '1000000'"},
      {"#keys=0:rfnan", "error: --keys: f in '0:rfnan' needs a number from 0 to 1, got 'nan'"},
      {"#Params=0,0,0,0", "error: unknown parameter 'Params' (a link takes seed, frames, keys, params, map and grid)"},
      // Others' parameters in the query are still passed over.
      {"?fbclid=x&mapx=1#params=0,0,0,0", "1 params 0,0,0,0 0 spans 0 strokes 0 changes"},
  };
  // Each link is read on fresh options through readLink and compared with its expected line.
  for (const auto& [link, want] : cases) EXPECT_EQ(readLink(link), want) << link;
}

TEST(ReplayReactionOptions, ACompressedScheduleReadsAsItsPlainOne) {
  // Mixes a held key, a range of frames, a typed change (r), a slider drag (s), a p stroke and an
  // e entry. The asserts below expect two strokes and two reaction changes from it.
  const std::string plain =
      "0:P,100-199:A,150:ru0.06v0.03f0.02k0.055,160:sf400.ZZZY9XXX,120:p4.17.200.YYYB3zY,170:e2.0.0";
  // Static so the buffer is off the stack. compressSchedule returns the number of bytes written,
  // and more than one byte means there is text after the leading '~' that the second variant
  // replaces.
  static char packed[4096];
  const size_t n = compressSchedule(plain.data(), plain.size(), packed, sizeof packed);
  ASSERT_GT(n, 1u);
  const std::string base = "https://example.org/tarnel/index.html#seed=7&frames=300&keys=";
  // Static buffers of 64 KiB each, kept off the stack, for the two fragments written back.
  static char a[1 << 16];
  static char b[1 << 16];
  static RunOptions other;
  // The compressed keys must read the same whether they are raw or have their leading '~'
  // percent-encoded as %7E.
  for (const std::string& keys : {std::string(packed, n),
                                   "%7E" + std::string(packed + 1, n - 1)}) {  // '~' encoded
    RunOptionsSeen seen;
    char error[512] = "";
    int parameters = 0;
    defaultRunOptions(options, seen);
    const std::string link = base + keys;
    ASSERT_TRUE(takeLinkOptions(link.data(), link.size(), options, seen, parameters, error, sizeof error) &&
                finishRunOptions(options, seen, error, sizeof error))
        << error;
    // defaultRunOptions resets seen as well, so the plain link can give seed, frames and keys
    // again without "given more than once".
    defaultRunOptions(other, seen);
    const std::string plainLink = base + plain;
    ASSERT_TRUE(takeLinkOptions(plainLink.data(), plainLink.size(), other, seen, parameters, error,
                                sizeof error) &&
                finishRunOptions(other, seen, error, sizeof error))
        << error;
    // Both option sets are written back with formatLinkFragment and compared as text, so any
    // difference in seed, frames, spans, strokes or reactions fails the test.
    ASSERT_GT(formatLinkFragment(options.seed, options.frames, options.keySpans, options.keySpanCount,
                                 &options.strokes, &options.reactions, a, sizeof a),
              0u);
    ASSERT_GT(formatLinkFragment(other.seed, other.frames, other.keySpans, other.keySpanCount,
                                 &other.strokes, &other.reactions, b, sizeof b),
              0u);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(options.strokes.count, 2);
    EXPECT_EQ(options.reactions.count, 2);
  }
  // The compressed form on the command line too, one parser for both.
  std::string packedKeys(packed, n);
  // --frames and --keys are run options too. describe gives "" because neither params nor map is
  // set, and the shared options keep the spans for the check that follows.
  EXPECT_EQ(takeAll({{"--frames", "300"}, {"--keys", packedKeys}}), "");
  EXPECT_EQ(options.keySpanCount, 2);
  // What the plain schedule refuses, the compressed one refuses alike.
  const std::string bad = "0:P,5:rf1.5";
  const size_t m = compressSchedule(bad.data(), bad.size(), packed, sizeof packed);
  EXPECT_EQ(takeAll({{"--keys", std::string(packed, m)}}),
            "error: --keys: f in '5:rf1.5' needs a number from 0 to 1, got '1.5'");
  // A compressed schedule holds no other: it reads as plain text.
  const std::string twice(packed, m);
  const size_t k = compressSchedule(twice.data(), twice.size(), packed, sizeof packed);
  EXPECT_EQ(takeAll({{"--keys", std::string(packed, k)}}),
            "error: --keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got '" +
                (twice.size() > 40 ? twice.substr(0, 40) + "..." : twice) + "'");
  // Shorter links are left plain by the helper; longer ones are compressed.
  const std::string shortFragment = "#seed=1&frames=5&keys=0:A";
  char out[256];
  // For a fragment this short, the helper returns the fragment's own length and copies the same
  // text into out.
  EXPECT_EQ(compressLinkFragment(shortFragment.data(), shortFragment.size(), out, sizeof out),
            shortFragment.size());
  EXPECT_EQ(std::string(out), shortFragment);
}

}  // namespace
