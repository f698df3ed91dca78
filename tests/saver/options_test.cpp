// tarnel-saver's command line: what each accepted form means, and that every
// bad form is refused with a one-line reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "saver/options.h"

namespace {

bool parse(std::vector<const char*> args, SaverOptions* options, std::string* error) {
  args.insert(args.begin(), "tarnel-saver");
  char text[256];
  const bool ok = parseSaverOptions(static_cast<int>(args.size()), args.data(), options, text,
                                    sizeof text);
  *error = text;
  return ok;
}

struct Good {
  std::vector<const char*> args;
  SaverTarget target;
  unsigned long windowId;
  uint32_t delay;
  uint32_t cycle;
  bool help;
  bool version;
  bool fps = false;
  bool addToList = false;
  const char* display = nullptr;
};

const Good kGood[] = {
    {{}, SaverTarget::kDefault, 0, 16666, 30, false, false},
    {{"--root"}, SaverTarget::kRoot, 0, 16666, 30, false, false},
    {{"-root"}, SaverTarget::kRoot, 0, 16666, 30, false, false},
    {{"--window-id", "0x400008"}, SaverTarget::kWindowId, 0x400008, 16666, 30, false, false},
    {{"-window-id", "4194312"}, SaverTarget::kWindowId, 4194312, 16666, 30, false, false},
    {{"--window-id=0XABCdef"}, SaverTarget::kWindowId, 0xABCDEF, 16666, 30, false, false},
    {{"--delay", "0", "--cycle", "0"}, SaverTarget::kDefault, 0, 0, 0, false, false},
    {{"--delay=10000000", "-cycle=86400"}, SaverTarget::kDefault, 0, 10000000, 86400, false, false},
    {{"--root", "--delay", "20000", "--cycle", "5"}, SaverTarget::kRoot, 0, 20000, 5, false, false},
    {{"--help"}, SaverTarget::kDefault, 0, 16666, 30, true, false},
    {{"-h"}, SaverTarget::kDefault, 0, 16666, 30, true, false},
    {{"--version"}, SaverTarget::kDefault, 0, 16666, 30, false, true},
    // The settings dialog's preview: the command from the settings file,
    // then the preview's window, which wins over --root in either order.
    {{"--root", "--window-id", "0x401F6B"}, SaverTarget::kWindowId, 0x401F6B, 16666, 30, false,
     false},
    {{"-window-id", "0x401F6B", "-root", "--delay", "10000"}, SaverTarget::kWindowId, 0x401F6B,
     10000, 30, false, false},
    {{"--window-id", "5", "--window-id", "6"}, SaverTarget::kWindowId, 6, 16666, 30, false, false},
    // What old ~/.xscreensaver lines and the dialog pass every hack.
    {{"-root", "-delay", "20000", "-fps"}, SaverTarget::kRoot, 0, 20000, 30, false, false, true},
    {{"--fps", "--no-fps"}, SaverTarget::kDefault, 0, 16666, 30, false, false, false},
    {{"-root", "-install", "-noinstall", "-mono", "-pair", "-visual", "default"},
     SaverTarget::kRoot, 0, 16666, 30, false, false},
    {{"--visual=0x21", "--root", "--window"}, SaverTarget::kDefault, 0, 16666, 30, false, false},
    {{"-display", ":7", "-root"}, SaverTarget::kRoot, 0, 16666, 30, false, false, false, false,
     ":7"},
    {{"--add-to-xscreensaver"}, SaverTarget::kDefault, 0, 16666, 30, false, false, false, true},
    {{"-add-to-xscreensaver"}, SaverTarget::kDefault, 0, 16666, 30, false, false, false, true},
};

TEST(SaverOptions, AcceptedForms) {
  for (const Good& g : kGood) {
    SaverOptions o;
    std::string error;
    std::string line;
    for (const char* a : g.args) line += std::string(a) + " ";
    ASSERT_TRUE(parse(g.args, &o, &error)) << line << ": " << error;
    EXPECT_EQ(o.target, g.target) << line;
    EXPECT_EQ(o.windowId, g.windowId) << line;
    EXPECT_EQ(o.settings.delayMicroseconds, g.delay) << line;
    EXPECT_EQ(o.settings.cycleSeconds, g.cycle) << line;
    EXPECT_EQ(o.help, g.help) << line;
    EXPECT_EQ(o.version, g.version) << line;
    EXPECT_EQ(o.fps, g.fps) << line;
    EXPECT_EQ(o.addToList, g.addToList) << line;
    EXPECT_STREQ(o.display, g.display) << line;
  }
}

const std::vector<const char*> kBad[] = {
    {"root"},
    {"-"},
    {"--fps=1"},
    {"--display"},
    {"--display="},
    {"--visual"},
    {"--windo"},
    {"--window-id", "0x10", "--window-id", "x"},
    {"--add-to-xscreensaver", "--root"},
    {"--delay", "100", "--add-to-xscreensaver"},
    {"--add-to-xscreensaver=yes"},
    {"--delay"},
    {"--delay", "-5"},
    {"--delay", "+5"},
    {"--delay", "10000001"},
    {"--delay", "99999999999999999999999"},
    {"--delay", "1.5"},
    {"--delay="},
    {"--cycle", "86401"},
    {"--cycle", "x"},
    {"--window-id"},
    {"--window-id", "0"},
    {"--window-id", "0x"},
    {"--window-id", "0x100000000"},
    {"--window-id", "12ab"},
    {"--window-id", " 12"},
    {"--root=1"},
    {"--version=2"},
    {"--an-option-name-far-longer-than-any-known=1"},
};

TEST(SaverOptions, RefusedFormsSayWhyOnOneLine) {
  for (const std::vector<const char*>& args : kBad) {
    SaverOptions o;
    std::string error;
    std::string line;
    for (const char* a : args) line += std::string(a) + " ";
    EXPECT_FALSE(parse(args, &o, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
    EXPECT_EQ(error.find('\n'), std::string::npos) << line;
  }
}

TEST(SaverOptions, UsageNamesEveryOption) {
  for (const char* name : {"--root", "--window-id", "--delay", "--cycle", "--fps", "--display",
                           "--add-to-xscreensaver", "--help", "--version"}) {
    EXPECT_NE(std::strstr(kSaverUsage, name), nullptr) << name;
  }
}

// The exit codes as tarnel-saver(6) gives them, --add-to-xscreensaver's
// included: "N what" entries of the usage's last sentence, split at ';'.
TEST(SaverOptions, UsageGivesEveryExitCodeOfTheManPage) {
  const char* codes = std::strstr(kSaverUsage, "Exit codes: ");
  ASSERT_NE(codes, nullptr);
  std::string text(codes + std::strlen("Exit codes: "));
  for (char& c : text) c = c == '\n' ? ' ' : c;
  std::vector<std::string> entries;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    entries.push_back(text.substr(start + (text[start] == ' ' ? 1 : 0), end - start));
    start = end + 1;
  }
  ASSERT_EQ(entries.size(), 3u) << text;
  const struct {
    char code;
    std::vector<const char*> says;
  } kCodes[] = {
      {'0', {"window was destroyed", "--add-to-xscreensaver listed"}},
      {'1', {"no display", "no such window", "X server went away", "--add-to-xscreensaver left"}},
      {'2', {"bad command line"}},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i][0], kCodes[i].code) << entries[i];
    for (const char* what : kCodes[i].says) {
      EXPECT_NE(entries[i].find(what), std::string::npos) << "exit code " << kCodes[i].code
                                                           << " does not say \"" << what << "\"";
    }
  }
}

}  // namespace
