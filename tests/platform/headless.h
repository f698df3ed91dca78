// The window tests of this folder run without a display: SDL's dummy video
// driver, and no X or Wayland server for a message box to appear on, so that
// MessageBoxA takes its stderr form.
#pragma once

#include <SDL.h>

// Pushes a key event as SDL would deliver it from the keyboard.
void pushKey(SDL_Keycode key, bool down, Uint16 modifiers = KMOD_NONE);
void pushEvent(Uint32 type);
void pushWindowEvent(Uint8 windowEvent);
