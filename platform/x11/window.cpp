// The connection and the window's lifetime. The window is either taken from
// another program (x11UseWindow: never changed or destroyed here, its input
// left to its owner) or made here, with a title and the window manager's
// close button. X errors of requests whose failure is an answer are trapped;
// those that say the window went away mark it gone; the rest are reported,
// under the program's name.
#include <X11/Xlib.h>
#include <signal.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_x11.h"
#include "platform/x11/backend.h"

namespace {

enum class OpenState { kNotTried, kOpen, kFailed };
OpenState openState = OpenState::kNotTried;

X11Target target = {};
Window root = 0;
const char* programName = nullptr;

Window requested = 0;  // x11UseWindow's window, for the next platformCreateWindow
bool foreign = false;  // another program's
bool goneTaken = false;
Atom wmProtocols = 0;
Atom wmDeleteWindow = 0;
GContext gcId = 0;  // the GC's server id, known until its release is done

bool trapping = false;  // inside requests whose failure is handled here
bool trapped = false;

// One line on stderr, under the program's name when it gave one.
void report(const char* format, ...) {
  if (programName != nullptr) std::fprintf(stderr, "%s: ", programName);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

extern "C" int onXError(Display* d, XErrorEvent* e) {
  // Whatever failed may have been part of a frame.
  x11ForgetShown();
  if (trapping) {
    trapped = true;
    return 0;
  }
  // Requests still under way when a foreign window is destroyed fail; that
  // is the window going away, which the event loop already handles. A GC
  // asked for just after the window went was never made, so freeing it
  // fails too.
  if (target.window != 0 && e->resourceid == target.window &&
      (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    target.gone = true;
    return 0;
  }
  if (target.gone && gcId != 0 && e->resourceid == gcId && e->error_code == BadGC) {
    return 0;
  }
  char text[256];
  XGetErrorText(d, e->error_code, text, sizeof text);
  report("X error: %s (request %d.%d)", text, e->request_code, e->minor_code);
  return 0;
}

}  // namespace

const X11Target& x11 = target;

void x11TrapBegin() {
  trapping = true;
  trapped = false;
}

bool x11TrapEnd() {
  XSync(target.display, False);
  trapping = false;
  return !trapped;
}

void x11WindowResized(int width, int height) {
  target.width = width;
  target.height = height;
  x11ImagesRenewed();
  x11ForgetShown();
}

void x11WindowExposed() {
  x11ImagesExposed();
  x11ForgetShownExposed();
}

void x11WindowDestroyed() { target.gone = true; }

bool x11WindowGoneUntaken() { return target.gone && !goneTaken && target.window != 0; }

bool x11TakeWindowGone() {
  if (!x11WindowGoneUntaken()) return false;
  goneTaken = true;
  return true;
}

bool x11IsCloseMessage(const XClientMessageEvent& message) {
  return message.window == target.window && message.message_type == wmProtocols &&
         static_cast<Atom>(message.data.l[0]) == wmDeleteWindow;
}

void x11SetProgramName(const char* name) { programName = name; }

unsigned long x11RootWindow() { return root; }

void x11UseWindow(unsigned long window) { requested = window; }

bool platformOpen() {
  if (openState == OpenState::kNotTried) {
    openState = OpenState::kFailed;
    // An X server that goes away while a request is being written would
    // otherwise kill the program with SIGPIPE; ignored, the write fails and
    // the lost connection is reported with exit status 1.
    signal(SIGPIPE, SIG_IGN);
    if (x11CatchSignals()) {
      target.display = XOpenDisplay(nullptr);
      if (target.display != nullptr) {
        XSetErrorHandler(onXError);
        root = RootWindow(target.display, DefaultScreen(target.display));
        x11QueryShm();
        wmProtocols = XInternAtom(target.display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom(target.display, "WM_DELETE_WINDOW", False);
        openState = OpenState::kOpen;
      }
    }
  }
  return openState == OpenState::kOpen;
}

bool platformScreenSize(int* w, int* h) {
  if (openState != OpenState::kOpen) return false;
  *w = DisplayWidth(target.display, DefaultScreen(target.display));
  *h = DisplayHeight(target.display, DefaultScreen(target.display));
  return true;
}

bool platformCreateWindow(const char* title, int x, int y, int w, int h, bool /*topmost*/) {
  if (openState != OpenState::kOpen || target.window != 0) return false;
  Display* const display = target.display;
  target.gone = false;
  goneTaken = false;
  XWindowAttributes attributes;
  if (requested != 0) {
    Status ok = 0;
    const bool fine = x11Trap([&] {
      ok = XGetWindowAttributes(display, requested, &attributes);
      // Size and destruction only: input stays with the window's owner.
      if (ok != 0) XSelectInput(display, requested, StructureNotifyMask | ExposureMask);
    });
    if (ok == 0 || !fine) {
      if (!x11CloseRequested()) report("no window 0x%lx on this display", requested);
      return false;
    }
    target.window = requested;
    foreign = true;
  } else {
    XSetWindowAttributes set = {};
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask;
    target.window = XCreateWindow(display, root, x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask, &set);
    XStoreName(display, target.window, title);
    XSetWMProtocols(display, target.window, &wmDeleteWindow, 1);
    foreign = false;
    if (XGetWindowAttributes(display, target.window, &attributes) == 0) {
      platformDestroyWindow();
      return false;
    }
  }
  x11DescribePixels(attributes);
  target.screenRoot = attributes.root;
  target.width = attributes.width;
  target.height = attributes.height;
  x11ImagesRenewed();
  x11ResetShown();
  target.gc = XCreateGC(display, target.window, 0, nullptr);
  gcId = XGContextFromGC(target.gc);
  return true;
}

void platformDestroyWindow() {
  if (target.window == 0) return;
  Display* const display = target.display;
  x11FreeImages();
  x11FreePixels();
  if (target.gc != nullptr) XFreeGC(display, target.gc);
  target.gc = nullptr;
  if (foreign) {
    if (!target.gone) XSelectInput(display, target.window, NoEventMask);
  } else {
    XDestroyWindow(display, target.window);
  }
  XSync(display, False);
  target.window = 0;
  gcId = 0;
  target.width = 0;
  target.height = 0;
}

void platformShowWindow(bool visible) {
  if (target.window == 0 || foreign) return;
  if (visible) {
    XMapRaised(target.display, target.window);
  } else {
    XUnmapWindow(target.display, target.window);
  }
  XFlush(target.display);
}

// The pointer belongs to whoever owns the screen: the daemon hides it.
void platformShowCursor(bool /*visible*/) {}

void platformSetTitle(const char* title) {
  if (target.window != 0 && !foreign && !target.gone) {
    XStoreName(target.display, target.window, title);
  }
}

void platformClientSize(int* w, int* h) {
  *w = target.window != 0 ? target.width : 0;
  *h = target.window != 0 ? target.height : 0;
}

bool platformMessageBox(const char* /*title*/, const char* /*text*/) { return false; }

int64_t platformClockTicks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t platformClockFrequency() { return 1000000000; }
