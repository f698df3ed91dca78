// The toy's entry point and window procedure.
#pragma once

#include "shell/win32.h"

// Performance-counter time in seconds; 0.0 when the counter has no frequency.
double clockSeconds();

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the toy until its window is closed; the result is the exit code.
extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                              int nCmdShow);
