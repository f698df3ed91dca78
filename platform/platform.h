// The display backend under our Win32 layer: a short list of free functions,
// one implementation linked in at build time. The backend serves a single
// window, which is all the layer supports.
#pragma once

#include <cstdint>

// Connects to the display the first time; false when there is none. Later
// calls return the first answer. Only drivers that show windows on a real
// display are used, whatever the environment asks for.
bool platformOpen();
// For tests, before the first platformOpen: true connects to SDL's headless
// driver instead (windows that exist, with nothing shown anywhere).
void platformUseHeadlessDriver(bool headless);
// Size of the primary screen; false before a successful platformOpen.
bool platformScreenSize(int* width, int* height);

// A hidden, borderless window; topmost keeps it above ordinary windows.
// False, with no window left behind, when it cannot be made or when no way of
// showing pictures in it works.
bool platformCreateWindow(const char* title, int x, int y, int width, int height, bool topmost);
void platformDestroyWindow();
void platformShowWindow(bool visible);
void platformShowCursor(bool visible);
void platformSetTitle(const char* title);
// Size of the window's drawing area in pixels; 0 x 0 without a window.
void platformClientSize(int* width, int* height);

// Turns pending display events into calls of the layer's input functions
// below. With wait, first blocks until at least one event has arrived.
void platformPumpEvents(bool wait);
// Like platformPumpEvents(true), but gives up waiting after `milliseconds`.
void platformWaitEvents(int milliseconds);

// Shows the srcWidth x srcHeight picture (rows srcPitch pixels apart, bytes
// blue, green, red, unused) scaled without smoothing onto the window
// rectangle (destX, destY, destWidth, destHeight). False when the picture
// could not be shown, not even after choosing the way of showing it anew.
bool platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight);

// A modal warning box; returns after it is dismissed, or false at once when
// it cannot be shown.
bool platformMessageBox(const char* title, const char* text);

// A monotonic counter and its ticks per second.
int64_t platformClockTicks();
int64_t platformClockFrequency();

// Provided by the layer, called by the backend while it pumps events.
void layerKeyEvent(int virtualKey, bool down, bool altDown);
void layerCloseRequest();
void layerExposed();
