// The entry that lists tarnel-saver in XScreenSaver's settings dialog, as
// written into the text of ~/.xscreensaver: where it goes, what else moves
// (nothing but an index past the user's own entries), and which texts are
// left alone because they cannot be read with certainty.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "saver/listing.h"

namespace {

constexpr char kCommand[] = "/opt/tarnel/tarnel-saver";

struct Result {
  bool ok;
  ListingChange change;
  std::string text;
  std::string error;
};

Result add(const std::string& text, size_t capacity = 1 << 16) {
  static char out[1 << 16];
  char error[256];
  ListingEdit edit = {ListingChange::kAlreadyListed, 0};
  Result r;
  r.ok = addListing(text.data(), text.size(), kCommand, out, capacity, &edit, error, sizeof error);
  r.change = edit.change;
  r.text = r.ok ? std::string(out, edit.length) : std::string();
  r.error = error;
  return r;
}

// The programs: list as the dialog writes it, three entries.
const std::string kDialogList =
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tattraction --root\t\t\t    \\n\n";
const std::string kOurLine = "\\\n\t\t\t\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root\t\t\t    \\n";
// The list as xscreensaver-settings 6 saves it: every entry ends in "\n\",
// the last one too, and an empty line closes the value (the whole file, as
// the dialog saved it, is in listing.sh's fixture).
const std::string kSavedList =
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\\\n"
    "\n";
const std::string kOurSavedLine =
    "\t\t\t\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root\t\t\t    \\n\\\n";
const std::string kSavedListWithUs =
    kSavedList.substr(0, kSavedList.size() - 1) + kOurSavedLine + "\n";

struct Case {
  const char* name;
  std::string before;
  ListingChange change;
  std::string after;
};

const Case kCases[] = {
    {"noFileYet", "", ListingChange::kAdded,
     "programs:\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root \\n\n"},
    {"noListAndNoNewlineAtTheEnd", "mode:\t\tone\n! a comment\nlock:\tFalse",
     ListingChange::kAdded,
     "mode:\t\tone\n! a comment\nlock:\tFalse\n"
     "programs:\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root \\n\n"},
    {"noListSoEverySelectedIndexMovesUp", "selected:\t3\nmode:\t\tone\n", ListingChange::kAdded,
     "selected:\t4\nmode:\t\tone\n"
     "programs:\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root \\n\n"},
    {"afterTheLastOfTheDialogsEntries",
     "mode:\t\tone\nselected:\t2\n" + kDialogList + "\n\npointerHysteresis:\t10\n",
     ListingChange::kAdded,
     "mode:\t\tone\nselected:\t2\n" + kDialogList.substr(0, kDialogList.size() - 1) + kOurLine +
         "\n\n\npointerHysteresis:\t10\n"},
    {"aSelectedSystemHackKeepsItsPlace", kDialogList + "selected:  3\n", ListingChange::kAdded,
     kDialogList.substr(0, kDialogList.size() - 1) + kOurLine + "\nselected:\t4\n"},
    {"noSelection", kDialogList + "selected:\t-1\n", ListingChange::kAdded,
     kDialogList.substr(0, kDialogList.size() - 1) + kOurLine + "\nselected:\t-1\n"},
    {"savedByTheDialogNoBlankEntry",
     "mode:\t\trandom\nselected:\t-1\n\n" + kSavedList + "\npointerHysteresis:  10\n",
     ListingChange::kAdded,
     "mode:\t\trandom\nselected:\t-1\n\n" + kSavedListWithUs + "\npointerHysteresis:  10\n"},
    {"savedByTheDialogSelectedInsideTheList", "selected:\t2\n" + kSavedList, ListingChange::kAdded,
     "selected:\t2\n" + kSavedListWithUs},
    {"savedByTheDialogSelectedPastTheList", "selected:\t3\n" + kSavedList, ListingChange::kAdded,
     "selected:\t4\n" + kSavedListWithUs},
    {"lastEntryWithoutItsSeparator", "programs: maze --root\nmode: one\n", ListingChange::kAdded,
     "programs: maze --root\\n" + kOurLine + "\nmode: one\n"},
    {"listAtTheEndWithoutNewline", "programs: \\\n  maze --root \\n", ListingChange::kAdded,
     "programs: \\\n  maze --root \\n" + kOurLine + "\n"},
    {"emptyList", "programs:\nmode: one\n", ListingChange::kAdded,
     "programs:" + kOurLine + "\nmode: one\n"},
    {"aCommentNamingItIsNoEntry", "! programs: tarnel-saver --root\nprograms: maze\n",
     ListingChange::kAdded, "! programs: tarnel-saver --root\nprograms: maze\\n" + kOurLine + "\n"},
    {"enteredByHandWithoutAName", "mode: one\nprograms:\ttarnel-saver --root \\n\n",
     ListingChange::kNamed, "mode: one\nprograms:\t\"Tarnel\"  tarnel-saver --root \\n\n"},
    {"disabledWithAVisualAndAPath", "programs: maze \\n\\\n- GL: /usr/local/bin/tarnel-saver -root\n",
     ListingChange::kNamed,
     "programs: maze \\n\\\n- GL: \"Tarnel\"  /usr/local/bin/tarnel-saver -root\n"},
    {"namedByTheUser", "programs: \"Reaction\" tarnel-saver --root --delay 20000 \\n\n",
     ListingChange::kAlreadyListed,
     "programs: \"Reaction\" tarnel-saver --root --delay 20000 \\n\n"},
    // Two backslashes at a line's end are one escaped backslash, no
    // continuation: the next line is a resource of its own.
    {"aLineEndingInAnEscapedBackslashGoesNoFurther",
     "textFile:\tC:\\\\\nselected:\t3\n", ListingChange::kAdded,
     "textFile:\tC:\\\\\nselected:\t4\n"
     "programs:\t\"Tarnel\"  /opt/tarnel/tarnel-saver --root \\n\n"},
    {"anotherProgramWithASimilarName", "programs: tarnel-saver-old --root \\n\n",
     ListingChange::kAdded, "programs: tarnel-saver-old --root \\n" + kOurLine + "\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Listing : public testing::TestWithParam<Case> {};

TEST_P(Listing, AddsTheEntryAndKeepsEverythingElse) {
  const Case& c = GetParam();
  const Result first = add(c.before);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.change, c.change);
  EXPECT_EQ(first.text, c.after);
  // Once more: nothing changes.
  const Result second = add(first.text);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.change, ListingChange::kAlreadyListed);
  EXPECT_EQ(second.text, first.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Listing, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Listing, RefusesWhatItCannotReadWithCertainty) {
  const std::string refused[] = {
      std::string("mode: one\n\0programs: maze\n", 26),
      "programs: maze \\n\nprograms: qix \\n\n",
      "programs: \"Tarnel tarnel-saver --root \\n\n",
      "programs: maze --root \\n\\",
      "selected: first\nprograms: maze \\n\n",
      "selected:\nprograms: maze \\n\n",
      "selected:\t-\t\nprograms: maze \\n\n",
      "selected: 1\nselected: 2\n",
  };
  for (const std::string& text : refused) {
    const Result r = add(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_FALSE(r.error.empty()) << text;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
  EXPECT_FALSE(add(kDialogList, kDialogList.size() + 10).ok) << "no room, yet it said yes";
}

TEST(Listing, CommandIsTheBareNameOnlyInTheDaemonsHackFolder) {
  char command[256];
  ASSERT_TRUE(listingCommand("/usr/libexec/xscreensaver/tarnel-saver", command, sizeof command));
  EXPECT_STREQ(command, "tarnel-saver");
  ASSERT_TRUE(listingCommand("/opt/t-1.0/bin/tarnel-saver", command, sizeof command));
  EXPECT_STREQ(command, "/opt/t-1.0/bin/tarnel-saver");
  ASSERT_TRUE(listingCommand("/usr/libexec/xscreensaver/tarnel-saver2", command, sizeof command));
  EXPECT_STREQ(command, "/usr/libexec/xscreensaver/tarnel-saver2");
  // The daemon hands the command to a shell: nothing it would read as more
  // than a name.
  for (const char* path : {"/home/a b/tarnel-saver", "/x/$(id)/tarnel-saver", "/x;y/tarnel-saver",
                           "/x/`id`/tarnel-saver", "/x/\"q\"/tarnel-saver", "/x/\\n/tarnel-saver",
                           "relative/tarnel-saver", "/x/a*b/tarnel-saver"}) {
    EXPECT_FALSE(listingCommand(path, command, sizeof command)) << path;
  }
  EXPECT_FALSE(listingCommand("/opt/tarnel/tarnel-saver", command, 8)) << "cut short";
}

}  // namespace
