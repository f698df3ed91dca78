// The toy's window, written once against the Win32 API: on Windows it talks
// to the system, elsewhere to our own layer with the same names.
#include "shell/window.h"

#include <cstdint>
#include <cstdio>

#include "effect/effect.h"
#include "platform/win32.h"

namespace {

// The surface bitmap stays selected here for the life of the process.
HDC memDC = nullptr;
double startTime = 0.0;  // origin of the time passed to the effect
double prevTime = 0.0;   // clock at the previous paint: the frame-rate base
FrameSteering steering = {nullptr, nullptr, 0, nullptr};  // the toy's: none
constexpr UINT_PTR kFrameTimer = 1;

LRESULT onCreate(HWND hwnd) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 256;
  info.bmiHeader.biHeight = -256;  // top-down: row 0 is the top row, as in the grid
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;

  HDC dc = GetDC(hwnd);
  memDC = CreateCompatibleDC(dc);
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  SelectObject(memDC, bitmap);
  ReleaseDC(hwnd, dc);
  // The effect writes every frame into these pixels, so without them there
  // is no toy: refusing the window reports the failure instead.
  if (memDC == nullptr || bitmap == nullptr || pixels == nullptr) return -1;

  const double now = clockSeconds();
  prevTime = now;
  startTime = now;
  InvalidateRect(hwnd, nullptr, FALSE);  // the first frame
  startEffect(static_cast<uint32_t*>(pixels));
  if (steering.frameIntervalMs != 0) SetTimer(hwnd, kFrameTimer, steering.frameIntervalMs, nullptr);
  return 0;
}

LRESULT onPaint(HWND hwnd) {
  const double now = clockSeconds();
  const bool held = steering.holdFrame != nullptr && steering.holdFrame();
  const char* caption = nullptr;
  if (!held) {
    if (steering.beforeFrame != nullptr) steering.beforeFrame(now - startTime);
    caption = effectFrame(now - startTime);
    if (steering.afterFrame != nullptr) steering.afterFrame(surfacePixels, now - startTime);
  }

  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Large enough for any double in this format, so the rate is never cut.
  char rateCaption[512];
  if (!held && caption == nullptr) {
    std::snprintf(rateCaption, sizeof rateCaption, "Tarnel [%.3lf fps]", 1.0 / (now - prevTime));
    caption = rateCaption;
  }
  // A held frame keeps the caption of the last frame run.
  if (!held) SetWindowTextA(hwnd, caption);

  RECT rc;
  GetClientRect(hwnd, &rc);
  // The default stretching mode enlarges without smoothing: cells become blocks.
  StretchBlt(dc, 0, 0, rc.right, rc.bottom, memDC, 0, 0, 256, 256, SRCCOPY);
  EndPaint(hwnd, &ps);

  // Without a frame timer the next frame is painted as soon as the queue is idle.
  if (steering.frameIntervalMs == 0) InvalidateRect(hwnd, nullptr, FALSE);
  prevTime = now;
  return 0;
}

}  // namespace

void steerFrames(const FrameSteering& s) { steering = s; }

double clockSeconds() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  count.QuadPart = 0;
  frequency.QuadPart = 0;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart == 0) return 0.0;
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return onCreate(hwnd);
    case WM_PAINT:
      return onPaint(hwnd);
    case WM_KEYDOWN:
      // Preset keys are polled by the effect; only Escape is a message here.
      if (wParam == VK_ESCAPE) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

bool registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(WNDCLASSEXA);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "Tarnel";
  return RegisterClassExA(&windowClass) != 0;
}

extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/,
                              LPSTR /*lpCmdLine*/, int nCmdShow) {
  if (registerWindowClass(hInstance, WindowProc)) {
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, width,
                                  height, nullptr, nullptr, hInstance, nullptr);
    if (window != nullptr) {
      ShowCursor(FALSE);
      ShowWindow(window, nCmdShow);
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      return static_cast<int>(msg.wParam);
    }
  }
  MessageBoxA(nullptr, "Couldn't create window!", "Error", MB_ICONWARNING | MB_SYSTEMMODAL);
  return 0;
}
