// X events and signals. The event wait polls the X connection and a pipe:
// the signal handler notes the signal and writes a byte into the pipe, and
// the loop turns the byte into a close request, so the window is closed and
// its resources freed the ordinary way. The program then ends by that same
// signal (x11EndBySignal), as XScreenSaver's daemon expects of the hacks it
// stops.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_x11.h"
#include "platform/win32.h"
#include "platform/x11/backend.h"

namespace {

int signalPipe[2] = {-1, -1};
// The first of the signals below to arrive; 0 until one has.
volatile sig_atomic_t endingSignal = 0;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int number) {
  const int saved = errno;
  // The handlers block each other: no second one runs in between.
  if (endingSignal == 0) endingSignal = number;
  const char byte = 1;
  // A full pipe already holds a close request.
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
  errno = saved;
}

int virtualKeyOf(KeySym key) {
  if (key >= XK_a && key <= XK_z) return 'A' + static_cast<int>(key - XK_a);
  if (key >= XK_A && key <= XK_Z) return 'A' + static_cast<int>(key - XK_A);
  if (key >= XK_0 && key <= XK_9) return '0' + static_cast<int>(key - XK_0);
  if (key == XK_Escape) return VK_ESCAPE;
  return 0;
}

void handleEvent(XEvent& e) {
  const Window window = x11.window;
  switch (e.type) {
    case ConfigureNotify:
      if (e.xconfigure.window == window &&
          (e.xconfigure.width != x11.width || e.xconfigure.height != x11.height)) {
        x11WindowResized(e.xconfigure.width, e.xconfigure.height);
        layerExposed();
      }
      break;
    case Expose:
      if (e.xexpose.window == window && e.xexpose.count == 0) {
        x11WindowExposed();
        layerExposed();
      }
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == window) x11WindowDestroyed();
      break;
    case ClientMessage:
      if (x11IsCloseMessage(e.xclient)) layerCloseRequest();
      break;
    case KeyPress:
    case KeyRelease: {
      if (e.xkey.window != window) break;
      // A release directly followed by a press of the same key is the
      // keyboard's auto-repeat: the key stays down.
      if (e.type == KeyRelease && XEventsQueued(x11.display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(x11.display, &next);
        if (next.type == KeyPress && next.xkey.keycode == e.xkey.keycode &&
            next.xkey.time == e.xkey.time) {
          XNextEvent(x11.display, &next);
          break;
        }
      }
      const int vk = virtualKeyOf(XLookupKeysym(&e.xkey, 0));
      if (vk != 0) layerKeyEvent(vk, e.type == KeyPress, (e.xkey.state & Mod1Mask) != 0);
      break;
    }
    default:
      break;
  }
}

// Handles what has arrived: X events, then signals, then a lost window.
void dispatchPending() {
  while (XPending(x11.display) > 0) {
    XEvent e;
    XNextEvent(x11.display, &e);
    handleEvent(e);
  }
  char bytes[16];
  bool signalled = false;
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) signalled = true;
  if (signalled) layerCloseRequest();
  if (x11TakeWindowGone()) layerCloseRequest();
}

// Waits up to `milliseconds` (< 0: no limit) for X events or a signal.
void waitAndDispatch(int milliseconds) {
  if (XPending(x11.display) == 0 && !x11WindowGoneUntaken()) {
    pollfd fds[2] = {{ConnectionNumber(x11.display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    poll(fds, 2, milliseconds);  // EINTR: a signal, whose byte is read below
  }
  dispatchPending();
}

}  // namespace

bool x11CatchSignals() {
  if (pipe(signalPipe) != 0) return false;
  for (int fd : signalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : kEndingSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (const int number : kEndingSignals) {
    if (sigaction(number, &action, nullptr) != 0) return false;
  }
  return true;
}

bool x11CloseRequested() { return endingSignal != 0; }

void x11EndBySignal() {
  const int number = endingSignal;
  if (number == 0) return;
  // What is buffered would be lost with the process.
  std::fflush(nullptr);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(number);
}

void platformPumpEvents(bool wait) {
  if (x11.display == nullptr) return;
  if (wait) {
    waitAndDispatch(-1);
  } else {
    dispatchPending();
  }
}

void platformWaitEvents(int milliseconds) {
  if (x11.display == nullptr) return;
  waitAndDispatch(milliseconds < 0 ? 0 : milliseconds);
}
