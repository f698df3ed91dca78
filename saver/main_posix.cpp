// tarnel-saver: the toy's window procedure as an XScreenSaver hack, drawing
// into the window the daemon hands it (or one given by id, or the root
// window, or a window of its own when started by hand).
#include <cstdio>
#include <cstdlib>

#include "common/quoted.h"
#include "common/version.h"
#include "platform/platform.h"
#include "platform/platform_x11.h"
#include "saver/listing.h"
#include "saver/saver.h"
#include "saver/options.h"
#include "platform/win32.h"
#include "shell/window.h"

namespace {

// One line, whatever the argument held.
void reportBadArgument(const char* text) {
  char line[quotedSize(kQuotedNameMax)];
  quoteText(line, sizeof line, text, kQuotedNameMax);
  std::fprintf(stderr, "tarnel-saver: %s\n", line);
}

}  // namespace

int main(int argc, char** argv) {
  SaverOptions options;
  char error[256];
  if (!parseSaverOptions(argc, argv, &options, error, sizeof error)) {
    reportBadArgument(error);
    return 2;
  }
  if (options.help) {
    std::fputs(kSaverUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tarnel-saver %s\n", kTarnelVersion);
    return 0;
  }
  if (options.addToList) return listInXscreensaver();
  // As every hack does: Xlib reads the display's name from the environment.
  if (options.display != nullptr) setenv("DISPLAY", options.display, 1);

  unsigned long window = 0;  // 0: a window of its own
  if (options.target == SaverTarget::kWindowId) {
    window = options.windowId;
  } else if (const char* given = std::getenv("XSCREENSAVER_WINDOW");
             given != nullptr && given[0] != '\0') {
    if (!parseWindowId(given, &window)) {
      reportBadArgument("XSCREENSAVER_WINDOW does not hold a window id");
      return 2;
    }
  }

  x11SetProgramName("tarnel-saver");
  if (!platformOpen()) {
    std::fprintf(stderr, "tarnel-saver: cannot open the display\n");
    return 1;
  }
  if (window == 0 && options.target == SaverTarget::kRoot) window = x11RootWindow();
  if (window != 0) x11UseWindow(window);

  // Started by hand: a window a quarter of the screen, to try it in.
  int width = GetSystemMetrics(SM_CXSCREEN) / 2;
  int height = GetSystemMetrics(SM_CYSCREEN) / 2;
  if (width < 256) width = 256;
  if (height < 256) height = 256;

  saverSteerWindow(options.settings, saverClockSeed());
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(WNDCLASSEXA);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.lpszClassName = "Tarnel";
  HWND hwnd = nullptr;
  if (RegisterClassExA(&windowClass) != 0) {
    hwnd = CreateWindowExA(0, "Tarnel", "Tarnel", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // A window that is not ours has had its one line from the Xlib layer:
  // missing, or of a kind it cannot draw into. One that went away after
  // the daemon had already asked the hack to end is that ending.
  if (hwnd == nullptr) {
    if (x11CloseRequested()) {
      x11EndBySignal();
      return 0;
    }
    if (window == 0) std::fprintf(stderr, "tarnel-saver: cannot draw into a window of its own\n");
    return 1;
  }
  ShowWindow(hwnd, SW_SHOWDEFAULT);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Closed on a signal: the hack ends by that signal, as the daemon expects.
  // A picture that could no longer be shown keeps its exit code.
  if (msg.wParam == 0) x11EndBySignal();
  return static_cast<int>(msg.wParam);
}
