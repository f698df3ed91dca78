#include "tests/platform/headless.h"

#include <cstdlib>

#include "platform/platform.h"

namespace {
// Before main, so before any test or SDL call.
[[maybe_unused]] const bool headless = [] {
  platformUseHeadlessDriver(true);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return true;
}();

void ensureEvents() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) SDL_InitSubSystem(SDL_INIT_EVENTS);
}
}  // namespace

void pushKey(SDL_Keycode key, bool down, Uint16 modifiers) {
  ensureEvents();
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = modifiers;
  SDL_PushEvent(&e);
}

void pushEvent(Uint32 type) {
  ensureEvents();
  SDL_Event e = {};
  e.type = type;
  SDL_PushEvent(&e);
}

void pushWindowEvent(Uint8 windowEvent) {
  ensureEvents();
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = windowEvent;
  SDL_PushEvent(&e);
}
