// The quoting every program's messages use for text from outside: what a
// terminal would act on, or could not show, comes out as \xNN; readable text
// in any script stays as it is; long text is cut at a whole character.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/quoted.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  size_t maxChars;
  std::string shown;
};

const Case kCases[] = {
    {"plainName", "frames/seed-1.png", 40, "frames/seed-1.png"},
    {"controlBytes", "a\tb\x01\x1f", 40, "a\\x09b\\x01\\x1f"},
    {"newline", "two\nlines\r", 40, "two\\x0alines\\x0d"},
    {"escapeSequence", "\x1b[2J\x1b]0;title\x07", 40, "\\x1b[2J\\x1b]0;title\\x07"},
    {"del", "rub\x7fout", 40, "rub\\x7fout"},
    {"utf8", "Gr\xc3\xbc\xc3\x9f" "e \xe5\x90\x8d\xe5\x89\x8d \xf0\x9f\x98\x80", 40,
     "Gr\xc3\xbc\xc3\x9f" "e \xe5\x90\x8d\xe5\x89\x8d \xf0\x9f\x98\x80"},
    {"noBreakSpace", "a\xc2\xa0z", 40, "a\xc2\xa0z"},
    {"c1ControlInUtf8", "\xc2\x9b" "31m", 40, "\\xc2\\x9b31m"},
    {"c1ControlRawByte", "\x9b" "31m\x85", 40, "\\x9b31m\\x85"},
    {"codePageName", "caf\xe9.png", 40, "caf\\xe9.png"},
    {"strayContinuation", "a\x80z", 40, "a\\x80z"},
    {"overlong", "\xc0\xaf\xe0\x80\xaf", 40, "\\xc0\\xaf\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", 40, "\\xed\\xa0\\x80"},
    {"beyondUnicode", "\xf4\x90\x80\x80", 40, "\\xf4\\x90\\x80\\x80"},
    {"cutShortByNextCharacter", "\xe2\x82z", 40, "\\xe2\\x82z"},
    {"cutShortByTheEnd", "euro \xe2\x82", 40, "euro \\xe2\\x82"},
    {"nulInDecodedLink", std::string("0:P\0,1:Q", 8), 40, "0:P\\x00,1:Q"},
    {"exactlyAtTheLimit", std::string(40, 'a'), 40, std::string(40, 'a')},
    {"cutAtTheLimit", std::string(41, 'a'), 40, std::string(40, 'a') + "..."},
    {"characterCountsOne", "ab\xe2\x82\xac" "cd", 3, "ab\xe2\x82\xac..."},
    {"escapeCountsOne", "\n\n\n", 2, "\\x0a\\x0a..."},
    {"c1ControlCountsTwo", "\xc2\x85x", 1, "\\xc2..."},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Quoted : public testing::TestWithParam<Case> {};

TEST_P(Quoted, ShowsOneSafeLine) {
  const Case& c = GetParam();
  char out[quotedSize(40)];
  quoteBytes(out, sizeof out, c.text.data(), c.text.size(), c.maxChars);
  EXPECT_EQ(std::string(out), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Rules, Quoted, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// UTF-8 from outside, byte sequence by byte sequence: each either copied whole
// (a well-formed character from U+00A0 up) or every byte of it escaped.
// Malformed: overlong forms, surrogates, codes past U+10FFFF, bytes that can
// never appear, sequences cut short by the end, by another lead byte or by
// 0xFF; after an escaped byte the next one is read afresh.
const Case kUtf8Cases[] = {
    // Well-formed, at the edges of each length and of the copied range.
    {"u00A0", "\xc2\xa0", 40, "\xc2\xa0"},
    {"u07FF", "\xdf\xbf", 40, "\xdf\xbf"},
    {"u0800", "\xe0\xa0\x80", 40, "\xe0\xa0\x80"},
    {"uD7FF", "\xed\x9f\xbf", 40, "\xed\x9f\xbf"},
    {"uE000", "\xee\x80\x80", 40, "\xee\x80\x80"},
    {"uFFFD", "\xef\xbf\xbd", 40, "\xef\xbf\xbd"},
    {"u10000", "\xf0\x90\x80\x80", 40, "\xf0\x90\x80\x80"},
    {"u10FFFF", "\xf4\x8f\xbf\xbf", 40, "\xf4\x8f\xbf\xbf"},
    // C1 controls, well-formed but acted on by terminals.
    {"u0080", "\xc2\x80", 40, "\\xc2\\x80"},
    {"u009F", "\xc2\x9f", 40, "\\xc2\\x9f"},
    // Overlong forms.
    {"overlong2", "\xc0\xaf\xc1\xbf", 40, "\\xc0\\xaf\\xc1\\xbf"},
    {"overlong3", "\xe0\x9f\xbf", 40, "\\xe0\\x9f\\xbf"},
    {"overlong4", "\xf0\x8f\xbf\xbf", 40, "\\xf0\\x8f\\xbf\\xbf"},
    // Surrogates.
    {"surrogateLow", "\xed\xbf\xbf", 40, "\\xed\\xbf\\xbf"},
    // Past U+10FFFF, and lead bytes that start nothing.
    {"u110000", "\xf4\x90\x80\x80", 40, "\\xf4\\x90\\x80\\x80"},
    {"leadF5", "\xf5\x80\x80\x80", 40, "\\xf5\\x80\\x80\\x80"},
    {"leadF8FiveBytes", "\xf8\x88\x80\x80\x80", 40, "\\xf8\\x88\\x80\\x80\\x80"},
    {"FEandFF", "\xfe\xff", 40, "\\xfe\\xff"},
    // Cut short by the end of the text.
    {"truncated2AtEnd", "a\xc3", 40, "a\\xc3"},
    {"truncated3AtEnd", "a\xe2\x82", 40, "a\\xe2\\x82"},
    {"truncated4AtEnd", "a\xf0\x9f\x98", 40, "a\\xf0\\x9f\\x98"},
    // A lead byte followed by another lead byte: the first is escaped, the
    // second starts a character of its own.
    {"leadThenLead2", "\xc3\xc3\xa9", 40, "\\xc3\xc3\xa9"},
    {"leadThenLead3", "\xe2\xe2\x82\xac", 40, "\\xe2\xe2\x82\xac"},
    {"leadThenLead4", "\xf0\xf0\x9f\x98\x80", 40, "\\xf0\xf0\x9f\x98\x80"},
    {"leadThenLeadMidway", "\xe2\x82\xc3\xa9", 40, "\\xe2\\x82\xc3\xa9"},
    {"leadThenLeadAtEnd", "\xc3\xc3", 40, "\\xc3\\xc3"},
    // A lead byte followed by 0xFF, at every position of the sequence.
    {"leadThenFF", "\xc3\xff", 40, "\\xc3\\xff"},
    {"lead3ThenFF", "\xe2\xff\x82", 40, "\\xe2\\xff\\x82"},
    {"lead3CutByFF", "\xe2\x82\xff", 40, "\\xe2\\x82\\xff"},
    {"lead4CutByFF", "\xf0\x9f\x98\xffz", 40, "\\xf0\\x9f\\x98\\xffz"},
};

INSTANTIATE_TEST_SUITE_P(Utf8, Quoted, testing::ValuesIn(kUtf8Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The length of the well-formed UTF-8 sequence at s (Unicode's table of
// well-formed byte sequences), 0 where none starts.
size_t wellFormed(const unsigned char* s, size_t left) {
  struct Row {
    unsigned char lo, hi;          // the lead byte
    unsigned char lo1, hi1;        // the second byte
    size_t length;
  };
  static const Row kRows[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Row& r : kRows) {
    if (s[0] < r.lo || s[0] > r.hi) continue;
    if (left < r.length || s[1] < r.lo1 || s[1] > r.hi1) return 0;
    for (size_t k = 2; k < r.length; ++k) {
      if (s[k] < 0x80 || s[k] > 0xBF) return 0;
    }
    return r.length;
  }
  return 0;
}

// What a terminal is given must be printable ASCII or whole characters from
// U+00A0 up, and read back (each \xNN as its byte) to the text itself.
::testing::AssertionResult safeAndFaithful(const std::string& text) {
  char out[quotedSize(40)];
  quoteBytes(out, sizeof out, text.data(), text.size(), 40);
  const std::string shown(out);
  std::string back;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(shown.data());
  for (size_t i = 0; i < shown.size();) {
    if (s[i] == '\\' && i + 3 < shown.size() && s[i + 1] == 'x') {
      back += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 4;
    } else if (s[i] >= 0x20 && s[i] < 0x7F) {
      back += shown[i++];
    } else {
      const size_t n = wellFormed(s + i, shown.size() - i);
      const bool c1 = n == 2 && s[i] == 0xC2 && s[i + 1] < 0xA0;
      if (n == 0 || c1) {
        return ::testing::AssertionFailure() << "a raw byte " << static_cast<int>(s[i]) << " at " << i << " of \""
                                             << shown << "\"";
      }
      back += shown.substr(i, n);
      i += n;
    }
  }
  if (back != text) return ::testing::AssertionFailure() << "reads back as another text: \"" << shown << "\"";
  return ::testing::AssertionSuccess();
}

// Every sequence of up to three bytes drawn from those that matter (every
// kind of lead byte, the continuation bytes at their ranges' edges, ASCII,
// 0xFF), and each again after a well-formed character and before a letter,
// is shown safely and faithfully.
TEST(Quoted, EveryShortSequenceIsShownSafelyAndFaithfully) {
  const unsigned char kBytes[] = {0x00, 0x1B, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> texts;
  for (unsigned char a : kBytes) {
    texts.push_back(std::string(1, static_cast<char>(a)));
    for (unsigned char b : kBytes) {
      texts.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
      for (unsigned char c : kBytes) {
        texts.push_back(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
  for (const std::string& t : texts) {
    for (const std::string& around : {std::string(), std::string("\xc3\xa9")}) {
      const std::string text = around + t + (around.empty() ? "" : "z");
      ASSERT_TRUE(safeAndFaithful(text));
    }
  }
}

// Four-byte leads followed by every second byte and 0xFF or a lead in any
// later place.
TEST(Quoted, FourByteLeadsCutAnywhereAreShownSafelyAndFaithfully) {
  for (int lead = 0xF0; lead <= 0xF7; ++lead) {
    for (int second = 0x00; second <= 0xFF; ++second) {
      for (const char* rest : {"\x80\x80", "\xff\x80", "\x80\xff", "\xc3\xa9", "\x80\xf0", ""}) {
        const std::string text = std::string{static_cast<char>(lead), static_cast<char>(second)} + rest;
        ASSERT_TRUE(safeAndFaithful(text));
      }
    }
  }
}

TEST(Quoted, TheWorstCaseFitsItsRoom) {
  // 41 four-byte characters: 40 shown, then "...", all of it in quotedSize.
  std::string text;
  for (int i = 0; i < 41; ++i) text += "\xf0\x9f\x98\x80";
  char out[quotedSize(40)];
  quoteText(out, sizeof out, text.c_str(), 40);
  EXPECT_EQ(std::string(out), text.substr(0, 160) + "...");
}

TEST(Quoted, TooSmallARoomKeepsWhatFitsWhole) {
  char out[6];
  quoteText(out, sizeof out, "ab\xe2\x82\xac\xe2\x82\xac", 40);
  EXPECT_STREQ(out, "ab\xe2\x82\xac");
  quoteText(out, 5, "a\n", 40);
  EXPECT_STREQ(out, "a") << "half an escape";
}

}  // namespace
