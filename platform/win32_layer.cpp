// Our Win32 layer outside Windows: one window, its message queue, device
// contexts and one DIB section, over the display backend of platform.h.
// Everything lives in static storage, like the program it serves.
//
// What it promises is what the toy relies on: CreateWindowExA handles
// WM_CREATE before it returns; GetMessageA blocks, turns display events into
// key messages and close requests, produces WM_PAINT only when nothing else is
// queued and returns 0 on the quit message; SendMessageA calls the window
// procedure directly; DefWindowProcA turns a close command (Alt+F4 included)
// into WM_CLOSE and then into destroying the window; a timer's WM_TIMER comes
// after WM_PAINT, when nothing else is due, and GetMessageA sleeps until then.
// A window is only made where its pictures can be shown; if they later cannot
// be, StretchBlt says so on stderr and GetMessageA ends the loop with code 1.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/win32.h"

struct Win32Window {
  bool alive;
  bool destroying;
  bool visible;
  bool needsPaint;  // invalid: a WM_PAINT is due once the queue is empty
  WNDPROC proc;
  char title[256];
};

struct Win32GdiObject {
  bool used;
  bool selected;
  int width;
  int height;
  uint32_t* pixels;
};

struct Win32Dc {
  bool used;
  bool memory;  // a memory context; otherwise the window's own
  Win32GdiObject* bitmap;
};

struct Win32Cursor {
  int id;
};

namespace {

constexpr int kMaxClasses = 4;
constexpr int kClassNameSize = 64;
struct ClassSlot {
  bool used;
  char name[kClassNameSize];
  WNDPROC proc;
};
ClassSlot classes[kMaxClasses];

Win32Window window;  // the only one
Win32Dc windowDc = {true, false, nullptr};

// Memory contexts are never deleted by the program; a few spare for tests.
constexpr int kMaxMemoryDcs = 16;
Win32Dc memoryDcs[kMaxMemoryDcs];

// One DIB section of up to 256 x 256 pixels: what the surface needs.
constexpr int kMaxBitmapPixels = 65536;
alignas(64) uint32_t bitmapPixels[kMaxBitmapPixels];
Win32GdiObject bitmap;
// What a fresh memory context has selected before the program selects its own.
Win32GdiObject stockBitmap = {true, false, 0, 0, nullptr};

Win32Cursor arrowCursor = {32512};
int cursorCount = 0;  // shown while >= 0

// Posted messages, oldest first. Far more than a frame's worth of input, but
// a stalled program (stopped, or swapped out) can come back to more: then the
// oldest repeatable input makes room, never what ends the program.
constexpr int kQueueSize = 1024;
MSG queue[kQueueSize];
int queueHead = 0;
int queueCount = 0;
bool quitPosted = false;
int quitCode = 0;
bool presentLost = false;  // once set, the program ends with code 1

bool keyDown[256];

// The window's timer: one at a time is all a window here needs.
struct Timer {
  bool set;
  UINT_PTR id;
  int64_t intervalTicks;
  int64_t dueTicks;
};
Timer timer;

bool sameClassName(const char* a, const char* b) {
  // Class names compare without regard to ASCII case.
  for (;; ++a, ++b) {
    char ca = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char cb = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

ClassSlot* findClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (ClassSlot& c : classes) {
    if (c.used && sameClassName(c.name, name)) return &c;
  }
  return nullptr;
}

bool isLiveWindow(HWND hwnd) { return hwnd == &window && window.alive; }

void copyTitle(const char* text) {
  if (text == nullptr) text = "";
  std::snprintf(window.title, sizeof window.title, "%s", text);
}

// Escape, Alt+F4, close commands and what follows them end the program: a
// full queue must not lose them.
bool endsProgram(const MSG& m) {
  switch (m.message) {
    case WM_KEYDOWN:
      return m.wParam == static_cast<WPARAM>(VK_ESCAPE);
    case WM_SYSKEYDOWN:
      return m.wParam == static_cast<WPARAM>(VK_F4) &&
             (static_cast<uint32_t>(m.lParam) & (1u << 29)) != 0;
    case WM_SYSCOMMAND:
      return (m.wParam & 0xFFF0u) == SC_CLOSE;
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_QUIT:
      return true;
    default:
      return false;
  }
}

// Key messages other than those: losing some only thins out a storm, and the
// keys' state read by GetAsyncKeyState stays right whatever is lost.
bool isRepeatableInput(const MSG& m) {
  const bool key = m.message == WM_KEYDOWN || m.message == WM_KEYUP ||
                   m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
  return key && !endsProgram(m);
}

// Removes the oldest repeatable input from a full queue; false when there is
// none. The messages before it move up one place, keeping their order.
bool dropOldestInput() {
  for (int i = 0; i < queueCount; ++i) {
    if (!isRepeatableInput(queue[(queueHead + i) % kQueueSize])) continue;
    for (int j = i; j > 0; --j) {
      queue[(queueHead + j) % kQueueSize] = queue[(queueHead + j - 1) % kQueueSize];
    }
    queueHead = (queueHead + 1) % kQueueSize;
    --queueCount;
    return true;
  }
  return false;
}

bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (queueCount == kQueueSize && !dropOldestInput()) return false;
  MSG& m = queue[(queueHead + queueCount) % kQueueSize];
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  ++queueCount;
  return true;
}

}  // namespace

// ---- input from the backend ----

void layerKeyEvent(int virtualKey, bool down, bool altDown) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  const bool wasDown = keyDown[virtualKey];
  keyDown[virtualKey] = down;
  if (!window.alive) return;
  // Key-message flags: repeat count 1, bit 29 Alt held, bit 30 previous
  // state, bit 31 released.
  uint32_t flags = 1u;
  if (altDown) flags |= 1u << 29;
  if (wasDown || !down) flags |= 1u << 30;
  if (!down) flags |= 1u << 31;
  UINT message;
  if (altDown) {
    message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  } else {
    message = down ? WM_KEYDOWN : WM_KEYUP;
  }
  postMessage(&window, message, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(flags));
}

void layerCloseRequest() {
  // What the close button does: a close command for the default handling.
  if (window.alive) postMessage(&window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void layerExposed() {
  if (window.alive) window.needsPaint = true;
}

// ---- window manager ----

extern "C" {

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
      windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      std::strlen(windowClass->lpszClassName) >= kClassNameSize ||
      findClass(windowClass->lpszClassName) != nullptr) {
    return 0;
  }
  for (int i = 0; i < kMaxClasses; ++i) {
    ClassSlot& c = classes[i];
    if (c.used) continue;
    c.used = true;
    std::snprintf(c.name, sizeof c.name, "%s", windowClass->lpszClassName);
    c.proc = windowClass->lpfnWndProc;
    return static_cast<ATOM>(0xC000 + i);  // where Windows numbers its classes
  }
  return 0;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE /*instance*/) {
  ClassSlot* c = findClass(className);
  if (c == nullptr) return FALSE;
  if (window.alive && window.proc == c->proc) return FALSE;  // still in use
  c->used = false;
  return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  if (instance == nullptr && cursorName == IDC_ARROW) return &arrowCursor;
  return nullptr;
}

int WINAPI GetSystemMetrics(int index) {
  int width = 0;
  int height = 0;
  if (!platformOpen() || !platformScreenSize(&width, &height)) return 0;
  if (index == SM_CXSCREEN) return width;
  if (index == SM_CYSCREEN) return height;
  return 0;
}

// Every window is a borderless popup that starts hidden; WS_EX_TOPMOST keeps
// it above ordinary windows. There is one window at a time, with no parent.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD /*style*/,
                            int x, int y, int width, int height, HWND parent, HMENU /*menu*/,
                            HINSTANCE /*instance*/, LPVOID /*param*/) {
  const ClassSlot* c = findClass(className);
  if (c == nullptr || parent != nullptr || window.alive || width <= 0 || height <= 0) {
    return nullptr;
  }
  if (!platformOpen()) return nullptr;
  if (!platformCreateWindow(windowName != nullptr ? windowName : "", x, y, width, height,
                            (exStyle & WS_EX_TOPMOST) != 0)) {
    return nullptr;
  }
  window.alive = true;
  window.destroying = false;
  window.visible = false;
  window.needsPaint = true;  // a new window is invalid until painted once
  window.proc = c->proc;
  copyTitle(windowName);
  // No creation record is passed: nothing here reads one.
  if (window.proc(&window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(&window);
    return nullptr;
  }
  return &window;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  if (!isLiveWindow(hwnd) || window.destroying) return FALSE;
  window.destroying = true;
  window.proc(hwnd, WM_DESTROY, 0, 0);
  window.alive = false;
  window.needsPaint = false;
  timer.set = false;  // a window's timers go with it
  platformDestroyWindow();
  return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
  cursorCount += show ? 1 : -1;
  if (platformOpen()) platformShowCursor(cursorCount >= 0);
  return cursorCount;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
  if (!isLiveWindow(hwnd)) return FALSE;
  const BOOL wasVisible = window.visible ? TRUE : FALSE;
  window.visible = cmdShow != SW_HIDE;
  platformShowWindow(window.visible);
  return wasVisible;
}

// There is no message filtering: the program reads every message.
BOOL WINAPI GetMessageA(MSG* msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/) {
  const bool displayOpen = platformOpen();
  bool waited = false;
  for (;;) {
    if (displayOpen && !waited) platformPumpEvents(false);
    waited = false;
    if (queueCount > 0) {
      *msg = queue[queueHead];
      queueHead = (queueHead + 1) % kQueueSize;
      --queueCount;
      return TRUE;
    }
    if (quitPosted) {
      quitPosted = false;
      msg->hwnd = nullptr;
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(quitCode);
      msg->lParam = 0;
      return FALSE;
    }
    if (window.alive && window.needsPaint) {
      msg->hwnd = &window;
      msg->message = WM_PAINT;
      msg->wParam = 0;
      msg->lParam = 0;
      return TRUE;
    }
    int64_t waitTicks = -1;  // no timer: until an event arrives
    if (window.alive && timer.set) {
      const int64_t now = platformClockTicks();
      if (now >= timer.dueTicks) {
        // Missed periods are not made up for, as on Windows.
        timer.dueTicks = now + timer.intervalTicks;
        msg->hwnd = &window;
        msg->message = WM_TIMER;
        msg->wParam = timer.id;
        msg->lParam = 0;
        return TRUE;
      }
      waitTicks = timer.dueTicks - now;
    }
    // Without a display nothing can ever arrive: an error, not a hang.
    if (!displayOpen) return -1;
    if (waitTicks < 0) {
      platformPumpEvents(true);
    } else {
      // Rounded up, so that the timer is due when the wait ends.
      const int64_t frequency = platformClockFrequency();
      const int64_t ms = frequency > 0 ? (waitTicks * 1000 + frequency - 1) / frequency : 1;
      platformWaitEvents(ms > 60000 ? 60000 : static_cast<int>(ms));
    }
    waited = true;
  }
}

// Character messages are not produced: nothing in the program reads them.
BOOL WINAPI TranslateMessage(const MSG* /*msg*/) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  // Messages still queued for a window that has gone are dropped.
  if (msg == nullptr || !isLiveWindow(msg->hwnd)) return 0;
  return window.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != nullptr && !isLiveWindow(hwnd)) return FALSE;
  return postMessage(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isLiveWindow(hwnd)) return 0;
  return window.proc(hwnd, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isLiveWindow(hwnd)) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the system's own.
      if ((wParam & 0xFFF0u) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_F4) && (static_cast<uint32_t>(lParam) & (1u << 29))) {
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PAINT: {
      // A window procedure that does not paint still validates the window.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return 0;
  }
}

void WINAPI PostQuitMessage(int exitCode) {
  quitPosted = true;
  quitCode = presentLost ? 1 : exitCode;
}

int WINAPI MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "Error";
  if (!platformMessageBox(caption, text)) {
    // No display to show it on: the same words where someone can read them.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
  }
  return IDOK;
}

HDC WINAPI BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!isLiveWindow(hwnd) || paint == nullptr) return nullptr;
  int width = 0;
  int height = 0;
  platformClientSize(&width, &height);
  paint->hdc = &windowDc;
  paint->fErase = FALSE;  // windows are never erased: there is no background
  paint->rcPaint.left = 0;
  paint->rcPaint.top = 0;
  paint->rcPaint.right = width;
  paint->rcPaint.bottom = height;
  window.needsPaint = false;
  return &windowDc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* /*paint*/) {
  return isLiveWindow(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hwnd, RECT* rect) {
  if (!isLiveWindow(hwnd) || rect == nullptr) return FALSE;
  int width = 0;
  int height = 0;
  platformClientSize(&width, &height);
  rect->left = 0;
  rect->top = 0;
  rect->right = width;
  rect->bottom = height;
  return TRUE;
}

// The whole window becomes invalid whatever the rectangle; erasing never
// happens.
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* /*rect*/, BOOL /*erase*/) {
  if (hwnd == nullptr) hwnd = &window;  // all windows
  if (!isLiveWindow(hwnd)) return FALSE;
  window.needsPaint = true;
  return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!isLiveWindow(hwnd)) return FALSE;
  copyTitle(text);
  platformSetTitle(window.title);
  return TRUE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (!isLiveWindow(hwnd) || text == nullptr || maxCount <= 0) return 0;
  const int written = std::snprintf(text, static_cast<size_t>(maxCount), "%s", window.title);
  return written < maxCount ? written : maxCount - 1;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (hwnd != nullptr && !isLiveWindow(hwnd)) return nullptr;
  return &windowDc;
}

int WINAPI ReleaseDC(HWND /*hwnd*/, HDC dc) { return dc == &windowDc ? 1 : 0; }

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerFunc) {
  if (!isLiveWindow(hwnd) || timerFunc != nullptr || id == 0) return 0;
  if (timer.set && timer.id != id) return 0;  // one timer at a time
  // Windows raises shorter intervals to 10 ms (USER_TIMER_MINIMUM).
  const int64_t ms = elapse < 10 ? 10 : elapse;
  const int64_t frequency = platformClockFrequency();
  timer.set = true;
  timer.id = id;
  timer.intervalTicks = frequency > 0 ? ms * frequency / 1000 : 0;
  timer.dueTicks = platformClockTicks() + timer.intervalTicks;
  return id;
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  if (vKey <= 0 || vKey > 255 || !keyDown[vKey]) return 0;
  return static_cast<SHORT>(-32768);  // bit 15 only: down now
}

// ---- GDI ----

HDC WINAPI CreateCompatibleDC(HDC /*dc*/) {
  for (Win32Dc& dc : memoryDcs) {
    if (dc.used) continue;
    dc.used = true;
    dc.memory = true;
    dc.bitmap = &stockBitmap;
    return &dc;
  }
  return nullptr;
}

// Only what the surface is: a top-down, 32-bit, uncompressed DIB of at most
// 65536 pixels, in the layer's own memory, one at a time.
HBITMAP WINAPI CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, UINT usage, void** bits,
                                void* section, DWORD /*offset*/) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || bits == nullptr || section != nullptr || usage != DIB_RGB_COLORS ||
      bitmap.used) {
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
      h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight >= 0 ||
      h.biWidth > kMaxBitmapPixels || -static_cast<int64_t>(h.biHeight) > kMaxBitmapPixels ||
      static_cast<int64_t>(h.biWidth) * -static_cast<int64_t>(h.biHeight) > kMaxBitmapPixels) {
    return nullptr;
  }
  bitmap.used = true;
  bitmap.selected = false;
  bitmap.width = h.biWidth;
  bitmap.height = -h.biHeight;
  bitmap.pixels = bitmapPixels;
  std::memset(bitmapPixels, 0, sizeof bitmapPixels);
  *bits = bitmapPixels;
  return &bitmap;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  bool known = false;
  for (const Win32Dc& d : memoryDcs) known = known || (&d == dc && d.used);
  if (!known || object == nullptr || !object->used) return nullptr;
  if (object->selected && dc->bitmap != object) return nullptr;  // selected elsewhere
  Win32GdiObject* previous = dc->bitmap;
  previous->selected = false;
  object->selected = object != &stockBitmap;
  dc->bitmap = object;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  if (object != &bitmap || !bitmap.used || bitmap.selected) return FALSE;
  bitmap.used = false;
  bitmap.pixels = nullptr;
  return TRUE;
}

// Copies from a memory context's bitmap to the window, scaled without
// smoothing; the fourth byte of each pixel is not shown. Mirroring (negative
// sizes) and raster operations other than SRCCOPY are not provided.
BOOL WINAPI StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC src,
                       int srcX, int srcY, int srcWidth, int srcHeight, DWORD rop) {
  if (dest != &windowDc || !window.alive || src == nullptr || !src->used || !src->memory ||
      rop != SRCCOPY) {
    return FALSE;
  }
  const Win32GdiObject* b = src->bitmap;
  if (b == nullptr || b->pixels == nullptr || destWidth < 0 || destHeight < 0 ||
      srcWidth <= 0 || srcHeight <= 0 || srcX < 0 || srcY < 0 || srcWidth > b->width - srcX ||
      srcHeight > b->height - srcY) {
    return FALSE;
  }
  if (destWidth == 0 || destHeight == 0) return TRUE;
  if (!platformPresent(b->pixels + static_cast<int64_t>(srcY) * b->width + srcX, b->width,
                       srcWidth, srcHeight, destX, destY, destWidth, destHeight)) {
    // Nothing can show the picture any more. Drawing on blind would spin a
    // core behind a frame rate that counts nothing; like a lost display, it
    // ends the program, with a report and a code that says it failed.
    if (!presentLost) {
      presentLost = true;
      std::fprintf(stderr, "Error: the picture can no longer be shown\n");
      std::fflush(stderr);
    }
    quitPosted = true;
    quitCode = 1;
    return FALSE;
  }
  return TRUE;
}

// ---- kernel ----

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FALSE;
  count->QuadPart = platformClockTicks();
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = platformClockFrequency();
  return TRUE;
}

}  // extern "C"
