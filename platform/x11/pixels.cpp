// The window's pixel format, worked out from its visual when the window is
// taken. TrueColor (and DirectColor) visuals of any depth get each channel's
// byte cut down to its mask, or widened by repeating its top bits (30-bit
// screens), with the bits outside the masks set, so that a 32-bit ARGB
// window is opaque. Other 8-bit visuals get a colour cube from the window's
// colour map (or a coarser one where the map is short of room). Where that
// cannot be had, or the pixel size is one we do not write, the window is
// kept black: a screensaver that ends on such a screen would only get the
// daemon's "crashed" box shown instead.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "platform/scale.h"
#include "platform/x11/backend.h"

namespace {

// Colour cubes tried on colour-mapped screens, finest first: other programs
// may already hold part of the map.
constexpr int kCubeSizes[] = {6, 5, 4};
constexpr int kMaxCubeLevels = 6;

X11PixelFormat format = {};
bool direct = false;  // 32-bit words laid out as the surface's, in our byte order
uint32_t fill = 0;    // bits outside the colour masks: set, so alpha is opaque
// A channel's byte to its bits in a pixel, in the image's byte order; for
// the cube, to its share of the cube's index.
uint32_t red[256];
uint32_t green[256];
uint32_t blue[256];

unsigned long cube[kMaxCubeLevels * kMaxCubeLevels * kMaxCubeLevels];
int cubeAllocated = 0;
Colormap cubeColormap = 0;

uint32_t convertedRow[kX11MaxSource];        // one source row in the window's pixel values
alignas(64) uint32_t wideRow[kX11MaxWidth];  // one row stretched, before narrowing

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
  XPixmapFormatValues* formats = XListPixmapFormats(x11.display, &count);
  int bits = 0;
  for (int i = 0; formats != nullptr && i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return bits;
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
        if (XAllocColor(x11.display, colormap, &colour) == 0) {
          x11FreePixels();
          return false;
        }
        cube[cubeAllocated++] = colour.pixel;
      }
    }
  }
  return true;
}

void describeTrueColour(const XWindowAttributes& a) {
  const int bpp = format.bitsPerPixel;
  const Visual* v = a.visual;
  const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
  uint32_t* tables[3] = {red, green, blue};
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
  fill = depthBits & pixelBits & ~static_cast<uint32_t>(all);
  const bool sameOrder = (ImageByteOrder(x11.display) == LSBFirst) == hostIsLsbFirst();
  direct = bpp == 32 && sameOrder && v->red_mask == 0xFF0000u && v->green_mask == 0x00FF00u &&
           v->blue_mask == 0x0000FFu;
  if (!sameOrder && bpp > 8) {
    for (int c = 0; c < 3; ++c) {
      for (int byte = 0; byte < 256; ++byte) {
        tables[c][byte] = swapBytes(tables[c][byte], bpp);
      }
    }
    fill = swapBytes(fill, bpp);
  }
  format.way = X11PixelWay::kTrueColour;
}

void describeColourCube(const XWindowAttributes& a) {
  const Colormap colormap =
      a.colormap != None ? a.colormap : DefaultColormap(x11.display, DefaultScreen(x11.display));
  for (const int levels : kCubeSizes) {
    if (!allocateCube(colormap, levels)) continue;
    const uint32_t n = static_cast<uint32_t>(levels);
    for (uint32_t byte = 0; byte < 256; ++byte) {
      const uint32_t level = (byte * (n - 1) + 127) / 255;  // the nearest step
      red[byte] = level * n * n;
      green[byte] = level * n;
      blue[byte] = level;
    }
    format.way = X11PixelWay::kColourCube;
    return;
  }
}

// One source row in the window's pixel values.
void convertRow(const uint32_t* src, int count) {
  if (format.way == X11PixelWay::kColourCube) {
    for (int i = 0; i < count; ++i) {
      const uint32_t p = src[i];
      convertedRow[i] = static_cast<uint32_t>(
          cube[red[(p >> 16) & 0xFFu] + green[(p >> 8) & 0xFFu] + blue[p & 0xFFu]]);
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t p = src[i];
    convertedRow[i] =
        red[(p >> 16) & 0xFFu] | green[(p >> 8) & 0xFFu] | blue[p & 0xFFu] | fill;
  }
}

}  // namespace

const X11PixelFormat& x11Pixels = format;

void x11DescribePixels(const XWindowAttributes& a) {
  format.way = X11PixelWay::kBlank;
  format.visual = a.visual;
  format.depth = a.depth;
  format.bitsPerPixel = bitsPerPixelOfDepth(a.depth);
  direct = false;
  fill = 0;
  const int bpp = format.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 32) return;
  const int visualClass = a.visual->c_class;
  if (visualClass == TrueColor || visualClass == DirectColor) {
    describeTrueColour(a);
  } else if (bpp == 8) {
    describeColourCube(a);
  }
}

void x11FreePixels() {
  if (cubeAllocated > 0 && !x11.gone) {
    XFreeColors(x11.display, cubeColormap, cube, cubeAllocated, 0);
  }
  cubeAllocated = 0;
}

const uint32_t* x11PixelRow(const uint32_t* srcRow, int srcWidth) {
  if (direct) return srcRow;
  convertRow(srcRow, srcWidth);
  return convertedRow;
}

void x11WriteSpan(const uint32_t* row, int srcWidth, int destX, int destWidth, int xa, int xb,
                  char* out) {
  const int from = static_cast<int>(static_cast<int64_t>(xa) - destX);
  const int to = static_cast<int>(static_cast<int64_t>(xb) - destX);
  const uint32_t keep = direct ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t set = direct ? fill : 0u;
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
