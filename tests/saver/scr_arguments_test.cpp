// The arguments Windows gives a screensaver, in every form it uses.
#include <gtest/gtest.h>

#include <cstdint>

#include "saver/scr_arguments.h"

namespace {

struct ScrCase {
  const char* commandLine;
  ScrMode mode;
  uintptr_t window;
};

const ScrCase kCases[] = {
    {"", ScrMode::kSettings, 0},
    {"   ", ScrMode::kSettings, 0},
    {"/s", ScrMode::kSaver, 0},
    {"/S", ScrMode::kSaver, 0},
    {"-s", ScrMode::kSaver, 0},
    {" /s ", ScrMode::kSaver, 0},
    {"/p 1234", ScrMode::kPreview, 1234},
    {"/P 1234", ScrMode::kPreview, 1234},
    {"-p  4294967295", ScrMode::kPreview, 4294967295u},
    {"/p:1234", ScrMode::kPreview, 1234},
    {"/c:1234", ScrMode::kSettings, 1234},
    {"/C 77", ScrMode::kSettings, 77},
    {"/c", ScrMode::kSettings, 0},
    {"/a 99", ScrMode::kPassword, 99},
    {"/p", ScrMode::kBad, 0},
    {"/p 0", ScrMode::kBad, 0},
    {"/p x", ScrMode::kBad, 0},
    {"/p 12x", ScrMode::kBad, 0},
    {"/p -5", ScrMode::kBad, 0},
    {"/p 4294967296", ScrMode::kBad, 0},
    {"/s 12", ScrMode::kBad, 0},
    {"/sx", ScrMode::kBad, 0},
    {"/x", ScrMode::kBad, 0},
    {"s", ScrMode::kBad, 0},
    {"/", ScrMode::kBad, 0},
    {"/c:", ScrMode::kSettings, 0},
};

TEST(ScrArguments, EveryForm) {
  for (const ScrCase& c : kCases) {
    const ScrArguments a = parseScrArguments(c.commandLine);
    EXPECT_EQ(a.mode, c.mode) << "'" << c.commandLine << "'";
    EXPECT_EQ(a.window, c.window) << "'" << c.commandLine << "'";
  }
}

TEST(ScrArguments, ProgramNameSkipped) {
  EXPECT_STREQ(skipProgramName("C:\\Windows\\tarnel.scr /s"), " /s");
  EXPECT_STREQ(skipProgramName("\"C:\\Program Files\\tarnel.scr\" /p 5"), " /p 5");
  EXPECT_STREQ(skipProgramName("  tarnel.scr"), "");
  EXPECT_STREQ(skipProgramName("\"unterminated"), "");
}

}  // namespace
