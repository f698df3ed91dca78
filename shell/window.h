// The toy's entry point and window procedure.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Where the screensaver differs from the toy, as the window sees it: who else
// takes part in each frame, and when the next frame is asked for. The toy has
// none of it: no hooks, and the next frame as soon as the queue is idle.
struct FrameSteering {
  // Called at the start of each frame, before the effect polls its keys.
  void (*beforeFrame)(double seconds);
  // Called once the effect has drawn the frame into the surface.
  void (*afterFrame)(const uint32_t* surface, double seconds);
  // Milliseconds from one frame to the next (a window timer); 0: no timer.
  UINT frameIntervalMs;
  // Asked at every paint before anything else; true holds the frame: the
  // surface is shown again as it is, and no hook, no effect frame and no new
  // caption run (a paused picture). None: every paint runs a frame.
  bool (*holdFrame)() = nullptr;
};
// Takes effect for a window created afterwards.
void steerFrames(const FrameSteering& steering);

// Performance-counter time in seconds; 0.0 when the counter has no frequency.
double clockSeconds();

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the window class "Tarnel" (redrawn whole on resizing, the arrow
// cursor) with `procedure`, the toy's WindowProc or one standing in front of
// it; false when the system refuses it.
bool registerWindowClass(HINSTANCE instance, WNDPROC procedure);

// Runs the toy until its window is closed; the result is the exit code.
extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                              int nCmdShow);
