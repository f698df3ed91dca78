// Getting frames to the server. The enlargement is ours on both paths, the
// same rule as the toy's (target column x shows source column
// floor(x * srcWidth / W)):
//   - rows: each source row, stretched across the window, goes into a
//     one-pixel-high pixmap (through shared memory where the server can
//     attach pixmaps to it, else sent with the image requests); the server
//     then fills each source row's band of window rows with that pixmap as
//     the tile. Of a picture like the one shown before, only the runs that
//     changed (changes.cpp);
//   - image: the whole window's image is filled here (each source row
//     expanded once, then copied to its repeated rows) and sent with
//     XShmPutImage or XPutImage. Used when the row pixmaps cannot be made.
// Shared memory is used where the server offers it and takes our segments;
// where it cannot be had, plain images in our own memory do the same work.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/x11/backend.h"

namespace {

bool shmUsable = false;         // MIT-SHM images
bool shmPixmapsUsable = false;  // and pixmaps in shared memory

bool blankShown = false;  // kBlank: the window has been cleared since its last exposure

// The whole window's image.
XImage* image = nullptr;
bool imageShared = false;
XShmSegmentInfo imageShm;

// One window-wide pixmap per source row, and the image they are filled from.
XImage* rowsImage = nullptr;
bool rowsShared = false;         // rowsImage in shared memory
bool rowsPixmapsShared = false;  // the pixmaps in that same memory
XShmSegmentInfo rowsShm;
Pixmap rowPixmaps[kX11MaxSource];
int rowCount = 0;
bool rowsFailed = false;  // for the current size: use the image
XRectangle spans[kX11MaxSource];

// Attaches a new segment of `bytes` to the server; false, with nothing
// kept, when either side cannot. Server-side pixmaps need it writable.
bool attachSegment(XShmSegmentInfo* info, size_t bytes, bool readOnly) {
  info->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info->shmid < 0) return false;
  info->shmaddr = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = readOnly ? True : False;
  bool attached = false;
  if (info->shmaddr != reinterpret_cast<char*>(-1)) {
    attached = x11Trap([&] { XShmAttach(x11.display, info); });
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
  XShmDetach(x11.display, info);
  XSync(x11.display, False);
  shmdt(info->shmaddr);
  info->shmaddr = nullptr;
}

// An image of the window's format, in shared memory where it can be had;
// nullptr when there is no memory for it.
XImage* makeImage(int w, int h, XShmSegmentInfo* info, bool* shared, bool readOnly) {
  Display* const display = x11.display;
  Visual* const visual = x11Pixels.visual;
  const unsigned depth = static_cast<unsigned>(x11Pixels.depth);
  *shared = false;
  if (shmUsable) {
    XImage* img = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, info,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (img != nullptr) {
      if (attachSegment(info, static_cast<size_t>(img->bytes_per_line) * img->height, readOnly)) {
        img->data = info->shmaddr;
        *shared = true;
        return img;
      }
      XDestroyImage(img);
    }
  }
  XImage* img = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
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
  x11ForgetShown();
  for (int s = 0; s < rowCount; ++s) {
    if (rowPixmaps[s] != 0) XFreePixmap(x11.display, rowPixmaps[s]);
    rowPixmaps[s] = 0;
  }
  rowCount = 0;
  rowsPixmapsShared = false;
  freeImageOf(&rowsImage, &rowsShared, &rowsShm);
}

// An image the size of the window, made again when the size changes.
bool ensureImage() {
  if (image != nullptr && image->width == x11.width && image->height == x11.height) return true;
  freeImage();
  if (x11.width <= 0 || x11.height <= 0) return false;
  image = makeImage(x11.width, x11.height, &imageShm, &imageShared, true);
  return image != nullptr;
}

// The row pixmaps for `rows` source rows at the window's width.
bool ensureRows(int rows) {
  const int width = x11.width;
  if (rowsImage != nullptr && rowsImage->width == width && rowCount == rows) return true;
  freeRows();
  if (rowsFailed || rows > kX11MaxSource || width <= 0) return false;
  rowsImage = makeImage(width, rows, &rowsShm, &rowsShared, false);
  if (rowsImage == nullptr) return false;
  const int bytesPerLine = rowsImage->bytes_per_line;
  const unsigned depth = static_cast<unsigned>(x11Pixels.depth);
  rowsPixmapsShared = rowsShared && shmPixmapsUsable;
  const bool made = x11Trap([&] {
    for (int s = 0; s < rows; ++s) {
      if (rowsPixmapsShared) {
        rowPixmaps[s] = XShmCreatePixmap(x11.display, x11.screenRoot,
                                         rowsImage->data + s * bytesPerLine, &rowsShm,
                                         static_cast<unsigned>(width), 1, depth);
      } else {
        rowPixmaps[s] =
            XCreatePixmap(x11.display, x11.screenRoot, static_cast<unsigned>(width), 1, depth);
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

// The source rows shown, each stretched once, and the server repeating them
// down their bands of window rows; of a picture like the one shown before,
// only the runs that changed.
bool presentRows(const uint32_t* src, int srcPitch, const X11Place& place) {
  const int srcWidth = place.srcWidth;
  const int srcHeight = place.srcHeight;
  if (!ensureRows(srcHeight)) return false;
  Display* const display = x11.display;
  GC const gc = x11.gc;
  x11BeginFrame(place);
  const int bytesPerLine = rowsImage->bytes_per_line;
  XSetFillStyle(display, gc, FillTiled);
  XSetTSOrigin(display, gc, 0, 0);
  for (int s = 0; s < srcHeight; ++s) {
    // Window rows y with floor((y - destY) * srcHeight / destHeight) == s.
    const int64_t destHeight = place.destHeight;
    const int64_t first = (s * destHeight + srcHeight - 1) / srcHeight;
    const int64_t end = ((s + 1) * destHeight + srcHeight - 1) / srcHeight;
    int64_t top = place.destY + first;
    int64_t bottom = place.destY + end;
    if (top < place.y0) top = place.y0;
    if (bottom > place.y1) bottom = place.y1;
    if (top >= bottom) continue;
    const uint32_t* srcRow = src + static_cast<int64_t>(s) * srcPitch;
    const int n = x11RowSpans(s, srcRow, spans);
    if (n == 0) continue;
    const uint32_t* row = x11PixelRow(srcRow, srcWidth);
    char* out = rowsImage->data + static_cast<int64_t>(s) * bytesPerLine;
    for (int i = 0; i < n; ++i) {
      const int xa = spans[i].x;
      const int xb = xa + spans[i].width;
      x11WriteSpan(row, srcWidth, place.destX, place.destWidth, xa, xb, out);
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
    XFillRectangles(display, x11.window, gc, spans, n);
  }
  x11EndFrame();
  return true;
}

// The whole visible part written here and sent as one image.
bool presentImage(const uint32_t* src, int srcPitch, const X11Place& place) {
  if (!ensureImage()) return false;
  const int bytesPerLine = image->bytes_per_line;
  const int bytesPerPixel = x11Pixels.bitsPerPixel / 8;
  const size_t rowBytes = static_cast<size_t>(place.x1 - place.x0) * bytesPerPixel;
  const size_t skip = static_cast<size_t>(place.x0) * bytesPerPixel;
  int64_t previousSource = -1;
  for (int y = place.y0; y < place.y1; ++y) {
    const int64_t s = (static_cast<int64_t>(y) - place.destY) * place.srcHeight / place.destHeight;
    char* out = image->data + static_cast<int64_t>(y) * bytesPerLine;
    if (s == previousSource) {
      std::memcpy(out + skip, out - bytesPerLine + skip, rowBytes);
    } else {
      x11WriteSpan(x11PixelRow(src + s * srcPitch, place.srcWidth), place.srcWidth, place.destX,
                   place.destWidth, place.x0, place.x1, out);
      previousSource = s;
    }
  }
  XSetFillStyle(x11.display, x11.gc, FillSolid);
  const unsigned w = static_cast<unsigned>(place.x1 - place.x0);
  const unsigned h = static_cast<unsigned>(place.y1 - place.y0);
  if (imageShared) {
    XShmPutImage(x11.display, x11.window, x11.gc, image, place.x0, place.y0, place.x0, place.y0,
                 w, h, False);
  } else {
    XPutImage(x11.display, x11.window, x11.gc, image, place.x0, place.y0, place.x0, place.y0, w,
              h);
  }
  return true;
}

// A window whose pixels we cannot write is kept black, cleared once after
// each exposure.
void presentBlank() {
  x11ForgetShown();
  if (blankShown) return;
  Display* const display = x11.display;
  XSetFillStyle(display, x11.gc, FillSolid);
  XSetForeground(display, x11.gc, BlackPixel(display, DefaultScreen(display)));
  XFillRectangle(display, x11.window, x11.gc, 0, 0, static_cast<unsigned>(x11.width),
                 static_cast<unsigned>(x11.height));
  XFlush(display);
  blankShown = true;
}

}  // namespace

void x11QueryShm() {
  Display* const display = x11.display;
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
}

void x11ImagesRenewed() {
  rowsFailed = false;
  blankShown = false;
}

void x11ImagesExposed() { blankShown = false; }

void x11FreeImages() {
  freeImage();
  freeRows();
}

bool platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight) {
  // A window that has gone is closing, not failing: its close request is
  // on its way.
  if (x11.window == 0 || x11.gone) return true;
  X11Place place = {srcWidth, srcHeight, destX, destY, destWidth, destHeight, 0, 0, 0, 0};
  // Only the part drawn on goes to the screen.
  if (srcWidth <= 0 || srcHeight <= 0 ||
      !visibleSpan(destX, destWidth, x11.width, &place.x0, &place.x1) ||
      !visibleSpan(destY, destHeight, x11.height, &place.y0, &place.y1)) {
    return true;
  }
  if (x11Pixels.way == X11PixelWay::kBlank) {
    presentBlank();
    return true;
  }
  if (srcWidth > kX11MaxSource || x11.width > kX11MaxWidth) return false;
  if (!presentRows(src, srcPitch, place)) {
    x11ForgetShown();
    if (!presentImage(src, srcPitch, place)) return false;
  }
  // The server has read the pixels before the next frame writes them again.
  XSync(x11.display, False);
  return true;
}
