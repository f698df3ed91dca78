// The display backend over Xlib, for the screensaver: it draws into windows
// that other programs own, which SDL does not follow (their size, their
// destruction), and it wakes its event wait on SIGTERM and SIGINT.
//
// Frames go through a MIT-SHM image when the server offers it, otherwise
// through XPutImage. Only TrueColor visuals with 8-bit red, green and blue
// in the surface's own layout (bytes blue, green, red, fourth) are drawn.
//
// Signals: the handler only writes a byte into a pipe; the event wait polls
// that pipe beside the X connection and turns the byte into a close request,
// so the window is closed the ordinary way and the program ends with 0.
#include "platform/platform_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/win32.h"

namespace {

enum class OpenState { kNotTried, kOpen, kFailed };
OpenState openState = OpenState::kNotTried;

Display* display = nullptr;
Window root = 0;
int signalPipe[2] = {-1, -1};

Window requested = 0;  // x11UseWindow's window, for the next platformCreateWindow
Window target = 0;     // the window drawn into; 0 without one
bool foreign = false;  // another program's: never changed or destroyed here
bool gone = false;     // the window has been destroyed under us
bool closeSent = false;
int width = 0;
int height = 0;
Atom wmProtocols = 0;
Atom wmDeleteWindow = 0;
GC gc = nullptr;
GContext gcId = 0;  // the GC's server id, known until its release is done

XImage* image = nullptr;
bool imageShared = false;
XShmSegmentInfo shmInfo;
bool shmUsable = false;

bool trapping = false;  // inside a request whose failure is handled here
bool trapped = false;

extern "C" int onXError(Display* d, XErrorEvent* e) {
  if (trapping) {
    trapped = true;
    return 0;
  }
  // Requests still under way when a foreign window is destroyed fail; that
  // is the window going away, which the event loop already handles. A GC
  // asked for just after the window went was never made, so freeing it
  // fails too.
  if (target != 0 && e->resourceid == target &&
      (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    gone = true;
    return 0;
  }
  if (gone && gcId != 0 && e->resourceid == gcId && e->error_code == BadGC) {
    return 0;
  }
  char text[256];
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "tarnel-saver: X error: %s (request %d.%d)\n", text, e->request_code,
               e->minor_code);
  return 0;
}

extern "C" void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a close request.
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
  errno = saved;
}

bool openSignalPipe() {
  if (pipe(signalPipe) != 0) return false;
  for (int fd : signalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

void freeImage() {
  if (image == nullptr) return;
  if (imageShared) {
    XShmDetach(display, &shmInfo);
    XSync(display, False);
    shmdt(shmInfo.shmaddr);
  }
  XDestroyImage(image);  // frees the pixels of an unshared image
  image = nullptr;
  imageShared = false;
}

XImage* makeSharedImage(Visual* visual, int depth, int w, int h) {
  XImage* img = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                &shmInfo, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (img == nullptr) return nullptr;
  shmInfo.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height,
                         IPC_CREAT | 0600);
  if (shmInfo.shmid < 0) {
    XDestroyImage(img);
    return nullptr;
  }
  shmInfo.shmaddr = static_cast<char*>(shmat(shmInfo.shmid, nullptr, 0));
  img->data = shmInfo.shmaddr;
  shmInfo.readOnly = True;
  bool attached = false;
  if (shmInfo.shmaddr != reinterpret_cast<char*>(-1)) {
    trapping = true;
    trapped = false;
    XShmAttach(display, &shmInfo);
    XSync(display, False);
    trapping = false;
    attached = !trapped;
  }
  // Marked for removal at once: the segment goes when both sides detach,
  // however this process ends.
  shmctl(shmInfo.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (shmInfo.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shmInfo.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    shmUsable = false;  // a server elsewhere: plain images from now on
    return nullptr;
  }
  return img;
}

// An image the size of the window, made again when the size changes.
bool ensureImage() {
  if (image != nullptr && image->width == width && image->height == height) return true;
  freeImage();
  if (width <= 0 || height <= 0) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, target, &attributes) == 0) return false;
  if (shmUsable) {
    image = makeSharedImage(attributes.visual, attributes.depth, width, height);
    imageShared = image != nullptr;
  }
  if (image == nullptr) {
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    char* data = static_cast<char*>(std::malloc(bytes));
    if (data == nullptr) return false;
    image = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                         ZPixmap, 0, data, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
    if (image == nullptr) {
      std::free(data);
      return false;
    }
  }
  return true;
}

bool drawableVisual(const XWindowAttributes& a) {
  const Visual* v = a.visual;
  return (a.depth == 24 || a.depth == 32) && v->red_mask == 0xFF0000u &&
         v->green_mask == 0x00FF00u && v->blue_mask == 0x0000FFu;
}

int virtualKeyOf(KeySym key) {
  if (key >= XK_a && key <= XK_z) return 'A' + static_cast<int>(key - XK_a);
  if (key >= XK_A && key <= XK_Z) return 'A' + static_cast<int>(key - XK_A);
  if (key >= XK_0 && key <= XK_9) return '0' + static_cast<int>(key - XK_0);
  if (key == XK_Escape) return VK_ESCAPE;
  return 0;
}

void handleEvent(XEvent& e) {
  switch (e.type) {
    case ConfigureNotify:
      if (e.xconfigure.window == target &&
          (e.xconfigure.width != width || e.xconfigure.height != height)) {
        width = e.xconfigure.width;
        height = e.xconfigure.height;
        layerExposed();
      }
      break;
    case Expose:
      if (e.xexpose.window == target && e.xexpose.count == 0) layerExposed();
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == target) gone = true;
      break;
    case ClientMessage:
      if (e.xclient.window == target && e.xclient.message_type == wmProtocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == wmDeleteWindow) {
        layerCloseRequest();
      }
      break;
    case KeyPress:
    case KeyRelease: {
      if (e.xkey.window != target) break;
      // A release directly followed by a press of the same key is the
      // keyboard's auto-repeat: the key stays down.
      if (e.type == KeyRelease && XEventsQueued(display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.keycode == e.xkey.keycode &&
            next.xkey.time == e.xkey.time) {
          XNextEvent(display, &next);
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
  while (XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    handleEvent(e);
  }
  char bytes[16];
  bool signalled = false;
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) signalled = true;
  if (signalled) layerCloseRequest();
  if (gone && !closeSent && target != 0) {
    closeSent = true;
    layerCloseRequest();
  }
}

// Waits up to `milliseconds` (< 0: no limit) for X events or a signal.
void waitAndDispatch(int milliseconds) {
  if (XPending(display) == 0 && !(gone && !closeSent)) {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    poll(fds, 2, milliseconds);  // EINTR: a signal, whose byte is read below
  }
  dispatchPending();
}

}  // namespace

unsigned long x11RootWindow() { return root; }

void x11UseWindow(unsigned long window) { requested = window; }

bool platformOpen() {
  if (openState == OpenState::kNotTried) {
    openState = OpenState::kFailed;
    if (openSignalPipe()) {
      display = XOpenDisplay(nullptr);
      if (display != nullptr) {
        XSetErrorHandler(onXError);
        root = RootWindow(display, DefaultScreen(display));
        int major = 0;
        int minor = 0;
        Bool pixmaps = False;
        shmUsable = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        openState = OpenState::kOpen;
      }
    }
  }
  return openState == OpenState::kOpen;
}

bool platformScreenSize(int* w, int* h) {
  if (openState != OpenState::kOpen) return false;
  *w = DisplayWidth(display, DefaultScreen(display));
  *h = DisplayHeight(display, DefaultScreen(display));
  return true;
}

bool platformCreateWindow(const char* title, int x, int y, int w, int h, bool /*topmost*/) {
  if (openState != OpenState::kOpen || target != 0) return false;
  gone = false;
  closeSent = false;
  XWindowAttributes attributes;
  if (requested != 0) {
    trapping = true;
    trapped = false;
    const Status ok = XGetWindowAttributes(display, requested, &attributes);
    if (ok != 0) {
      // Size and destruction only: input stays with the window's owner.
      XSelectInput(display, requested, StructureNotifyMask | ExposureMask);
    }
    XSync(display, False);
    trapping = false;
    if (ok == 0 || trapped) {
      std::fprintf(stderr, "tarnel-saver: no window 0x%lx on this display\n", requested);
      return false;
    }
    target = requested;
    foreign = true;
  } else {
    XSetWindowAttributes set = {};
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask;
    target = XCreateWindow(display, root, x, y, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWEventMask, &set);
    XStoreName(display, target, title);
    XSetWMProtocols(display, target, &wmDeleteWindow, 1);
    foreign = false;
    if (XGetWindowAttributes(display, target, &attributes) == 0) {
      platformDestroyWindow();
      return false;
    }
  }
  if (!drawableVisual(attributes)) {
    std::fprintf(stderr, "tarnel-saver: window 0x%lx has a visual of depth %d, not 24-bit TrueColor\n",
                 target, attributes.depth);
    platformDestroyWindow();
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  gc = XCreateGC(display, target, 0, nullptr);
  gcId = XGContextFromGC(gc);
  return true;
}

void platformDestroyWindow() {
  if (target == 0) return;
  freeImage();
  if (gc != nullptr) XFreeGC(display, gc);
  gc = nullptr;
  if (foreign) {
    if (!gone) XSelectInput(display, target, NoEventMask);
  } else {
    XDestroyWindow(display, target);
  }
  XSync(display, False);
  target = 0;
  gcId = 0;
  width = 0;
  height = 0;
}

void platformShowWindow(bool visible) {
  if (target == 0 || foreign) return;
  if (visible) {
    XMapRaised(display, target);
  } else {
    XUnmapWindow(display, target);
  }
  XFlush(display);
}

// The pointer belongs to whoever owns the screen: the daemon hides it.
void platformShowCursor(bool /*visible*/) {}

void platformSetTitle(const char* title) {
  if (target != 0 && !foreign && !gone) XStoreName(display, target, title);
}

void platformClientSize(int* w, int* h) {
  *w = target != 0 ? width : 0;
  *h = target != 0 ? height : 0;
}

void platformPumpEvents(bool wait) {
  if (openState != OpenState::kOpen) return;
  if (wait) {
    waitAndDispatch(-1);
  } else {
    dispatchPending();
  }
}

void platformWaitEvents(int milliseconds) {
  if (openState != OpenState::kOpen) return;
  waitAndDispatch(milliseconds < 0 ? 0 : milliseconds);
}

bool platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight) {
  // A window that has gone is closing, not failing: its close request is
  // on its way.
  if (target == 0 || gone) return true;
  if (!ensureImage()) return false;
  const ScaleTarget out = {reinterpret_cast<uint32_t*>(image->data), image->bytes_per_line / 4,
                           image->width, image->height};
  const uint32_t setMask = image->depth == 32 ? 0xFF000000u : 0u;
  scaleNearest(src, srcPitch, srcWidth, srcHeight, out, destX, destY, destWidth, destHeight,
               0x00FFFFFFu, setMask);
  // Only the part drawn on goes to the screen.
  const int left = destX < 0 ? 0 : destX;
  const int top = destY < 0 ? 0 : destY;
  const int right = destX + destWidth > width ? width : destX + destWidth;
  const int bottom = destY + destHeight > height ? height : destY + destHeight;
  if (right <= left || bottom <= top) return true;
  const unsigned w = static_cast<unsigned>(right - left);
  const unsigned h = static_cast<unsigned>(bottom - top);
  if (imageShared) {
    XShmPutImage(display, target, gc, image, left, top, left, top, w, h, False);
  } else {
    XPutImage(display, target, gc, image, left, top, left, top, w, h);
  }
  // The server has read the image before the next frame writes it again.
  XSync(display, False);
  return true;
}

bool platformMessageBox(const char* /*title*/, const char* /*text*/) { return false; }

int64_t platformClockTicks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t platformClockFrequency() { return 1000000000; }
