// The display backend over SDL2.
//
// Presenting: the way frames reach the screen is chosen when the window is
// made, by showing a first (black) frame, and chosen anew only if a frame
// later fails to show. In order of preference:
//   - the window surface, when it holds 32-bit pixels in the picture's own
//     byte order: our own nearest scale writes it directly (each source row
//     expanded once, then copied to the rows that repeat it) and
//     SDL_UpdateWindowSurfaceRects sends it, on X11 as a shared-memory image;
//   - the window surface in any other format SDL converts to (15- and
//     16-bit screens, other byte orders): each source row is scaled into a
//     32-bit row, converted once and copied to the rows that repeat it;
//   - an SDL renderer (OpenGL where the window surface does not exist, as on
//     30-bit X displays): the same scale into a streaming texture the size
//     of the window, copied to it pixel for pixel.
// The scale is ours on every path, so every path shows the same blocks. When
// none works the window is refused, and the program reports that it could
// not create it. Built with -DTARNEL_PRESENT=converted or =renderer (CMake),
// that path is tried first, for measuring it against the others.
//
// Losing the display: Xlib reports a broken connection on stderr ("XIO:
// fatal IO error ...") and ends the process with a non-zero code, which is
// what the toy should do then; nothing here replaces that handler.
#include <SDL.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/win32.h"

namespace {

enum class OpenState { kNotTried, kOpen, kFailed };
OpenState openState = OpenState::kNotTried;
bool headlessDriver = false;

SDL_Window* sdlWindow = nullptr;

enum PresentPath { kNoPath = 0, kDirectSurface = 1, kConvertedSurface = 2, kRenderer = 3 };
PresentPath presentPath = kNoPath;

#if !defined(TARNEL_PRESENT_FIRST)
#define TARNEL_PRESENT_FIRST 1
#endif
static_assert(TARNEL_PRESENT_FIRST >= kDirectSurface && TARNEL_PRESENT_FIRST <= kRenderer,
              "TARNEL_PRESENT_FIRST names a present path");

SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int textureWidth = 0;
int textureHeight = 0;

// One scaled row of the converting path, in the picture's own format. Wider
// windows than any screen today's SDL drives skip that path.
constexpr int kMaxRowPixels = 16384;
alignas(64) uint32_t scaledRow[kMaxRowPixels];

// Virtual-key code of an SDL key, 0 for keys the program has no code for.
int virtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<int>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<int>(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<int>(key - SDLK_F1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

void handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int vk = virtualKeyOf(e.key.keysym.sym);
      if (vk != 0) {
        layerKeyEvent(vk, e.type == SDL_KEYDOWN, (e.key.keysym.mod & KMOD_ALT) != 0);
      }
      break;
    }
    case SDL_QUIT:
      // Also what SIGTERM and SIGINT become: without this, kill would not
      // stop the toy.
      layerCloseRequest();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        layerCloseRequest();
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        layerExposed();
      }
      break;
    default:
      break;
  }
}

bool isDirectFormat(Uint32 format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// Scales into a surface of another pixel format: each source row is
// expanded once into `scaledRow`, converted straight into the first target
// row that shows it, and that row is copied to the others.
bool scaleConverted(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                    SDL_Surface* surface, const SDL_Rect& dest) {
  int x0 = 0;
  int x1 = 0;
  int y0 = 0;
  int y1 = 0;
  if (srcWidth <= 0 || srcHeight <= 0 || !visibleSpan(dest.x, dest.w, surface->w, &x0, &x1) ||
      !visibleSpan(dest.y, dest.h, surface->h, &y0, &y1)) {
    return true;
  }
  if (surface->w > kMaxRowPixels) return false;
  const int bytesPerPixel = surface->format->BytesPerPixel;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * bytesPerPixel;
  const ScaleTarget row = {scaledRow, kMaxRowPixels, surface->w, 1};
  Uint8* const pixels = static_cast<Uint8*>(surface->pixels);
  const Uint8* previous = nullptr;
  int previousRow = -1;
  for (int y = y0; y < y1; ++y) {
    const int s = static_cast<int>((static_cast<int64_t>(y) - dest.y) * srcHeight / dest.h);
    Uint8* out = pixels + static_cast<int64_t>(y) * surface->pitch +
                 static_cast<int64_t>(x0) * bytesPerPixel;
    if (s == previousRow) {
      std::memcpy(out, previous, rowBytes);
      continue;
    }
    // Opaque, for formats that have alpha.
    scaleNearest(src + static_cast<int64_t>(s) * srcPitch, srcPitch, srcWidth, 1, row, dest.x, 0,
                 dest.w, 1, 0x00FFFFFFu, 0xFF000000u);
    if (SDL_ConvertPixels(x1 - x0, 1, SDL_PIXELFORMAT_ARGB8888, scaledRow + x0,
                          (x1 - x0) * 4, surface->format->format, out, surface->pitch) != 0) {
      return false;
    }
    previous = out;
    previousRow = s;
  }
  return true;
}

bool presentToSurface(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                      const SDL_Rect& dest, bool direct) {
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  if (surface == nullptr || (direct && !isDirectFormat(surface->format->format))) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  bool drawn = true;
  if (direct) {
    const ScaleTarget target = {static_cast<uint32_t*>(surface->pixels), surface->pitch / 4,
                                surface->w, surface->h};
    // The fourth byte is never shown: cleared, or opaque where it is alpha.
    const uint32_t setMask =
        surface->format->format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0u;
    scaleNearest(src, srcPitch, srcWidth, srcHeight, target, dest.x, dest.y, dest.w, dest.h,
                 0x00FFFFFFu, setMask);
  } else {
    drawn = scaleConverted(src, srcPitch, srcWidth, srcHeight, surface, dest);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!drawn) return false;
  // Only the part drawn on goes to the screen.
  SDL_Rect visible;
  const SDL_Rect whole = {0, 0, surface->w, surface->h};
  if (!SDL_IntersectRect(&dest, &whole, &visible)) return true;
  return SDL_UpdateWindowSurfaceRects(sdlWindow, &visible, 1) == 0;
}

bool presentToRenderer(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                       const SDL_Rect& dest) {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
    return false;
  }
  if (texture == nullptr || textureWidth != width || textureHeight != height) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    // RGB888 is the picture's layout with the fourth byte unused.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    textureWidth = texture != nullptr ? width : 0;
    textureHeight = texture != nullptr ? height : 0;
    if (texture == nullptr) return false;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  const ScaleTarget target = {static_cast<uint32_t*>(pixels), pitch / 4, width, height};
  scaleNearest(src, srcPitch, srcWidth, srcHeight, target, dest.x, dest.y, dest.w, dest.h,
               0x00FFFFFFu, 0u);
  SDL_UnlockTexture(texture);
  if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) return false;
  SDL_RenderPresent(renderer);
  return true;
}

bool presentOn(PresentPath path, const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
               const SDL_Rect& dest) {
  switch (path) {
    case kDirectSurface:
      return presentToSurface(src, srcPitch, srcWidth, srcHeight, dest, true);
    case kConvertedSurface:
      return presentToSurface(src, srcPitch, srcWidth, srcHeight, dest, false);
    case kRenderer:
      return renderer != nullptr && presentToRenderer(src, srcPitch, srcWidth, srcHeight, dest);
    default:
      return false;
  }
}

void dropRenderer() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  texture = nullptr;
  renderer = nullptr;
  textureWidth = 0;
  textureHeight = 0;
}

// Mesa's software rasteriser, which is what an OpenGL renderer gets under
// Xvfb and on machines without a GPU, does not fail politely when memory
// runs out: a GLX context whose driver cannot be loaded ends the process
// through Xlib's error handler, and a back buffer that cannot be had aborts
// it. The renderer keeps a window-sized texture, the copy it uploads from and
// a back buffer; where that much address space is not to be had (a memory
// limit, a huge screen), the renderer is not tried.
bool rendererFitsInMemory() {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(sdlWindow, &width, &height);
  // No renderer makes textures wider or taller than this.
  if (width > kMaxRowPixels || height > kMaxRowPixels) return false;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u * 3u;
  if (bytes > SIZE_MAX) return false;
  void* room = std::malloc(static_cast<size_t>(bytes));
  if (room == nullptr) return false;
  std::free(room);
  return true;
}

bool preparePath(PresentPath path) {
  if (path != kRenderer) return true;
  if (renderer != nullptr) return true;
  if (!rendererFitsInMemory()) return false;
  renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
  return renderer != nullptr;
}

// Picks the first path that shows the frame, starting with the preferred
// one; false when none does.
bool choosePath(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight,
                const SDL_Rect& dest) {
  const PresentPath order[] = {static_cast<PresentPath>(TARNEL_PRESENT_FIRST), kDirectSurface,
                               kConvertedSurface, kRenderer};
  for (int i = 0; i < 4; ++i) {
    const PresentPath path = order[i];
    if (i > 0 && path == order[0]) continue;
    if (preparePath(path) && presentOn(path, src, srcPitch, srcWidth, srcHeight, dest)) {
      if (path != kRenderer) dropRenderer();
      presentPath = path;
      return true;
    }
    if (path == kRenderer) dropRenderer();
  }
  presentPath = kNoPath;
  return false;
}

// Whether a Wayland compositor could be reached at all. Without
// WAYLAND_DISPLAY or WAYLAND_SOCKET, libwayland looks for its socket in
// XDG_RUNTIME_DIR, and where that is not an absolute path it fails with a
// line of its own on stderr ("error: XDG_RUNTIME_DIR is invalid or not set
// in the environment."), written before SDL could say anything, as on a
// fresh system with no desktop. SDL is not asked to try then: without a
// display the toy's own report is the only line. A WAYLAND_DISPLAY that
// the user set still gets libwayland's word on what is wrong with it.
bool waylandReachable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (display != nullptr && display[0] != '\0') || (socket != nullptr && socket[0] != '\0') ||
         (runtime != nullptr && runtime[0] == '/');
}

}  // namespace

void platformUseHeadlessDriver(bool headless) { headlessDriver = headless; }

bool platformOpen() {
  if (openState == OpenState::kNotTried) {
    // Only drivers that show windows, whatever SDL_VIDEODRIVER says: an
    // inherited "dummy" or "offscreen" (common in CI shells and containers)
    // would run the toy invisibly, and without a display SDL would quietly
    // fall back to one of them. A missing display must be a failure.
    const char* drivers = waylandReachable() ? "x11,wayland" : "x11";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, headlessDriver ? "dummy" : drivers,
                            SDL_HINT_OVERRIDE);
    // SDL would move the window surface through OpenGL whenever it finds
    // it, and with a software rasteriser (Mesa's llvmpipe, as under Xvfb)
    // that is several times slower than a shared-memory image: about 60
    // frames per second against 400 at 1920 x 1080. SDL's own
    // SDL_FRAMEBUFFER_ACCELERATION variable turns it back on.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // An X server that goes away while a request is being written would
    // otherwise kill the program with SIGPIPE; ignored, the write fails and
    // Xlib reports the lost connection and exits with 1.
    signal(SIGPIPE, SIG_IGN);
    openState = SDL_Init(SDL_INIT_VIDEO) == 0 ? OpenState::kOpen : OpenState::kFailed;
  }
  return openState == OpenState::kOpen;
}

bool platformScreenSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (openState != OpenState::kOpen || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

bool platformCreateWindow(const char* title, int x, int y, int width, int height, bool topmost) {
  if (sdlWindow != nullptr) return false;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  sdlWindow = SDL_CreateWindow(title, x, y, width, height, flags);
  if (sdlWindow == nullptr) return false;
  // Chosen here, while the window is hidden: SDL may recreate the window to
  // suit a renderer. A window that can show nothing is no window at all.
  static const uint32_t black = 0;
  SDL_Rect whole = {0, 0, 0, 0};
  SDL_GetWindowSizeInPixels(sdlWindow, &whole.w, &whole.h);
  if (!choosePath(&black, 1, 1, 1, whole)) {
    platformDestroyWindow();
    return false;
  }
  return true;
}

void platformDestroyWindow() {
  dropRenderer();
  presentPath = kNoPath;
  if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
  sdlWindow = nullptr;
}

void platformShowWindow(bool visible) {
  if (sdlWindow == nullptr) return;
  if (visible) {
    SDL_ShowWindow(sdlWindow);
    SDL_RaiseWindow(sdlWindow);
  } else {
    SDL_HideWindow(sdlWindow);
  }
}

void platformShowCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void platformSetTitle(const char* title) {
  if (sdlWindow != nullptr) SDL_SetWindowTitle(sdlWindow, title);
}

void platformClientSize(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (sdlWindow == nullptr) return;
  if (renderer != nullptr && SDL_GetRendererOutputSize(renderer, width, height) == 0) return;
  SDL_GetWindowSizeInPixels(sdlWindow, width, height);
}

void platformPumpEvents(bool wait) {
  if (openState != OpenState::kOpen) return;
  SDL_Event e;
  if (wait && SDL_WaitEvent(&e) == 1) handleEvent(e);
  while (SDL_PollEvent(&e) == 1) handleEvent(e);
}

void platformWaitEvents(int milliseconds) {
  if (openState != OpenState::kOpen) return;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, milliseconds) == 1) handleEvent(e);
  while (SDL_PollEvent(&e) == 1) handleEvent(e);
}

bool platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight) {
  if (sdlWindow == nullptr) return false;
  const SDL_Rect dest = {destX, destY, destWidth, destHeight};
  if (presentOn(presentPath, src, srcPitch, srcWidth, srcHeight, dest)) return true;
  // The window surface goes when the window changes size, and SDL may fail
  // to make it again; another path may still work.
  return choosePath(src, srcPitch, srcWidth, srcHeight, dest);
}

bool platformMessageBox(const char* title, const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr) == 0;
}

int64_t platformClockTicks() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

int64_t platformClockFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
