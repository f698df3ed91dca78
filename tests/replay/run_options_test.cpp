// The grammar of a run, shared by tarnel-render's command line and the
// page's links: key schedules with frames and ranges, cut at the end of the
// run, written back in their short form; links with their query, fragment
// and percent-encoding.
#include "replay/run_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

RunOptions options;
RunOptions again;

struct Span {
  uint32_t first;
  uint32_t last;
  const char* letters;
};

uint32_t bits(const char* letters) {
  uint32_t b = 0;
  for (const char* p = letters; *p != '\0'; ++p) b |= 1u << (*p - 'A');
  return b;
}

std::string describe(const RunOptions& o) {
  std::string s;
  for (int i = 0; i < o.keySpanCount; ++i) {
    s += std::to_string(o.keySpans[i].first) + "-" + std::to_string(o.keySpans[i].last) + ":";
    for (int k = 0; k < 26; ++k) {
      if ((o.keySpans[i].letters >> k) & 1u) s += static_cast<char>('A' + k);
    }
    s += " ";
  }
  return s;
}

bool parse(const std::string& text, uint32_t frames, RunOptions& out, std::string& error) {
  char message[512] = "";
  const bool ok = parseKeySchedule(text.data(), text.size(), frames, out, message, sizeof message);
  error = message;
  return ok;
}

struct ScheduleCase {
  const char* what;
  std::string text;
  uint32_t frames;
  std::vector<Span> spans;
};

TEST(KeySchedule, EntriesBecomeSortedDisjointSpans) {
  const ScheduleCase cases[] = {
      {"one frame", "0:P", 1, {{0, 0, "P"}}},
      {"a range", "5-9:A", 20, {{5, 9, "A"}}},
      {"a range of one frame", "7-7:A", 20, {{7, 7, "A"}}},
      {"entries in any order", "10:B,2:C", 20, {{2, 2, "C"}, {10, 10, "B"}}},
      {"letters of one frame merged", "3:A,3:Z,3:AQ", 20, {{3, 3, "AQZ"}}},
      {"a frame inside a range", "5-9:A,7:B", 20, {{5, 6, "A"}, {7, 7, "AB"}, {8, 9, "A"}}},
      {"overlapping ranges", "0-9:A,5-14:B", 20, {{0, 4, "A"}, {5, 9, "AB"}, {10, 14, "B"}}},
      {"touching ranges of the same letters join", "5-9:A,10-12:A,13:A", 20, {{5, 13, "A"}}},
      {"a gap keeps them apart", "5-9:A,11:A", 20, {{5, 9, "A"}, {11, 11, "A"}}},
      {"nested ranges", "0-19:Q,5-6:P,5-6:P", 20, {{0, 4, "Q"}, {5, 6, "PQ"}, {7, 19, "Q"}}},
      {"repeated letters", "0:AAA", 1, {{0, 0, "A"}}},
      {"leading zeros", "007-0009:D", 20, {{7, 9, "D"}}},
      // Cut at the end of the run rather than refused.
      {"a range past the end is clipped", "0-99:A", 10, {{0, 9, "A"}}},
      {"an entry at the end is dropped", "10:A", 10, {}},
      {"entries after the end are dropped", "3:C,50-60:A,9-12:B", 10, {{3, 3, "C"}, {9, 9, "B"}}},
      {"no frames, no keys", "0:P,0-5:A", 0, {}},
      {"the last frame there is", "4294967293-4294967295:Q", 4294967295u,
       {{4294967293u, 4294967294u, "Q"}}},
      {"the whole longest run", "0-4294967295:A", 4294967295u, {{0, 4294967294u, "A"}}},
  };
  for (const ScheduleCase& c : cases) {
    std::string error;
    ASSERT_TRUE(parse(c.text, c.frames, options, error)) << c.what << ": " << error;
    std::string want;
    for (const Span& s : c.spans) {
      want += std::to_string(s.first) + "-" + std::to_string(s.last) + ":" + s.letters + " ";
    }
    EXPECT_EQ(describe(options), want) << c.what << " (" << c.text << ")";
  }
}

TEST(KeySchedule, BadSchedulesSayWhat) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "--keys needs FRAME:LETTERS or FIRST-LAST:LETTERS entries, got ''"},
      {"9-5:A", "--keys: the range in '9-5:A' ends before it starts"},
      {"5-:A", "--keys: expected FIRST-LAST:LETTERS, got '5-:A'"},
      {"-5:A", "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got '-5:A'"},
      {"5--6:A", "--keys: expected FIRST-LAST:LETTERS, got '5--6:A'"},
      {"5-6-7:A", "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got '5-6-7:A'"},
      {"0:a", "--keys: 'a' is not an upper-case letter A-Z (in '0:a')"},
      {"0:A,", "--keys: the schedule ends with ','"},
      {"0:A,,1:B", "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got ',1:B'"},
      {"A:0", "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got 'A:0'"},
      {"0:", "--keys: no letters after the frame in '0:'"},
      {"0:A;1:B", "--keys: ';' is not an upper-case letter A-Z (in '0:A;1:B')"},
      {"0:A\n", "--keys: '0:A\\x0a' holds a character that is not a key letter"},
      {"4294967296:A", "--keys: frame number too large in '4294967296:A'"},
      {"0-4294967296:A", "--keys: frame number too large in '0-4294967296:A'"},
      {"99999999999999999999999:A", "--keys: frame number too large in '99999999999999999999999:A'"},
      // A NUL byte is a character like any other, never the end of the text.
      {std::string("0:P\0,1:Q", 8), "--keys: '0:P\\x00,1:Q' holds a character that is not a key letter"},
      {"1:A,2:B,3:" + std::string(60, 'C') + "c",
       "--keys: 'c' is not an upper-case letter A-Z (in '3:CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC...')"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse(text, 100, options, error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(KeySchedule, AtMost4096EntriesARangeCountingAsOne) {
  std::string text;
  for (int i = 0; i < 4096; ++i) text += (i ? "," : "") + std::to_string(i) + "-" + std::to_string(i + 5) + ":A";
  std::string error;
  EXPECT_TRUE(parse(text, 10000, options, error)) << error;
  EXPECT_FALSE(parse(text + ",0:B", 10000, options, error));
  EXPECT_EQ(error, "--keys: more than 4096 entries");
  // Entries cut away by the end of the run still count: the text is refused
  // whatever the run.
  EXPECT_FALSE(parse(text + ",0:B", 1, options, error));
}

// A small generator for schedules, so the walk can be compared with the
// letters worked out frame by frame.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(KeySchedule, WalkingTheFramesGivesEveryEntryHoldingThem) {
  uint32_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    const uint32_t frames = nextRandom(state) % 300;
    const int entries = 1 + static_cast<int>(nextRandom(state) % 40);
    std::vector<uint32_t> held(400, 0);
    std::string text;
    for (int e = 0; e < entries; ++e) {
      const uint32_t first = nextRandom(state) % 350;
      const uint32_t last = first + (nextRandom(state) % 3 == 0 ? 0 : nextRandom(state) % 50);
      const uint32_t letters = 1u + nextRandom(state) % ((1u << 26) - 1);
      text += (e ? "," : "") + std::to_string(first);
      if (last != first || nextRandom(state) % 2 == 0) text += "-" + std::to_string(last);
      text += ":";
      for (int k = 0; k < 26; ++k) {
        if ((letters >> k) & 1u) text += static_cast<char>('A' + k);
      }
      for (uint32_t f = first; f <= last && f < held.size(); ++f) held[f] |= letters;
    }
    std::string error;
    ASSERT_TRUE(parse(text, frames, options, error)) << error;
    int cursor = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      ASSERT_EQ(keysForFrame(options, f, cursor), held[f]) << text << " frame " << f;
    }
    // Nothing held past the end of the run, and the spans are as promised.
    for (int i = 0; i < options.keySpanCount; ++i) {
      const KeySpan& s = options.keySpans[i];
      EXPECT_LT(s.last, frames);
      EXPECT_LE(s.first, s.last);
      EXPECT_NE(s.letters, 0u);
      if (i > 0) {
        const KeySpan& p = options.keySpans[i - 1];
        EXPECT_LT(p.last, s.first);
        EXPECT_FALSE(p.last + 1 == s.first && p.letters == s.letters) << "touching spans not joined";
      }
    }
    // The short form reads back as the same spans.
    static char written[1 << 16];
    const size_t n = formatKeySchedule(options.keySpans, options.keySpanCount, written, sizeof written);
    if (options.keySpanCount == 0) continue;
    ASSERT_GT(n, 0u);
    ASSERT_TRUE(parse(std::string(written, n), frames, again, error)) << error;
    EXPECT_EQ(describe(again), describe(options)) << written;
  }
}

TEST(KeySchedule, OverlapsMakeAtMostTwiceAsManySpans) {
  // 4096 ranges, each overlapping the next by one frame, letters alternating:
  // every entry makes a stretch of its own and one shared with the next.
  std::string text;
  for (int i = 0; i < 4096; ++i) {
    text += (i ? "," : "") + std::to_string(2 * i) + "-" + std::to_string(2 * i + 2) + ":" +
            static_cast<char>('A' + i % 2);
  }
  std::string error;
  ASSERT_TRUE(parse(text, 10000, options, error)) << error;
  EXPECT_EQ(options.keySpanCount, 2 * 4096 - 1);
  int cursor = 0;
  EXPECT_EQ(keysForFrame(options, 0, cursor), bits("A"));
  EXPECT_EQ(keysForFrame(options, 2, cursor), bits("AB"));
  EXPECT_EQ(keysForFrame(options, 3, cursor), bits("B"));
  EXPECT_EQ(keysForFrame(options, 8191, cursor), bits("B"));
  EXPECT_EQ(keysForFrame(options, 8192, cursor), bits("B"));
  EXPECT_EQ(keysForFrame(options, 8193, cursor), 0u);
}

TEST(KeySchedule, ShortFormOfSpans) {
  const KeySpan spans[] = {{0, 0, bits("P")}, {10, 20, bits("ZA")}, {4294967293u, 4294967294u, bits("Q")}};
  char out[128];
  EXPECT_EQ(formatKeySchedule(spans, 3, out, sizeof out), std::strlen("0:P,10-20:AZ,4294967293-4294967294:Q"));
  EXPECT_STREQ(out, "0:P,10-20:AZ,4294967293-4294967294:Q");
  // Too small a buffer gives nothing rather than a cut schedule.
  char small[10];
  EXPECT_EQ(formatKeySchedule(spans, 3, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(formatKeySchedule(spans, 0, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
}

TEST(Link, FragmentOfARunReadsBackAsThatRun) {
  const KeySpan spans[] = {{0, 0, bits("P")}, {10, 20, bits("ZA")}};
  char out[128];
  EXPECT_GT(formatLinkFragment(42, 600, spans, 2, nullptr, out, sizeof out), 0u);
  EXPECT_STREQ(out, "#seed=42&frames=600&keys=0:P,10-20:AZ");
  EXPECT_GT(formatLinkFragment(4294967295u, 0, spans, 0, nullptr, out, sizeof out), 0u);
  EXPECT_STREQ(out, "#seed=4294967295&frames=0");
  char small[30];
  EXPECT_EQ(formatLinkFragment(42, 600, spans, 2, nullptr, small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

TEST(Link, TenMinutesWithFiftyKeyChangesFitTwoKilobytes) {
  // Ten minutes at 240 frames a second, fifty changes of the held letters,
  // every change to all eighteen polled letters and back: the longest
  // schedule such a session makes.
  const uint32_t frames = 10 * 60 * 240;
  KeySpan spans[25];
  for (int i = 0; i < 25; ++i) {
    const uint32_t first = frames - 1 - static_cast<uint32_t>(50 - 2 * i) * 997;
    spans[i] = {first, first + 996, bits("QWERTYASDFGHZXCVBP")};
  }
  static char fragment[4096];
  const size_t n = formatLinkFragment(4294967295u, frames, spans, 25, nullptr, fragment, sizeof fragment);
  const std::string link = std::string("https://example.org/tarnel/index.html") + fragment;
  EXPECT_LE(link.size(), 2048u) << link;
  RunOptionsSeen seen;
  defaultRunOptions(options, seen);
  char error[512] = "";
  int parameters = 0;
  ASSERT_GT(n, 0u);
  ASSERT_TRUE(takeLinkOptions(link.data(), link.size(), options, seen, parameters, error, sizeof error) &&
              finishRunOptions(options, seen, error, sizeof error))
      << error;
  EXPECT_EQ(options.frames, frames);
  ASSERT_EQ(options.keySpanCount, 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(options.keySpans[i].first, spans[i].first);
    EXPECT_EQ(options.keySpans[i].last, spans[i].last);
  }
}

// A link read as options: "seed frames keys-as-spans", or the error.
std::string readLink(const std::string& link) {
  RunOptionsSeen seen;
  defaultRunOptions(options, seen);
  char error[512] = "";
  int parameters = -1;
  if (!takeLinkOptions(link.data(), link.size(), options, seen, parameters, error, sizeof error) ||
      !finishRunOptions(options, seen, error, sizeof error)) {
    return std::string("error: ") + error;
  }
  std::string s = std::to_string(parameters) + " ";
  s += options.haveSeed ? std::to_string(options.seed) : "-";
  s += " " + std::to_string(options.frames) + " " + describe(options);
  return s;
}

TEST(Link, QueryFragmentAndEncoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"?seed=1&frames=20&keys=0:P,5-9:A", "3 1 20 0-0:P 5-9:A "},
      {"#seed=1&frames=20&keys=0:P,5-9:A", "3 1 20 0-0:P 5-9:A "},
      {"http://localhost:8000/index.html#seed=42&frames=600&keys=0:P", "3 42 600 0-0:P "},
      {"https://example.org/tarnel/?seed=7#frames=30&keys=2-3:D", "3 7 30 2-3:D "},
      {"#keys=0%3AP%2C1-2%3aQ&frames=3", "2 - 3 0-0:P 1-2:Q "},
      {"#keys=0:P&frames=1", "2 - 1 0-0:P "},
      // Cut at the run's end, as on the command line.
      {"#keys=0-999:A&frames=10", "2 - 10 0-9:A "},
      {"", "0 - 1 "},
      {"#", "0 - 1 "},
      {"?", "0 - 1 "},
      {"index.html", "0 - 1 "},
      {"?&&seed=3&", "1 3 1 "},
      {"?frames=2#", "1 - 2 "},
      // A '?' inside the fragment belongs to the fragment.
      {"#frames=2?seed=1", "error: --frames needs a whole number from 0 to 4294967295, got '2?seed=1'"},
      {"?seed=1#seed=1", "error: --seed given more than once"},
      {"?seed=%201", "error: --seed needs a whole number from 0 to 4294967295, got ' 1'"},
      {"?seed=+1", "error: --seed needs a whole number from 0 to 4294967295, got ' 1'"},
      {"?seed=%2", "error: --seed needs a whole number from 0 to 4294967295, got '%2'"},
      {"?seed", "error: --seed needs a whole number from 0 to 4294967295, got ''"},
      // A NUL byte ends nothing: the value holding it is bad like any other.
      {"?frames=5%00000", "error: --frames needs a whole number from 0 to 4294967295, got '5\\x00000'"},
      {"#seed=1%00xyz", "error: --seed needs a whole number from 0 to 4294967295, got '1\\x00xyz'"},
      {"?keys=0:P%00,1:Q", "error: --keys: '0:P\\x00,1:Q' holds a character that is not a key letter"},
      // The fragment is ours alone: any other name there is refused.
      {"#seed%00=1", "error: unknown parameter 'seed\\x00' (a link takes seed, frames, keys, params, map and grid)"},
      {"#surface=out.bin", "error: unknown parameter 'surface' (a link takes seed, frames, keys, params, map and grid)"},
      {"#Seed=1", "error: unknown parameter 'Seed' (a link takes seed, frames, keys, params, map and grid)"},
      {"#top", "error: unknown parameter 'top' (a link takes seed, frames, keys, params, map and grid)"},
      {"#%0Aseed=1", "error: unknown parameter '\\x0aseed' (a link takes seed, frames, keys, params, map and grid)"},
      {"?seed=1#frames=2&fbclid=x", "error: unknown parameter 'fbclid' (a link takes seed, frames, keys, params, map and grid)"},
      // The query is shared with whoever passed the link on: names that are
      // not ours are passed over, ours are read as ever.
      {"?seed%00=1", "0 - 1 "},
      {"?surface=out.bin", "0 - 1 "},
      {"?Seed=1", "0 - 1 "},
      {"?%0Aseed=1", "0 - 1 "},
      {"?fbclid=IwAR0x_Yz-9", "0 - 1 "},
      {"https://example.org/tarnel/?fbclid=IwAR0x&utm_source=chat#seed=4&frames=9", "2 4 9 "},
      {"?utm_source=a%00b&seed=5&utm_medium=social&frames=3", "2 5 3 "},
      {"?fbclid=1&seed=abc", "error: --seed needs a whole number from 0 to 4294967295, got 'abc'"},
      // A fragment of nothing but separators names no run, and is no plain
      // address either: refused, here as on the page.
      {"#&&&", "error: the link's fragment '#&&&' holds no parameter (a link takes seed, frames, keys, params, map and grid)"},
      {"?seed=1#&", "error: the link's fragment '#&' holds no parameter (a link takes seed, frames, keys, params, map and grid)"},
      {"?&&&", "0 - 1 "},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(readLink(link), want) << link;
}

TEST(Link, LengthIsBounded) {
  std::string link = "#keys=";
  while (link.size() < kMaxLinkLength) link += "0:A,";
  link.resize(kMaxLinkLength - 3);
  link += "0:A";
  EXPECT_EQ(readLink(link).substr(0, 7), "error: ") << "more than 4096 entries";
  EXPECT_EQ(readLink(link + "x"), "error: the link is longer than 1048576 characters");
}

}  // namespace
