// What the Xlib backend (platform/x11/) offers beyond platform.h: drawing
// into a window that another program made (a screensaver daemon's, a
// settings dialog's preview, the root window), which then stays that
// program's, and ending the program by the signal that stopped it.
#pragma once

#include <cstdint>

// The name the backend's own lines on stderr begin with (a window that is
// not there, an X error), given by the program before platformOpen; without
// one they have no prefix.
void x11SetProgramName(const char* name);

// The root window of the default screen; 0 before a successful platformOpen.
unsigned long x11RootWindow();
// The next platformCreateWindow draws into `window` instead of making a
// window of its own; it fails when that window does not exist.
void x11UseWindow(unsigned long window);
// True once SIGTERM, SIGINT or SIGHUP has asked the program to end, also
// before the event loop has taken the request: a daemon that ends a hack just
// after starting it may take its window away before the hack has looked at
// it, and that is an ending, not a missing window.
bool x11CloseRequested();
// When one of those signals asked the program to end, ends it now by that
// same signal, with the signal's default action, so that whoever sent it
// sees the death it asked for (XScreenSaver's daemon logs a hack that exits
// instead as ended abnormally). Returns only when none did. Called once the
// window is closed.
void x11EndBySignal();
