// Pixel tools for the saver's screen tests, reading windows back exactly as
// the X server holds them (no screenshot program's rounding in between):
//
//   x_pixels read WINDOW OUT.ppm
//       Writes the window's pixels as an 8-bit PPM: TrueColor channels
//       narrowed to their top 8 bits (or widened by repeating their bits),
//       colour-mapped pixels looked up in the window's colour map. Where
//       the window's depth has bits beyond its colour masks (alpha), every
//       pixel must have them all set: prints "opaque" or fails with 1.
//   x_pixels argb WIDTH HEIGHT
//       Makes a mapped 32-bit ARGB window, cleared to transparent black,
//       prints its id and keeps it until the process ends (the way a
//       compositing daemon's window would be).
//   x_pixels fullmap WIDTH HEIGHT
//       Makes a mapped 8-bit colour-mapped window whose private colour map
//       has every cell taken (black in cell 0, red in the rest, the window
//       red), prints its id and keeps it: nothing can be allocated there.
//   x_pixels cover X Y WIDTH HEIGHT
//       Gives the root window a checkerboard background (a wallpaper that is
//       never one flat colour over a cell), then maps a window over that
//       part of the screen and takes it away again, as a dialog that comes
//       and goes would: what was under it is exposed, and until its owner
//       draws it again shows the server's background there.
//   x_pixels still WINDOW MILLISECONDS
//       Reads the window twice, that long apart, and prints the share of
//       its pixels that held still in between, in percent.
//   x_pixels probe [WIDTHxHEIGHT...]
//       Draws known pictures through the saver's Xlib backend into windows
//       of those sizes (and into an ARGB window, where the screen has such
//       a visual) and checks every pixel of each: the source pixel chosen by
//       floor(x * sourceWidth / width), likewise for rows, in the window's
//       own pixel format. One picture is the 256 x 256 surface's shape,
//       another is taller than the backend repeats rows for, so that both
//       ways of getting a frame to the server are checked. Then a run of
//       frames that each change a few cells (the backend sends only those),
//       and one frame that changes nothing after part of the window was
//       covered and exposed: each must leave the whole picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_x11.h"

namespace {

Display* display = nullptr;

int bitCount(unsigned long m) {
  int n = 0;
  for (; m != 0; m &= m - 1) ++n;
  return n;
}
int lowestBit(unsigned long m) {
  int n = 0;
  if (m == 0) return 0;
  for (; (m & 1) == 0; m >>= 1) ++n;
  return n;
}

// A channel value of `bits` bits as an 8-bit one, and an 8-bit one as
// `bits` bits (top bits repeated, so that full scale stays full scale).
unsigned toByte(unsigned long v, int bits) {
  if (bits >= 8) return static_cast<unsigned>(v >> (bits - 8));
  unsigned long out = 0;
  int have = 0;
  while (have < 8) {
    out = out << bits | v;
    have += bits;
  }
  return static_cast<unsigned>(out >> (have - 8));
}
unsigned long fromByte(unsigned v, int bits) {
  if (bits <= 8) return v >> (8 - bits);
  unsigned long out = 0;
  int have = 0;
  while (have < bits) {
    out = out << 8 | v;
    have += 8;
  }
  return out >> (have - bits);
}

struct Readback {
  XImage* image;
  XWindowAttributes attributes;
};

bool readWindow(Window window, Readback* r) {
  if (XGetWindowAttributes(display, window, &r->attributes) == 0) return false;
  r->image = XGetImage(display, window, 0, 0, static_cast<unsigned>(r->attributes.width),
                       static_cast<unsigned>(r->attributes.height), AllPlanes, ZPixmap);
  return r->image != nullptr;
}

unsigned long depthBits(int depth) {
  return depth >= 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
}
unsigned long colourMasks(const Visual* v) { return v->red_mask | v->green_mask | v->blue_mask; }
bool isTrueColour(const Visual* v) { return v->c_class == TrueColor || v->c_class == DirectColor; }

int readCommand(const char* id, const char* out) {
  const Window window = std::strtoul(id, nullptr, 0);
  Readback r;
  if (window == 0 || !readWindow(window, &r)) {
    std::fprintf(stderr, "x_pixels: cannot read window %s\n", id);
    return 2;
  }
  const Visual* v = r.attributes.visual;
  const int w = r.attributes.width;
  const int h = r.attributes.height;
  const unsigned long extra = depthBits(r.attributes.depth) & ~colourMasks(v);
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  long transparent = 0;
  std::vector<XColor> map;
  if (!isTrueColour(v)) {
    map.resize(static_cast<size_t>(1) << r.attributes.depth);
    for (size_t i = 0; i < map.size(); ++i) map[i].pixel = i;
    XQueryColors(display, r.attributes.colormap, map.data(), static_cast<int>(map.size()));
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(r.image, x, y);
      unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      if (isTrueColour(v)) {
        const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
        for (int c = 0; c < 3; ++c) {
          o[c] = static_cast<unsigned char>(
              toByte((p & masks[c]) >> lowestBit(masks[c]), bitCount(masks[c])));
        }
        if (extra != 0 && (p & extra) != extra) ++transparent;
      } else {
        const XColor& c = map[p < map.size() ? p : 0];
        o[0] = static_cast<unsigned char>(c.red >> 8);
        o[1] = static_cast<unsigned char>(c.green >> 8);
        o[2] = static_cast<unsigned char>(c.blue >> 8);
      }
    }
  }
  FILE* f = std::fopen(out, "wb");
  if (f == nullptr) return 2;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  XDestroyImage(r.image);
  if (transparent != 0) {
    std::printf("%ld of %ld pixels not opaque\n", transparent, static_cast<long>(w) * h);
    return 1;
  }
  if (extra != 0) std::printf("opaque\n");
  return 0;
}

bool findArgbVisual(XVisualInfo* info) {
  return XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, info) != 0 &&
         info->visual->red_mask == 0xFF0000ul && info->visual->green_mask == 0xFF00ul &&
         info->visual->blue_mask == 0xFFul;
}

// A mapped ARGB window, transparent black; 0 when the screen has no such
// visual.
Window makeArgbWindow(int width, int height) {
  XVisualInfo info;
  if (!findArgbVisual(&info)) return 0;
  const Window root = RootWindow(display, DefaultScreen(display));
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(display, root, info.visual, AllocNone);
  set.background_pixel = 0;
  set.border_pixel = 0;
  set.event_mask = StructureNotifyMask;
  const Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, 32, InputOutput, info.visual,
                    CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
  XMapWindow(display, window);
  for (;;) {
    XEvent e;
    XWindowEvent(display, window, StructureNotifyMask, &e);
    if (e.type == MapNotify) break;
  }
  return window;
}

void waitMapped(Window window) {
  for (;;) {
    XEvent e;
    XWindowEvent(display, window, StructureNotifyMask, &e);
    if (e.type == MapNotify) break;
  }
}

// Prints the window's id, then keeps it until the process is ended.
int keepWindow(Window window) {
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
  }
}

int fullMapCommand(int width, int height) {
  XVisualInfo info;
  if (XMatchVisualInfo(display, DefaultScreen(display), 8, PseudoColor, &info) == 0) {
    std::fprintf(stderr, "x_pixels: no 8-bit PseudoColor visual on this screen\n");
    return 1;
  }
  const Window root = RootWindow(display, DefaultScreen(display));
  const Colormap map = XCreateColormap(display, root, info.visual, AllocAll);
  for (int i = 0; i < info.colormap_size; ++i) {
    XColor c = {};
    c.pixel = static_cast<unsigned long>(i);
    c.red = i == 0 ? 0 : 0xFFFF;
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(display, map, &c);
  }
  XSetWindowAttributes set = {};
  set.colormap = map;
  set.background_pixel = 1;
  set.border_pixel = 0;
  set.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 8, InputOutput,
                                      info.visual, CWColormap | CWBackPixel | CWBorderPixel |
                                      CWEventMask, &set);
  XMapWindow(display, window);
  waitMapped(window);
  return keepWindow(window);
}

int argbCommand(int width, int height) {
  const Window window = makeArgbWindow(width, height);
  if (window == 0) {
    std::fprintf(stderr, "x_pixels: no 32-bit ARGB visual on this screen\n");
    return 1;
  }
  return keepWindow(window);
}

// Maps a plain window over (x, y, w, h) and destroys it again; returns it
// mapped and gone, both done by the server.
void coverAndExpose(int x, int y, int w, int h) {
  const Window root = RootWindow(display, DefaultScreen(display));
  XSetWindowAttributes set = {};
  set.override_redirect = True;
  set.background_pixel = WhitePixel(display, DefaultScreen(display));
  set.event_mask = StructureNotifyMask;
  const Window cover =
      XCreateWindow(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                    CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &set);
  XMapRaised(display, cover);
  waitMapped(cover);
  XDestroyWindow(display, cover);
  XSync(display, False);
}

int coverCommand(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 2;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Pixmap checks = XCreatePixmap(display, root, 2, 2,
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  GC gc = XCreateGC(display, checks, 0, nullptr);
  for (int i = 0; i < 4; ++i) {
    XSetForeground(display, gc,
                   (i % 2) == (i / 2) ? WhitePixel(display, screen) : BlackPixel(display, screen));
    XDrawPoint(display, checks, gc, i % 2, i / 2);
  }
  XSetWindowBackgroundPixmap(display, root, checks);
  XFreeGC(display, gc);
  XFreePixmap(display, checks);
  coverAndExpose(x, y, w, h);
  return 0;
}

int stillCommand(const char* id, int milliseconds) {
  const Window window = std::strtoul(id, nullptr, 0);
  Readback first;
  Readback second;
  if (window == 0 || milliseconds < 0 || !readWindow(window, &first)) return 2;
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
  if (!readWindow(window, &second) || second.image->width != first.image->width ||
      second.image->height != first.image->height) {
    XDestroyImage(first.image);
    return 2;
  }
  const int w = first.image->width;
  const int h = first.image->height;
  long same = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (XGetPixel(first.image, x, y) == XGetPixel(second.image, x, y)) ++same;
    }
  }
  XDestroyImage(first.image);
  XDestroyImage(second.image);
  std::printf("%ld\n", same * 100 / (static_cast<long>(w) * h));
  return 0;
}

// ---- probe

struct Picture {
  int width;
  int height;
  std::vector<uint32_t> pixels;
};

// Every byte value in each channel, and a fourth byte that must never show.
Picture surfaceShaped() {
  Picture p = {256, 256, std::vector<uint32_t>(65536)};
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t c = 0; c < 256; ++c) {
      p.pixels[r * 256 + c] = 0x5Au << 24 | c << 16 | r << 8 | ((c * 7 + r * 13) & 0xFFu);
    }
  }
  return p;
}

Picture tall() {
  Picture p = {7, 4099, std::vector<uint32_t>(7 * 4099)};
  uint32_t state = 12345;
  for (uint32_t& word : p.pixels) {
    state = state * 1103515245u + 12345u;
    word = state;
  }
  return p;
}

// Compares the window with the picture stretched over it; prints what is
// wrong and returns false.
bool matches(Window window, const Picture& picture, const char* what) {
  Readback r;
  if (!readWindow(window, &r)) {
    std::printf("FAIL %s: cannot read the window back\n", what);
    return false;
  }
  const Visual* v = r.attributes.visual;
  const int w = r.attributes.width;
  const int h = r.attributes.height;
  const unsigned long extra = depthBits(r.attributes.depth) & ~colourMasks(v);
  const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
  std::vector<XColor> map;
  if (!isTrueColour(v)) {
    map.resize(static_cast<size_t>(1) << r.attributes.depth);
    for (size_t i = 0; i < map.size(); ++i) map[i].pixel = i;
    XQueryColors(display, r.attributes.colormap, map.data(), static_cast<int>(map.size()));
  }
  long wrong = 0;
  for (int y = 0; y < h; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * picture.height / h);
    for (int x = 0; x < w; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * picture.width / w);
      const uint32_t s = picture.pixels[static_cast<size_t>(sy) * picture.width + sx];
      const unsigned bytes[3] = {(s >> 16) & 0xFFu, (s >> 8) & 0xFFu, s & 0xFFu};
      const unsigned long p = XGetPixel(r.image, x, y);
      bool ok = true;
      if (isTrueColour(v)) {
        unsigned long want = extra;
        for (int c = 0; c < 3; ++c) {
          want |= fromByte(bytes[c], bitCount(masks[c])) << lowestBit(masks[c]);
        }
        ok = p == want;
      } else {
        // A colour cube: each channel within half of its coarsest step (of
        // four levels) of the source's.
        const XColor& c = map[p < map.size() ? p : 0];
        const int got[3] = {c.red >> 8, c.green >> 8, c.blue >> 8};
        for (int i = 0; i < 3; ++i) {
          const int d = got[i] - static_cast<int>(bytes[i]);
          if (d > 43 || d < -43) ok = false;
        }
      }
      if (!ok && ++wrong <= 3) {
        std::printf("  %s: pixel (%d, %d) is 0x%lx, source (%d, %d) is 0x%06x\n", what, x, y, p,
                    sx, sy, s & 0xFFFFFFu);
      }
    }
  }
  XDestroyImage(r.image);
  if (wrong != 0) {
    std::printf("FAIL %s: %ld of %ld pixels wrong\n", what, wrong, static_cast<long>(w) * h);
    return false;
  }
  return true;
}

// The surface-shaped picture with cells changed here and there: single
// cells, the corners, a run, runs with short gaps between them, a whole row
// and a whole column, and one cell whose fourth byte alone changed.
Picture changedCells(int round) {
  Picture p = surfaceShaped();
  const uint32_t mark = 0x00A0B0C0u ^ static_cast<uint32_t>(round) * 0x00102030u;
  auto set = [&](int x, int y) { p.pixels[static_cast<size_t>(y) * 256 + x] ^= mark; };
  const int shift = round * 37;
  set(0, 0);
  set(255, 255);
  set(255, 0);
  set((100 + shift) % 256, 50);
  for (int x = 3; x < 12; ++x) set(x, (128 + shift) % 256);
  for (int x = 40; x < 80; x += 2 + round) set(x, 200);
  for (int x = 0; x < 256; ++x) set(x, (77 + shift) % 256);
  for (int y = 0; y < 256; ++y) set((200 + shift) % 256, y);
  p.pixels[5 * 256 + 5] ^= 0x7F000000u;
  return p;
}

int exposures = 0;  // counted by layerExposed

// Covers part of the window and waits until the backend has taken the
// exposure; false when it never came.
bool exposePart(int width, int height) {
  platformPumpEvents(false);  // the exposures of the window's mapping, long done
  const int before = exposures;
  coverAndExpose(width / 3 + 1, height / 4 + 1, width / 3 + 3, height / 2 + 1);
  for (int i = 0; i < 100 && exposures == before; ++i) platformWaitEvents(50);
  return exposures != before;
}

bool presentAndCheck(Window window, const Picture& picture, int width, int height,
                     const char* what) {
  if (!platformPresent(picture.pixels.data(), picture.width, picture.width, picture.height, 0, 0,
                       width, height)) {
    std::printf("FAIL %s: not presented\n", what);
    return false;
  }
  if (!matches(window, picture, what)) return false;
  std::printf("ok   %s\n", what);
  return true;
}

// Frames that change only some cells, and (in the backend's own window) an
// exposure followed by a frame that changes none: the window must show each
// picture whole. An ARGB window on a screen of another depth gets no
// exposures: the server keeps its contents off screen.
bool drawChangesAndCheck(Window window, int width, int height, const char* kind, bool expose) {
  static const Picture base = surfaceShaped();
  static const Picture changed[3] = {changedCells(0), changedCells(1), changedCells(2)};
  bool ok = true;
  char what[160];
  std::snprintf(what, sizeof what, "%s %dx%d, the picture again", kind, width, height);
  ok = presentAndCheck(window, base, width, height, what) && ok;
  for (int round = 0; round < 3; ++round) {
    std::snprintf(what, sizeof what, "%s %dx%d, changed cells (round %d)", kind, width, height,
                  round);
    ok = presentAndCheck(window, changed[round], width, height, what) && ok;
  }
  std::snprintf(what, sizeof what, "%s %dx%d, back to the first picture", kind, width, height);
  ok = presentAndCheck(window, base, width, height, what) && ok;
  if (!expose) return ok;
  std::snprintf(what, sizeof what, "%s %dx%d, the same picture after an exposure", kind, width,
                height);
  if (!exposePart(width, height)) {
    std::printf("FAIL %s: the backend saw no exposure\n", what);
    return false;
  }
  return presentAndCheck(window, base, width, height, what) && ok;
}

// Draws each picture into the backend's window and checks it.
bool drawAndCheck(Window window, int width, int height, const char* kind, bool expose) {
  static const Picture pictures[2] = {surfaceShaped(), tall()};
  bool ok = true;
  for (const Picture& picture : pictures) {
    char what[128];
    std::snprintf(what, sizeof what, "%s %dx%d, a %dx%d picture", kind, width, height,
                  picture.width, picture.height);
    if (!platformPresent(picture.pixels.data(), picture.width, picture.width, picture.height, 0, 0,
                         width, height)) {
      std::printf("FAIL %s: not presented\n", what);
      ok = false;
      continue;
    }
    if (matches(window, picture, what)) {
      std::printf("ok   %s\n", what);
    } else {
      ok = false;
    }
  }
  return drawChangesAndCheck(window, width, height, kind, expose) && ok;
}

int probeCommand(int count, char** sizes) {
  x11SetProgramName("x_pixels");
  if (!platformOpen()) {
    std::fprintf(stderr, "x_pixels: the backend cannot open the display\n");
    return 2;
  }
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    int w = 0;
    int h = 0;
    if (std::sscanf(sizes[i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return 2;
    // The backend's own window, then a window of another program's.
    if (!platformCreateWindow("x_pixels", 0, 0, w, h, false)) {
      std::printf("FAIL %s: no window\n", sizes[i]);
      ok = false;
      continue;
    }
    platformShowWindow(true);
    // Its id: the only window of that name.
    Window own = 0;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    XSync(display, False);
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &n)) {
      for (unsigned k = 0; k < n; ++k) {
        char* name = nullptr;
        if (XFetchName(display, children[k], &name) && name != nullptr) {
          if (std::strcmp(name, "x_pixels") == 0) own = children[k];
          XFree(name);
        }
      }
      if (children != nullptr) XFree(children);
    }
    ok = (own != 0 && drawAndCheck(own, w, h, "own window", true)) && ok;
    platformDestroyWindow();
    const Window argb = makeArgbWindow(w, h);
    if (argb != 0) {
      XSync(display, False);
      x11UseWindow(argb);
      if (platformCreateWindow("x_pixels", 0, 0, w, h, false)) {
        ok = drawAndCheck(argb, w, h, "ARGB window", false) && ok;
        platformDestroyWindow();
      } else {
        std::printf("FAIL ARGB window %s: not taken\n", sizes[i]);
        ok = false;
      }
      x11UseWindow(0);
      XDestroyWindow(display, argb);
      XSync(display, False);
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

// The backend calls these while it pumps events; the probe pumps them only
// to hand it exposures.
void layerKeyEvent(int, bool, bool) {}
void layerCloseRequest() {}
void layerExposed() { ++exposures; }

int main(int argc, char** argv) {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_pixels: no display\n");
    return 2;
  }
  if (argc == 4 && std::strcmp(argv[1], "read") == 0) return readCommand(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "argb") == 0) {
    return argbCommand(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (argc == 4 && std::strcmp(argv[1], "fullmap") == 0) {
    return fullMapCommand(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (argc >= 2 && std::strcmp(argv[1], "probe") == 0) return probeCommand(argc - 2, argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "still") == 0) {
    return stillCommand(argv[2], std::atoi(argv[3]));
  }
  if (argc == 6 && std::strcmp(argv[1], "cover") == 0) {
    return coverCommand(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                        std::atoi(argv[5]));
  }
  std::fprintf(stderr,
               "usage: x_pixels read WINDOW OUT.ppm | argb|fullmap WIDTH HEIGHT | probe WxH... |\n"
               "       cover X Y WIDTH HEIGHT | still WINDOW MILLISECONDS\n");
  return 2;
}
