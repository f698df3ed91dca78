// The Win32 operations, types and constants the program uses. On Windows
// these are the system's own; elsewhere this header declares our layer,
// which provides the same names with the behaviour the program relies on.
// Only what the program uses is declared here.
#pragma once

#if defined(_WIN32) && !defined(TARNEL_OWN_WIN32_LAYER)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#else

#include <cstdint>

#define WINAPI

typedef int16_t SHORT;

// Bit 15 of the result is set while the key with this virtual-key code is
// down. Letters use their upper-case character codes.
extern "C" SHORT WINAPI GetAsyncKeyState(int vKey);

#endif
