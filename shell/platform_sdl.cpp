// The display backend over SDL2.
//
// Presenting: by default the window surface is filled by our own nearest
// scale (each source row expanded once, then copied to the rows that repeat
// it) and handed to SDL_UpdateWindowSurfaceRects, which on X11 is a
// shared-memory image. Built with
// TARNEL_PRESENT_RENDERER, frames go through an SDL renderer and a streaming
// texture instead; with TARNEL_PRESENT_BLITSCALED, through SDL_BlitScaled.
// Those two exist to be measured against the default.
//
// Losing the display: Xlib reports a broken connection on stderr ("XIO:
// fatal IO error ...") and ends the process with a non-zero code, which is
// what the toy should do then; nothing here replaces that handler.
#include <SDL.h>

#include "shell/platform.h"
#include "shell/scale.h"
#include "shell/win32.h"

namespace {

enum class OpenState { kNotTried, kOpen, kFailed };
OpenState openState = OpenState::kNotTried;

SDL_Window* sdlWindow = nullptr;

#if defined(TARNEL_PRESENT_RENDERER)
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int textureWidth = 0;
int textureHeight = 0;
#endif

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

#if !defined(TARNEL_PRESENT_RENDERER)
// SDL's own scaled blit from a surface wrapped around the picture: the slow
// fallback for window surfaces that are not 32 bits per pixel.
void presentBlitScaled(SDL_Surface* windowSurface, const uint32_t* src, int srcPitch,
                       int srcWidth, int srcHeight, SDL_Rect* destRect) {
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(src), srcWidth, srcHeight, 32, srcPitch * 4, SDL_PIXELFORMAT_RGB888);
  if (picture == nullptr) return;
  SDL_BlitScaled(picture, nullptr, windowSurface, destRect);
  SDL_FreeSurface(picture);
}
#endif

}  // namespace

bool platformOpen() {
  if (openState == OpenState::kNotTried) {
    // Without a display SDL would quietly fall back to an invisible
    // offscreen driver; a missing display must be a failure. SDL's own
    // SDL_VIDEODRIVER variable still wins (the tests pick a headless driver).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // SDL would move the window surface through OpenGL whenever it finds
    // it, and with a software rasteriser (Mesa's llvmpipe, as under Xvfb)
    // that is several times slower than a shared-memory image: about 60
    // frames per second against 400 at 1920 x 1080. SDL's own
    // SDL_FRAMEBUFFER_ACCELERATION variable turns it back on.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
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
#if defined(TARNEL_PRESENT_RENDERER)
  // Made here, while the window is hidden: SDL may recreate the window to
  // suit the renderer.
  renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
  if (renderer == nullptr) {
    SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
    return false;
  }
#endif
  return true;
}

void platformDestroyWindow() {
#if defined(TARNEL_PRESENT_RENDERER)
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  texture = nullptr;
  renderer = nullptr;
  textureWidth = 0;
  textureHeight = 0;
#endif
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
#if defined(TARNEL_PRESENT_RENDERER)
  if (renderer != nullptr && SDL_GetRendererOutputSize(renderer, width, height) == 0) return;
#endif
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

void platformPresent(const uint32_t* src, int srcPitch, int srcWidth, int srcHeight, int destX,
                     int destY, int destWidth, int destHeight) {
  if (sdlWindow == nullptr) return;
  SDL_Rect destRect = {destX, destY, destWidth, destHeight};
#if defined(TARNEL_PRESENT_RENDERER)
  if (texture == nullptr || textureWidth != srcWidth || textureHeight != srcHeight) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    // RGB888 is the picture's layout with the fourth byte unused.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                srcWidth, srcHeight);
    if (texture == nullptr) return;
    textureWidth = srcWidth;
    textureHeight = srcHeight;
  }
  SDL_UpdateTexture(texture, nullptr, src, srcPitch * 4);
  SDL_RenderCopy(renderer, texture, nullptr, &destRect);
  SDL_RenderPresent(renderer);
#else
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  if (surface == nullptr) return;
  const Uint32 format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
#if defined(TARNEL_PRESENT_BLITSCALED)
  (void)direct;
  const bool own = false;
#else
  const bool own = direct;
#endif
  if (own) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const ScaleTarget target = {static_cast<uint32_t*>(surface->pixels), surface->pitch / 4,
                                surface->w, surface->h};
    // The fourth byte is never shown: cleared, or opaque where it is alpha.
    const uint32_t setMask = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0u;
    scaleNearest(src, srcPitch, srcWidth, srcHeight, target, destX, destY, destWidth, destHeight,
                 0x00FFFFFFu, setMask);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    presentBlitScaled(surface, src, srcPitch, srcWidth, srcHeight, &destRect);
  }
  // Only the part drawn on goes to the screen.
  SDL_Rect visible;
  const SDL_Rect whole = {0, 0, surface->w, surface->h};
  if (SDL_IntersectRect(&destRect, &whole, &visible)) {
    SDL_UpdateWindowSurfaceRects(sdlWindow, &visible, 1);
  }
#endif
}

bool platformMessageBox(const char* title, const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr) == 0;
}

int64_t platformClockTicks() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }

int64_t platformClockFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
