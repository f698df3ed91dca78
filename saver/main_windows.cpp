// tarnel.scr: the toy's window procedure as a Windows screensaver. In front
// of it stands a small procedure of the saver's own, which ends the saver on
// input and follows the preview's parent window; every other message, and
// every frame, is the toy's.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "saver/saver.h"
#include "saver/scr_arguments.h"
#include "shell/window.h"

namespace {

constexpr int kMouseSlack = 4;  // pixels the mouse may drift before the saver ends

bool fullScreen = false;  // /s: input ends it
POINT mouseStart = {0, 0};
HWND previewParent = nullptr;

void endSaver(HWND hwnd) { PostMessageA(hwnd, WM_CLOSE, 0, 0); }

// Keeps the preview the size of its parent; false once the parent has gone.
bool followParent(HWND hwnd) {
  if (!IsWindow(previewParent)) return false;
  RECT parent;
  RECT own;
  GetClientRect(previewParent, &parent);
  GetClientRect(hwnd, &own);
  if (parent.right != own.right || parent.bottom != own.bottom) {
    MoveWindow(hwnd, 0, 0, parent.right, parent.bottom, FALSE);
  }
  return true;
}

LRESULT CALLBACK SaverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (fullScreen) {
    switch (message) {
      case WM_SETCURSOR:
        SetCursor(nullptr);
        return TRUE;
      case WM_MOUSEMOVE: {
        POINT p;
        GetCursorPos(&p);
        if (std::abs(p.x - mouseStart.x) > kMouseSlack || std::abs(p.y - mouseStart.y) > kMouseSlack) {
          endSaver(hwnd);
        }
        return 0;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        endSaver(hwnd);
        return 0;
      case WM_SYSCOMMAND:
        // Already the screensaver: the system need not start another.
        if ((wParam & 0xFFF0u) == SC_SCREENSAVE) return 0;
        break;
      default:
        break;
    }
  } else if (message == WM_TIMER && previewParent != nullptr && !followParent(hwnd)) {
    DestroyWindow(hwnd);
    return 0;
  }
  return WindowProc(hwnd, message, wParam, lParam);
}

int noSettings(uintptr_t owner) {
  HWND window = reinterpret_cast<HWND>(owner);
  MessageBoxA(IsWindow(window) ? window : nullptr, "Tarnel has no settings.", "Tarnel",
              MB_OK | MB_ICONINFORMATION);
  return 0;
}

int run(HINSTANCE instance, HWND parent) {
  if (!registerWindowClass(instance, SaverWindowProc)) return 1;

  const SaverSettings settings = {kDefaultDelayMicroseconds, kDefaultCycleSeconds};
  saverSteerWindow(settings, saverClockSeed());
  HWND window;
  if (parent != nullptr) {
    RECT rc;
    GetClientRect(parent, &rc);
    previewParent = parent;
    window = CreateWindowExA(0, "Tarnel", "Tarnel", WS_CHILD | WS_VISIBLE, 0, 0, rc.right,
                             rc.bottom, parent, nullptr, instance, nullptr);
  } else {
    // Every monitor, not only the primary one.
    fullScreen = true;
    GetCursorPos(&mouseStart);
    window = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP,
                             GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_CXVIRTUALSCREEN),
                             GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr, instance,
                             nullptr);
    if (window != nullptr) {
      ShowCursor(FALSE);
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
    }
  }
  if (window == nullptr) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

// The entry is main, not WinMain, which is the toy's, in window.cpp; the
// program is a GUI program all the same.
int main() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const ScrArguments args = parseScrArguments(skipProgramName(GetCommandLineA()));
  switch (args.mode) {
    case ScrMode::kSettings:
      return noSettings(args.window);
    case ScrMode::kPassword:
      return 0;  // no password of its own
    case ScrMode::kPreview: {
      HWND parent = reinterpret_cast<HWND>(args.window);
      if (!IsWindow(parent)) return 2;
      return run(instance, parent);
    }
    case ScrMode::kSaver: {
      // The frame timer at millisecond precision, not the default tick.
      timeBeginPeriod(1);
      const int code = run(instance, nullptr);
      timeEndPeriod(1);
      return code;
    }
    case ScrMode::kBad:
    default:
      return 2;
  }
}
