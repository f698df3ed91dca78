// A window for tarnel-saver to draw into, as a screensaver daemon or a
// settings dialog would make one: prints its id ("0x..."), then keeps the
// window until the process is ended, which destroys it.
//   usage: host_window WIDTH HEIGHT
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_window WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || width <= 0 || height <= 0) {
    std::fprintf(stderr, "host_window: no display, or a bad size\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                            static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0,
                                            BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, "tarnel-saver host");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {  // until mapped, so that the caller can look at it at once
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
  }
}
