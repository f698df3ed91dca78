// The display backend over Xlib, for the screensaver: it draws into windows
// that other programs own, which SDL does not follow (their size, their
// destruction), and it wakes its event wait on SIGTERM, SIGINT and SIGHUP.
//
// Pixels: worked out from the window's visual when the window is taken.
// TrueColor (and DirectColor) visuals of any depth get each channel's byte
// cut down to its mask, or widened by repeating its top bits (30-bit
// screens), with the bits outside the masks set, so that a 32-bit ARGB
// window is opaque. Other 8-bit visuals get a colour cube from the
// window's colour map (or a coarser one where the map is short of room).
// Where that cannot be had, or the pixel size is one we do not write, the
// window is kept black: a screensaver that ends on such a screen would only
// get the daemon's "crashed" box shown instead.
//
// Presenting: the enlargement is ours on both paths, the same rule as the
// toy's (target column x shows source column floor(x * srcWidth / W)):
//   - rows: each source row, stretched across the window, goes into a
//     one-pixel-high pixmap (through shared memory where the server can
//     attach pixmaps to it, else sent with the image requests); the server
//     then fills each source row's band of window rows with that pixmap as
//     the tile. Only what changed goes: the last picture shown is kept, and
//     of each row just the runs of cells that differ from it are stretched
//     and filled, since the server's time is the pixels it writes. Whenever
//     the window may hold something else (the first frame, an exposure, a
//     new size or new pixmaps, the blank or image path, an X error) the
//     whole picture goes again;
//   - image: the whole window's image is filled here (each source row
//     expanded once, then copied to its repeated rows) and sent with
//     XShmPutImage or XPutImage. Used when the row pixmaps cannot be made.
//
// Signals: the handler notes the signal and writes a byte into a pipe; the
// event wait polls that pipe beside the X connection and turns the byte into
// a close request, so the window is closed and its resources freed the
// ordinary way. The program then ends by that same signal (x11EndBySignal),
// as XScreenSaver's daemon expects of the hacks it stops.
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
#include <cstring>

#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/win32.h"

namespace {

enum class OpenState { kNotTried, kOpen, kFailed };
OpenState openState = OpenState::kNotTried;

Display* display = nullptr;
Window root = 0;
int signalPipe[2] = {-1, -1};
// The first of the signals below to arrive; 0 until one has.
volatile sig_atomic_t endingSignal = 0;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

Window requested = 0;  // x11UseWindow's window, for the next platformCreateWindow
Window target = 0;     // the window drawn into; 0 without one
// The root of the target's screen: pixmaps are made there, not on a window
// that may go at any moment.
Window targetRoot = 0;
bool foreign = false;  // another program's: never changed or destroyed here
bool gone = false;     // the window has been destroyed under us
bool closeSent = false;
int width = 0;
int height = 0;
Atom wmProtocols = 0;
Atom wmDeleteWindow = 0;
GC gc = nullptr;
GContext gcId = 0;  // the GC's server id, known until its release is done

bool shmUsable = false;         // MIT-SHM images
bool shmPixmapsUsable = false;  // and pixmaps in shared memory

bool trapping = false;  // inside a request whose failure is handled here
bool trapped = false;

// ---- pixels

enum class PixelWay { kBlank, kTrueColour, kColourCube };

// The widest window X allows: coordinates are 16-bit.
constexpr int kMaxWidth = 32768;
// Wider source pictures are not shown, and taller ones go as whole images:
// the surface is 256 x 256.
constexpr int kMaxSource = 4096;
// Colour cubes tried on colour-mapped screens, finest first: other programs
// may already hold part of the map.
constexpr int kCubeSizes[] = {6, 5, 4};
constexpr int kMaxCubeLevels = 6;

struct PixelFormat {
  PixelWay way;
  Visual* visual;
  int depth;
  int bitsPerPixel;  // 8, 16 or 32 outside kBlank
  bool direct;       // 32-bit words laid out as the surface's, in our byte order
  uint32_t fill;     // bits outside the colour masks: set, so alpha is opaque
  // A channel's byte to its bits in a pixel, in the image's byte order; for
  // the cube, to its share of the cube's index.
  uint32_t red[256];
  uint32_t green[256];
  uint32_t blue[256];
};
PixelFormat format;

unsigned long cube[kMaxCubeLevels * kMaxCubeLevels * kMaxCubeLevels];
int cubeAllocated = 0;
Colormap cubeColormap = 0;

bool blankShown = false;  // kBlank: the window has been cleared since its last exposure

uint32_t convertedRow[kMaxSource];  // one source row in the window's pixel values
alignas(64) uint32_t wideRow[kMaxWidth];  // one row stretched, before narrowing

// ---- what the window shows

// The picture last sent whole or in changed runs, valid while `shownValid`
// holds, for pictures of up to kShownCells pixels (the surface's size);
// larger ones always go whole.
constexpr int kShownCells = 256 * 256;
uint32_t shown[kShownCells];
bool shownValid = false;
struct ShownPlace {
  int srcWidth, srcHeight, destX, destY, destWidth, destHeight, x0, x1, y0, y1;
};
ShownPlace shownPlace = {};
// After an exposure the window's owner may still paint it (a toolkit's
// background, a moment later): the next frames go whole too.
constexpr int kWholeFramesAfterExposure = 15;
int wholeFramesOwed = 0;
// Gaps between changed runs narrower than this many window pixels are
// filled along with them: the server copies each row of each rectangle with
// a call of its own, which costs it about as much as some tens of pixels.
constexpr int kMergeGap = 64;
XRectangle spans[kMaxSource];

void forgetShown() { shownValid = false; }

// ---- the two ways of showing a frame

// The whole window's image.
XImage* image = nullptr;
bool imageShared = false;
XShmSegmentInfo imageShm;

// One window-wide pixmap per source row, and the image they are filled from.
XImage* rowsImage = nullptr;
bool rowsShared = false;         // rowsImage in shared memory
bool rowsPixmapsShared = false;  // the pixmaps in that same memory
XShmSegmentInfo rowsShm;
Pixmap rowPixmaps[kMaxSource];
int rowCount = 0;
bool rowsFailed = false;  // for the current size: use the image

extern "C" int onXError(Display* d, XErrorEvent* e) {
  // Whatever failed may have been part of a frame.
  forgetShown();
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

extern "C" void onSignal(int number) {
  const int saved = errno;
  // The handlers block each other: no second one runs in between.
  if (endingSignal == 0) endingSignal = number;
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
  for (const int number : kEndingSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (const int number : kEndingSignals) {
    if (sigaction(number, &action, nullptr) != 0) return false;
  }
  return true;
}

// Runs requests whose failure is an answer, not a fault; false when any failed.
template <typename Requests>
bool trapErrors(Requests requests) {
  trapping = true;
  trapped = false;
  requests();
  XSync(display, False);
  trapping = false;
  return !trapped;
}

// ---- pixel formats

int bitCount(unsigned long mask) {
  int n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

int lowestBit(unsigned long mask) {
  int n = 0;
  if (mask == 0) return 0;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// The byte v as a channel of `bits` bits: its top bits, or, for wider
// channels, the byte followed by its own top bits again, so that 255 stays
// the brightest value.
uint32_t widenChannel(uint32_t v, int bits) {
  if (bits <= 8) return v >> (8 - bits);
  uint32_t out = 0;
  int have = 0;
  while (have < bits) {
    out = out << 8 | v;
    have += 8;
  }
  return out >> (have - bits);
}

uint32_t swapBytes(uint32_t v, int bitsPerPixel) {
  if (bitsPerPixel == 16) return ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu);
  return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

bool hostIsLsbFirst() {
  const uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

int bitsPerPixelOfDepth(int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; formats != nullptr && i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits;
}

void freeCube() {
  if (cubeAllocated > 0 && !gone) {
    XFreeColors(display, cubeColormap, cube, cubeAllocated, 0);
  }
  cubeAllocated = 0;
}

// A colour cube of `levels` steps a channel from the window's colour map;
// false, with nothing kept, when the map has no room for it.
bool allocateCube(Colormap colormap, int levels) {
  cubeColormap = colormap;
  for (int r = 0; r < levels; ++r) {
    for (int g = 0; g < levels; ++g) {
      for (int b = 0; b < levels; ++b) {
        XColor colour = {};
        colour.red = static_cast<unsigned short>(r * 65535 / (levels - 1));
        colour.green = static_cast<unsigned short>(g * 65535 / (levels - 1));
        colour.blue = static_cast<unsigned short>(b * 65535 / (levels - 1));
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, colormap, &colour) == 0) {
          freeCube();
          return false;
        }
        cube[cubeAllocated++] = colour.pixel;
      }
    }
  }
  return true;
}

void describePixels(const XWindowAttributes& a) {
  format.way = PixelWay::kBlank;
  format.visual = a.visual;
  format.depth = a.depth;
  format.bitsPerPixel = bitsPerPixelOfDepth(a.depth);
  format.direct = false;
  format.fill = 0;
  const int bpp = format.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 32) return;
  const Visual* v = a.visual;
  const int visualClass = v->c_class;
  if (visualClass == TrueColor || visualClass == DirectColor) {
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    uint32_t* tables[3] = {format.red, format.green, format.blue};
    unsigned long all = 0;
    for (int c = 0; c < 3; ++c) {
      const int bits = bitCount(masks[c]);
      const int shift = lowestBit(masks[c]);
      if (bits == 0 || bits > 16 || shift + bits > bpp) return;
      for (uint32_t byte = 0; byte < 256; ++byte) {
        tables[c][byte] = widenChannel(byte, bits) << shift;
      }
      all |= masks[c];
    }
    const uint32_t pixelBits = bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1u;
    const uint32_t depthBits = a.depth >= 32 ? 0xFFFFFFFFu : (1u << a.depth) - 1u;
    format.fill = depthBits & pixelBits & ~static_cast<uint32_t>(all);
    const bool sameOrder = (ImageByteOrder(display) == LSBFirst) == hostIsLsbFirst();
    format.direct = bpp == 32 && sameOrder && v->red_mask == 0xFF0000u &&
                    v->green_mask == 0x00FF00u && v->blue_mask == 0x0000FFu;
    if (!sameOrder && bpp > 8) {
      for (int c = 0; c < 3; ++c) {
        for (int byte = 0; byte < 256; ++byte) {
          tables[c][byte] = swapBytes(tables[c][byte], bpp);
        }
      }
      format.fill = swapBytes(format.fill, bpp);
    }
    format.way = PixelWay::kTrueColour;
    return;
  }
  if (bpp != 8) return;
  const Colormap colormap =
      a.colormap != None ? a.colormap : DefaultColormap(display, DefaultScreen(display));
  for (const int levels : kCubeSizes) {
    if (!allocateCube(colormap, levels)) continue;
    const uint32_t n = static_cast<uint32_t>(levels);
    for (uint32_t byte = 0; byte < 256; ++byte) {
      const uint32_t level = (byte * (n - 1) + 127) / 255;  // the nearest step
      format.red[byte] = level * n * n;
      format.green[byte] = level * n;
      format.blue[byte] = level;
    }
    format.way = PixelWay::kColourCube;
    return;
  }
}

// One source row in the window's pixel values.
void convertRow(const uint32_t* src, int count) {
  if (format.way == PixelWay::kColourCube) {
    for (int i = 0; i < count; ++i) {
      const uint32_t p = src[i];
      convertedRow[i] = static_cast<uint32_t>(
          cube[format.red[(p >> 16) & 0xFFu] + format.green[(p >> 8) & 0xFFu] +
               format.blue[p & 0xFFu]]);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t p = src[i];
    convertedRow[i] = format.red[(p >> 16) & 0xFFu] | format.green[(p >> 8) & 0xFFu] |
                      format.blue[p & 0xFFu] | format.fill;
  }
}

// A source row in the window's pixel values: the row itself where its
// words are already laid out as the window's.
const uint32_t* pixelRow(const uint32_t* srcRow, int srcWidth) {
  if (format.direct) return srcRow;
  convertRow(srcRow, srcWidth);
  return convertedRow;
}

// Writes window columns [xa, xb) of a row from pixelRow, stretched over
// (destX, destWidth), into `out`, the start of a row of the window's pixels.
// The columns lie within the stretched row.
void writeSpan(const uint32_t* row, int srcWidth, int destX, int destWidth, int xa, int xb,
               char* out) {
  const int from = static_cast<int>(static_cast<int64_t>(xa) - destX);
  const int to = static_cast<int>(static_cast<int64_t>(xb) - destX);
  const uint32_t keep = format.direct ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t set = format.direct ? format.fill : 0u;
  if (format.bitsPerPixel == 32) {
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    stretchRow(row, srcWidth, destWidth, from, to, words + xa, keep, set);
    return;
  }
  stretchRow(row, srcWidth, destWidth, from, to, wideRow + xa, keep, set);
  if (format.bitsPerPixel == 16) {
    uint16_t* o = reinterpret_cast<uint16_t*>(out);
    for (int x = xa; x < xb; ++x) o[x] = static_cast<uint16_t>(wideRow[x]);
  } else {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    for (int x = xa; x < xb; ++x) o[x] = static_cast<unsigned char>(wideRow[x]);
  }
}

// ---- images and shared memory

// Attaches a new segment of `bytes` to the server; false, with nothing
// kept, when either side cannot. Server-side pixmaps need it writable.
bool attachSegment(XShmSegmentInfo* info, size_t bytes, bool readOnly) {
  info->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info->shmid < 0) return false;
  info->shmaddr = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = readOnly ? True : False;
  bool attached = false;
  if (info->shmaddr != reinterpret_cast<char*>(-1)) {
    attached = trapErrors([&] { XShmAttach(display, info); });
  }
  // Marked for removal at once: the segment goes when both sides detach,
  // however this process ends.
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
    info->shmaddr = nullptr;
    shmUsable = false;  // a server elsewhere: plain images from now on
    shmPixmapsUsable = false;
    return false;
  }
  return true;
}

void detachSegment(XShmSegmentInfo* info) {
  XShmDetach(display, info);
  XSync(display, False);
  shmdt(info->shmaddr);
  info->shmaddr = nullptr;
}

// An image of the window's format, in shared memory when `shared` is asked
// for and can be had; nullptr when there is no memory for it.
XImage* makeImage(int w, int h, XShmSegmentInfo* info, bool* shared, bool readOnly) {
  *shared = false;
  if (shmUsable) {
    XImage* img = XShmCreateImage(display, format.visual, static_cast<unsigned>(format.depth),
                                  ZPixmap, nullptr, info, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h));
    if (img != nullptr) {
      if (attachSegment(info, static_cast<size_t>(img->bytes_per_line) * img->height, readOnly)) {
        img->data = info->shmaddr;
        *shared = true;
        return img;
      }
      XDestroyImage(img);
    }
  }
  XImage* img = XCreateImage(display, format.visual, static_cast<unsigned>(format.depth), ZPixmap,
                             0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (img == nullptr) return nullptr;
  img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * h));
  if (img->data == nullptr) {
    XDestroyImage(img);
    return nullptr;
  }
  return img;
}

void freeImageOf(XImage** img, bool* shared, XShmSegmentInfo* info) {
  if (*img == nullptr) return;
  if (*shared) {
    detachSegment(info);
    (*img)->data = nullptr;
  }
  XDestroyImage(*img);  // frees the pixels of an unshared image
  *img = nullptr;
  *shared = false;
}

void freeImage() { freeImageOf(&image, &imageShared, &imageShm); }

void freeRows() {
  forgetShown();
  for (int s = 0; s < rowCount; ++s) {
    if (rowPixmaps[s] != 0) XFreePixmap(display, rowPixmaps[s]);
    rowPixmaps[s] = 0;
  }
  rowCount = 0;
  rowsPixmapsShared = false;
  freeImageOf(&rowsImage, &rowsShared, &rowsShm);
}

// An image the size of the window, made again when the size changes.
bool ensureImage() {
  if (image != nullptr && image->width == width && image->height == height) return true;
  freeImage();
  if (width <= 0 || height <= 0) return false;
  image = makeImage(width, height, &imageShm, &imageShared, true);
  return image != nullptr;
}

// The row pixmaps for `rows` source rows at the window's width.
bool ensureRows(int rows) {
  if (rowsImage != nullptr && rowsImage->width == width && rowCount == rows) return true;
  freeRows();
  if (rowsFailed || rows > kMaxSource || width <= 0) return false;
  rowsImage = makeImage(width, rows, &rowsShm, &rowsShared, false);
  if (rowsImage == nullptr) return false;
  const int bytesPerLine = rowsImage->bytes_per_line;
  rowsPixmapsShared = rowsShared && shmPixmapsUsable;
  const bool made = trapErrors([&] {
    for (int s = 0; s < rows; ++s) {
      if (rowsPixmapsShared) {
        rowPixmaps[s] = XShmCreatePixmap(display, targetRoot, rowsImage->data + s * bytesPerLine,
                                         &rowsShm, static_cast<unsigned>(width), 1,
                                         static_cast<unsigned>(format.depth));
      } else {
        rowPixmaps[s] = XCreatePixmap(display, targetRoot, static_cast<unsigned>(width), 1,
                                      static_cast<unsigned>(format.depth));
      }
    }
  });
  rowCount = rows;
  if (!made) {
    freeRows();
    rowsFailed = true;
    return false;
  }
  return true;
}

// Window columns [*xa, *xb) of source cells [c0, c1), clipped to [x0, x1);
// false when none of them shows. Cell c covers the stretched row's columns
// [ceil(c * destWidth / srcWidth), ceil((c + 1) * destWidth / srcWidth)).
bool cellColumns(int c0, int c1, int srcWidth, int destX, int destWidth, int x0, int x1, int* xa,
                 int* xb) {
  int64_t a = destX + (static_cast<int64_t>(c0) * destWidth + srcWidth - 1) / srcWidth;
  int64_t b = destX + (static_cast<int64_t>(c1) * destWidth + srcWidth - 1) / srcWidth;
  if (a < x0) a = x0;
  if (b > x1) b = x1;
  if (a >= b) return false;
  *xa = static_cast<int>(a);
  *xb = static_cast<int>(b);
  return true;
}

// The spans of window columns [x0, x1) where `row` differs from `before`,
// close ones merged; their count.
int changedSpans(const uint32_t* row, const uint32_t* before, int srcWidth, int destX,
                 int destWidth, int x0, int x1) {
  int n = 0;
  int c = 0;
  while (c < srcWidth) {
    while (c < srcWidth && row[c] == before[c]) ++c;
    if (c == srcWidth) break;
    const int c0 = c;
    while (c < srcWidth && row[c] != before[c]) ++c;
    int xa = 0;
    int xb = 0;
    if (!cellColumns(c0, c, srcWidth, destX, destWidth, x0, x1, &xa, &xb)) continue;
    if (n > 0 && xa - (spans[n - 1].x + spans[n - 1].width) < kMergeGap) {
      spans[n - 1].width = static_cast<unsigned short>(xb - spans[n - 1].x);
    } else {
      spans[n].x = static_cast<short>(xa);
      spans[n].width = static_cast<unsigned short>(xb - xa);
      ++n;
    }
  }
  return n;
}

// The source rows shown, each stretched once, and the server repeating them
// down their bands of window rows; of a picture like the one shown before,
// only the runs that changed.
bool presentRows(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                 int destY, int destWidth, int destHeight, int x0, int x1, int y0, int y1) {
  if (!ensureRows(srcHeight)) return false;
  const ShownPlace place = {srcWidth, srcHeight, destX, destY, destWidth, destHeight,
                            x0,       x1,        y0,    y1};
  const bool remembered = static_cast<int64_t>(srcWidth) * srcHeight <= kShownCells;
  const bool whole = !remembered || !shownValid || wholeFramesOwed > 0 ||
                     std::memcmp(&place, &shownPlace, sizeof place) != 0;
  if (wholeFramesOwed > 0) --wholeFramesOwed;
  const int bytesPerLine = rowsImage->bytes_per_line;
  XSetFillStyle(display, gc, FillTiled);
  XSetTSOrigin(display, gc, 0, 0);
  for (int s = 0; s < srcHeight; ++s) {
    // Window rows y with floor((y - destY) * srcHeight / destHeight) == s.
    const int64_t first = (static_cast<int64_t>(s) * destHeight + srcHeight - 1) / srcHeight;
    const int64_t end = (static_cast<int64_t>(s + 1) * destHeight + srcHeight - 1) / srcHeight;
    int64_t top = destY + first;
    int64_t bottom = destY + end;
    if (top < y0) top = y0;
    if (bottom > y1) bottom = y1;
    if (top >= bottom) continue;
    const uint32_t* srcRow = src + static_cast<int64_t>(s) * srcPitch;
    uint32_t* before = shown + static_cast<int64_t>(s) * srcWidth;
    int n = 1;
    if (whole) {
      spans[0].x = static_cast<short>(x0);
      spans[0].width = static_cast<unsigned short>(x1 - x0);
    } else {
      n = changedSpans(srcRow, before, srcWidth, destX, destWidth, x0, x1);
      if (n == 0) continue;
    }
    if (remembered) std::memcpy(before, srcRow, sizeof(uint32_t) * static_cast<size_t>(srcWidth));
    const uint32_t* row = pixelRow(srcRow, srcWidth);
    char* out = rowsImage->data + static_cast<int64_t>(s) * bytesPerLine;
    for (int i = 0; i < n; ++i) {
      const int xa = spans[i].x;
      const int xb = xa + spans[i].width;
      writeSpan(row, srcWidth, destX, destWidth, xa, xb, out);
      if (rowsPixmapsShared) continue;
      if (rowsShared) {
        XShmPutImage(display, rowPixmaps[s], gc, rowsImage, xa, s, xa, 0,
                     static_cast<unsigned>(xb - xa), 1, False);
      } else {
        XPutImage(display, rowPixmaps[s], gc, rowsImage, xa, s, xa, 0,
                  static_cast<unsigned>(xb - xa), 1);
      }
    }
    for (int i = 0; i < n; ++i) {
      spans[i].y = static_cast<short>(top);
      spans[i].height = static_cast<unsigned short>(bottom - top);
    }
    XSetTile(display, gc, rowPixmaps[s]);
    XFillRectangles(display, target, gc, spans, n);
  }
  shownValid = remembered;
  shownPlace = place;
  return true;
}

// The whole visible part written here and sent as one image.
bool presentImage(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                  int destY, int destWidth, int destHeight, int x0, int x1, int y0, int y1) {
  if (!ensureImage()) return false;
  const int bytesPerLine = image->bytes_per_line;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * (format.bitsPerPixel / 8);
  const size_t skip = static_cast<size_t>(x0) * (format.bitsPerPixel / 8);
  int64_t previousSource = -1;
  for (int y = y0; y < y1; ++y) {
    const int64_t s = (static_cast<int64_t>(y) - destY) * srcHeight / destHeight;
    char* out = image->data + static_cast<int64_t>(y) * bytesPerLine;
    if (s == previousSource) {
      std::memcpy(out + skip, out - bytesPerLine + skip, rowBytes);
    } else {
      writeSpan(pixelRow(src + s * srcPitch, srcWidth), srcWidth, destX, destWidth, x0, x1, out);
      previousSource = s;
    }
  }
  XSetFillStyle(display, gc, FillSolid);
  const unsigned w = static_cast<unsigned>(x1 - x0);
  const unsigned h = static_cast<unsigned>(y1 - y0);
  if (imageShared) {
    XShmPutImage(display, target, gc, image, x0, y0, x0, y0, w, h, False);
  } else {
    XPutImage(display, target, gc, image, x0, y0, x0, y0, w, h);
  }
  return true;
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
        rowsFailed = false;
        blankShown = false;
        forgetShown();
        layerExposed();
      }
      break;
    case Expose:
      if (e.xexpose.window == target && e.xexpose.count == 0) {
        blankShown = false;
        forgetShown();
        wholeFramesOwed = kWholeFramesAfterExposure;
        layerExposed();
      }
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

void x11UseWindow(unsigned long window) { requested = window; }

bool platformOpen() {
  if (openState == OpenState::kNotTried) {
    openState = OpenState::kFailed;
    // An X server that goes away while a request is being written would
    // otherwise kill the program with SIGPIPE; ignored, the write fails and
    // the lost connection is reported with exit status 1.
    signal(SIGPIPE, SIG_IGN);
    if (openSignalPipe()) {
      display = XOpenDisplay(nullptr);
      if (display != nullptr) {
        XSetErrorHandler(onXError);
        root = RootWindow(display, DefaultScreen(display));
        int major = 0;
        int minor = 0;
        Bool pixmaps = False;
        // Asked first: Xlib's own query complains on stderr where it is missing.
        int opcode = 0;
        int firstEvent = 0;
        int firstError = 0;
        shmUsable = XQueryExtension(display, "MIT-SHM", &opcode, &firstEvent, &firstError) &&
                    XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
        shmPixmapsUsable = shmUsable && pixmaps == True && XShmPixmapFormat(display) == ZPixmap;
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
    Status ok = 0;
    const bool fine = trapErrors([&] {
      ok = XGetWindowAttributes(display, requested, &attributes);
      // Size and destruction only: input stays with the window's owner.
      if (ok != 0) XSelectInput(display, requested, StructureNotifyMask | ExposureMask);
    });
    if (ok == 0 || !fine) {
      if (!x11CloseRequested()) {
        std::fprintf(stderr, "tarnel-saver: no window 0x%lx on this display\n", requested);
      }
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
  describePixels(attributes);
  targetRoot = attributes.root;
  width = attributes.width;
  height = attributes.height;
  rowsFailed = false;
  blankShown = false;
  forgetShown();
  wholeFramesOwed = 0;
  gc = XCreateGC(display, target, 0, nullptr);
  gcId = XGContextFromGC(gc);
  return true;
}

void platformDestroyWindow() {
  if (target == 0) return;
  freeImage();
  freeRows();
  freeCube();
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
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;
  // Only the part drawn on goes to the screen.
  if (srcWidth <= 0 || srcHeight <= 0 || !visibleSpan(destX, destWidth, width, &x0, &x1) ||
      !visibleSpan(destY, destHeight, height, &y0, &y1)) {
    return true;
  }
  if (format.way == PixelWay::kBlank) {
    forgetShown();
    if (!blankShown) {
      XSetFillStyle(display, gc, FillSolid);
      XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
      XFillRectangle(display, target, gc, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height));
      XFlush(display);
      blankShown = true;
    }
    return true;
  }
  if (srcWidth > kMaxSource || width > kMaxWidth) return false;
  if (!presentRows(src, srcPitch, srcWidth, srcHeight, destX, destY, destWidth, destHeight, x0,
                   x1, y0, y1)) {
    forgetShown();
    if (!presentImage(src, srcPitch, srcWidth, srcHeight, destX, destY, destWidth, destHeight, x0,
                      x1, y0, y1)) {
      return false;
    }
  }
  // The server has read the pixels before the next frame writes them again.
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
