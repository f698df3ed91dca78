// The display backend over Xlib, for the screensaver: it draws into windows
// that other programs own, which SDL does not follow (their size, their
// destruction), and it wakes its event wait on SIGTERM, SIGINT and SIGHUP.
// What the programs see of it is platform.h and platform_x11.h; this header
// is what its files tell each other. Each job keeps its state in its file:
//
//   window.cpp   the connection and the window's lifetime: opening the
//                display, taking or making the window, X errors, and what a
//                new size, an exposure or the window's going means for the
//                other jobs;
//   events.cpp   X events and signals, turned into the layer's keys, close
//                requests and exposures; the ending by a signal;
//   pixels.cpp   the window's pixel format and source rows converted to it;
//   images.cpp   shared-memory images and row pixmaps, and the two ways of
//                getting a frame to the server;
//   changes.cpp  the picture last shown, and which runs of a frame differ.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The widest window X allows: coordinates are 16-bit.
constexpr int kX11MaxWidth = 32768;
// Wider source pictures are not shown, and taller ones go as whole images:
// the surface is 256 x 256.
constexpr int kX11MaxSource = 4096;

// ---- window.cpp

// The connection and the window drawn into; changed by window.cpp alone.
struct X11Target {
  Display* display;  // nullptr until the display is open
  Window window;     // the window drawn into; 0 without one
  // The root of the window's screen: pixmaps are made there, not on a window
  // that may go at any moment.
  Window screenRoot;
  int width;
  int height;
  GC gc;
  bool gone;  // the window has been destroyed under us
};
extern const X11Target& x11;

// Runs requests whose failure is an answer, not a fault; false when any
// failed. The X error handler swallows their errors.
void x11TrapBegin();
bool x11TrapEnd();
template <typename Requests>
bool x11Trap(Requests requests) {
  x11TrapBegin();
  requests();
  return x11TrapEnd();
}

// What the event loop saw happen to the window.
void x11WindowResized(int width, int height);
void x11WindowExposed();
void x11WindowDestroyed();
// True once after the window went away under us (destroyed, or its requests
// failing for that reason): the event loop makes that a close request.
bool x11TakeWindowGone();
bool x11WindowGoneUntaken();
// A window manager's request to close our own window.
bool x11IsCloseMessage(const XClientMessageEvent& message);

// ---- events.cpp

// Catches the ending signals; false when it cannot.
bool x11CatchSignals();

// ---- pixels.cpp

enum class X11PixelWay { kBlank, kTrueColour, kColourCube };

struct X11PixelFormat {
  X11PixelWay way;  // kBlank: the window is kept black
  Visual* visual;
  int depth;
  int bitsPerPixel;  // 8, 16 or 32 outside kBlank
};
extern const X11PixelFormat& x11Pixels;

// Works out the pixels of the window just taken (and allocates a colour
// cube where it needs one); x11FreePixels gives the cube back.
void x11DescribePixels(const XWindowAttributes& attributes);
void x11FreePixels();
// A source row in the window's pixel values: the row itself where its words
// are already laid out as the window's.
const uint32_t* x11PixelRow(const uint32_t* srcRow, int srcWidth);
// Writes window columns [xa, xb) of a row from x11PixelRow, stretched over
// (destX, destWidth), into `out`, the start of a row of the window's pixels.
// The columns lie within the stretched row.
void x11WriteSpan(const uint32_t* row, int srcWidth, int destX, int destWidth, int xa, int xb,
                  char* out);

// ---- images.cpp

// Asks the server about MIT-SHM, once the display is open.
void x11QueryShm();
// A new window or a new size: the row pixmaps are tried again, and a blank
// window cleared again.
void x11ImagesRenewed();
// An exposure: a blank window is cleared again.
void x11ImagesExposed();
void x11FreeImages();

// ---- changes.cpp

// Where a frame goes: the source's size, the rectangle it is stretched over
// and the visible part of the window [x0, x1) x [y0, y1).
struct X11Place {
  int srcWidth, srcHeight, destX, destY, destWidth, destHeight, x0, x1, y0, y1;
};

// Whatever the window shows is unknown: the next frame goes whole.
void x11ForgetShown();
// The same, and, while the window's owner may still paint the exposed part
// (a toolkit's background, a moment later), the frames after it too.
void x11ForgetShownExposed();
// A new window: nothing shown, nothing owed.
void x11ResetShown();
// Starts a frame at `place`; true when it must go whole.
bool x11BeginFrame(const X11Place& place);
// The spans of window columns of source row `s` to send (row and width set,
// y and height left to the caller): all of [x0, x1) for a whole frame, else
// the runs of cells that changed since the row was last shown, close ones
// merged; their count, 0 for none. The row is then taken as shown.
int x11RowSpans(int s, const uint32_t* srcRow, XRectangle* spans);
// Ends the frame: what was sent is what the window shows.
void x11EndFrame();
