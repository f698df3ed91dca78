// The command line of tarnel-saver, the XScreenSaver hack. Options take one
// or two dashes, as the hacks' do, and a value either as the next argument
// or after '='. Whatever XScreenSaver's daemon, its settings dialog or an
// old ~/.xscreensaver line hands every hack is accepted, even where it means
// nothing here.
#pragma once

#include <cstddef>

#include "saver/saver.h"

enum class SaverTarget {
  kDefault,   // $XSCREENSAVER_WINDOW when set, else a window of its own
  kRoot,      // $XSCREENSAVER_WINDOW when set, else the root window
  kWindowId,  // the window given, whatever else was asked for
};

struct SaverOptions {
  SaverSettings settings;
  SaverTarget target;
  unsigned long windowId;
  const char* display;  // the X display asked for (an argument), or nullptr
  bool fps;             // asked to show the frame rate
  bool help;
  bool version;
  bool addToList;       // add the entry to ~/.xscreensaver and stop
};

extern const char kSaverUsage[];

// False with a one-line reason in `error` when an argument is bad.
bool parseSaverOptions(int argc, const char* const* argv, SaverOptions* options, char* error,
                       size_t errorSize);
// An X window id: decimal, or hexadecimal after 0x; never 0; at most 32 bits.
bool parseWindowId(const char* text, unsigned long* id);
