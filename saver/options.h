// The command line of tarnel-saver, the XScreenSaver hack. Options take one
// or two dashes, as the hacks' do, and a value either as the next argument
// or after '='.
#pragma once

#include <cstddef>

#include "saver/saver.h"

enum class SaverTarget {
  kDefault,   // $XSCREENSAVER_WINDOW when set, else a window of its own
  kRoot,      // $XSCREENSAVER_WINDOW when set, else the root window
  kWindowId,  // the window given
};

struct SaverOptions {
  SaverSettings settings;
  SaverTarget target;
  unsigned long windowId;
  bool help;
  bool version;
};

extern const char kSaverUsage[];

// False with a one-line reason in `error` when an argument is bad.
bool parseSaverOptions(int argc, const char* const* argv, SaverOptions* options, char* error,
                       size_t errorSize);
// An X window id: decimal, or hexadecimal after 0x; never 0; at most 32 bits.
bool parseWindowId(const char* text, unsigned long* id);
