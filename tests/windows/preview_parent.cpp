// The window a screensaver preview draws into, as the Display Properties
// dialog would make one: a 480 x 360 popup titled "tarnel preview host". It
// prints its handle in decimal (what goes after /p), then answers commands,
// one a line, on standard input:
//   child        prints its first child window: "CLASS WIDTHxHEIGHT TITLE",
//                or "none"
//   size W H     resizes its window
//   close        (or the end of input) closes its window and ends with 0
// Wine does not show what another process draws into a child window, so the
// child's class, size and title are what a test can look at there.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HWND window = nullptr;

void printChild() {
  HWND child = GetWindow(window, GW_CHILD);
  if (child == nullptr) {
    std::printf("none\n");
    return;
  }
  char className[64] = "";
  char title[256] = "";
  RECT rc = {0, 0, 0, 0};
  GetClassNameA(child, className, sizeof className);
  GetWindowTextA(child, title, sizeof title);
  GetClientRect(child, &rc);
  std::printf("%s %ldx%ld %s\n", className, static_cast<long>(rc.right),
              static_cast<long>(rc.bottom), title);
}

DWORD WINAPI watchInput(LPVOID) {
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    int width = 0;
    int height = 0;
    if (std::strncmp(line, "child", 5) == 0) {
      printChild();
    } else if (std::sscanf(line, "size %d %d", &width, &height) == 2) {
      SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
      std::printf("sized\n");
    } else {
      break;
    }
    std::fflush(stdout);
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
  return 0;
}

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = hostProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = "TarnelPreviewHost";
  if (RegisterClassExA(&c) == 0) return 1;
  window = CreateWindowExA(0, "TarnelPreviewHost", "tarnel preview host",
                           WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 480, 360, nullptr,
                           nullptr, c.hInstance, nullptr);
  if (window == nullptr) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  std::fflush(stdout);
  HANDLE watcher = CreateThread(nullptr, 0, watchInput, nullptr, 0, nullptr);
  if (watcher == nullptr) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  CloseHandle(watcher);
  return static_cast<int>(msg.wParam);
}
