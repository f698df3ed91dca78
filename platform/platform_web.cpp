// The display backend in a browser page, for our Win32 layer.
//
// The window is the page's canvas: its drawing area is the canvas's own 256 x
// 256 pixels, which the page stretches over the viewport without smoothing,
// so the browser does the enlarging that StretchBlt does on a desktop. The
// title is the document's title.
//
// A page must give the browser its thread back between frames, and the
// message loop never returns to it: pumping events after a frame has been
// shown waits for the next animation frame (the page's JavaScript, built with
// Asyncify, suspends the loop there and resumes it from requestAnimationFrame).
// So the desktop's loop runs unchanged and draws one frame per display
// refresh instead of spinning. Keyboard events gathered by the page in the
// meantime are handed to the layer then, as SDL's queue is on the desktop.
#include "platform/platform_web.h"

#include <emscripten.h>

#include <cstdint>

#include "common/grid.h"
#include "platform/platform.h"
#include "platform/scale.h"

extern "C" {
// platform/platform_web.js
void tarnel_wait_frame();
int tarnel_take_key();
void tarnel_present(const uint32_t* rgba);
void tarnel_set_title(const char* text);
void tarnel_flush_title();
void tarnel_show_cursor(int visible);
void tarnel_message_box(const char* text);
void tarnel_window_closed();
}

namespace {

bool windowOpen = false;
bool framePresented = false;  // since the last wait for an animation frame
bool frameHeld = false;       // the picture shown again, with no frame run
// Letters pressed (by the page's buttons or keys) since the last frame, and
// those let go before a frame polled them: released once one has.
bool heldForAFrame[256];
bool releaseNextPump[256];

// The canvas's pixels in its own byte order: red, green, blue, alpha.
alignas(16) uint32_t canvasPixels[kGridCells];

}  // namespace

bool platformOpen() { return true; }

bool platformScreenSize(int* width, int* height) {
  emscripten_get_screen_size(width, height);
  return *width > 0 && *height > 0;
}

// The canvas is always there and always the viewport's size: the requested
// position and size do not apply. One window at a time, as in the layer.
bool platformCreateWindow(const char* title, int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                          bool /*topmost*/) {
  if (windowOpen) return false;
  windowOpen = true;
  tarnel_set_title(title);
  return true;
}

// The last picture stays on the canvas; the page says how to start again.
void platformDestroyWindow() {
  if (!windowOpen) return;
  windowOpen = false;
  tarnel_window_closed();
}

void platformShowWindow(bool /*visible*/) {}

void platformShowCursor(bool visible) { tarnel_show_cursor(visible ? 1 : 0); }

void platformSetTitle(const char* title) { tarnel_set_title(title); }

void platformClientSize(int* width, int* height) {
  *width = windowOpen ? kGridSide : 0;
  *height = windowOpen ? kGridSide : 0;
}

void platformPumpEvents(bool wait) {
  // A frame has polled the keys since the last pump when it was shown,
  // unless it was only shown again.
  const bool framePolled = framePresented && !frameHeld;
  if (framePresented) frameHeld = false;
  if (wait || framePresented) {
    framePresented = false;
    tarnel_wait_frame();
  }
  for (int vk = 0; vk < 256 && framePolled; ++vk) {
    heldForAFrame[vk] = false;
    if (releaseNextPump[vk]) {
      releaseNextPump[vk] = false;
      layerKeyEvent(vk, false, false);
    }
  }
  for (int event = tarnel_take_key(); event >= 0; event = tarnel_take_key()) {
    const int vk = event & 0xFF;
    const bool down = (event & kWebKeyDown) != 0;
    if (down) releaseNextPump[vk] = false;  // pressed again: held on
    if (down && (event & kWebKeyForAFrame) != 0) {
      heldForAFrame[vk] = true;
    } else if (!down && heldForAFrame[vk]) {
      // Let go before any frame saw it: held until one has.
      releaseNextPump[vk] = true;
      continue;
    }
    layerKeyEvent(vk, down, (event & kWebKeyAlt) != 0);
  }
}

// The page wakes once per animation frame, and nothing else wakes it: a
// timed wait ends at the next one, never later than a display refresh.
void platformWaitEvents(int /*milliseconds*/) { platformPumpEvents(true); }

// Words of blue, green, red (low byte first) to bytes of red, green, blue and
// an opaque alpha.
inline uint32_t canvasPixel(uint32_t p) {
  return 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

bool platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight) {
  if (!windowOpen) return false;
  if (srcWidth == kGridSide && srcHeight == kGridSide && srcPitch == kGridSide && destX == 0 &&
      destY == 0 && destWidth == kGridSide && destHeight == kGridSide) {
    // The whole picture onto the whole canvas, as every frame shows it: one
    // pass, nothing to stretch.
    for (int i = 0; i < kGridCells; ++i) canvasPixels[i] = canvasPixel(src[i]);
  } else {
    const ScaleTarget target = {canvasPixels, kGridSide, kGridSide, kGridSide};
    scaleNearest(src, srcPitch, srcWidth, srcHeight, target, destX, destY, destWidth, destHeight,
                 0x00FFFFFFu, 0xFF000000u);
    for (uint32_t& p : canvasPixels) p = canvasPixel(p);
  }
  tarnel_present(canvasPixels);
  framePresented = true;
  return true;
}

bool platformMessageBox(const char* /*title*/, const char* text) {
  tarnel_message_box(text);
  return true;
}

// Microseconds: performance.now() in milliseconds, with its fraction.
int64_t platformClockTicks() { return static_cast<int64_t>(emscripten_get_now() * 1000.0); }

int64_t platformClockFrequency() { return 1000000; }

void webFlushTitle() { tarnel_flush_title(); }

void webFrameHeld() { frameHeld = true; }

void webWaitFrame() {
  framePresented = false;
  tarnel_wait_frame();
}
