// The command line Windows gives a screensaver (.scr): /s to run, /p HWND
// to draw a preview into that window, /c or /c:HWND or nothing for settings,
// /a for a password (Windows 9x only). The letter may be either case and
// follow '-' as well as '/'; a window handle follows a space or a colon.
#pragma once

#include <cstdint>

enum class ScrMode {
  kSaver,     // /s
  kPreview,   // /p HWND
  kSettings,  // /c, /c:HWND, none
  kPassword,  // /a
  kBad,
};

struct ScrArguments {
  ScrMode mode;
  uintptr_t window;  // the handle given, 0 for none
};

// `commandLine` holds the arguments only, as WinMain gets them.
ScrArguments parseScrArguments(const char* commandLine);
// The arguments of a whole command line (GetCommandLineA): what follows the
// program's name, quoted or not.
const char* skipProgramName(const char* commandLine);
