// The quoting every program's messages use for text from outside: what a
// terminal would act on, or could not show, comes out as \xNN; readable text
// in any script stays as it is; long text is cut at a whole character.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
