// The toy's own window procedure and entry point over our layer, headless:
// frames, captions, keys reaching the effect, closing, and the start-up
// failure. The full program under a real X server is tested by
// window_e2e.sh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "effect/effect.h"
#include "effect/keys.h"
#include "platform/platform.h"
#include "platform/win32.h"
#include "shell/window.h"
#include "tests/platform/headless.h"

namespace {

std::string titleOf(HWND hwnd) {
  char title[600];
  GetWindowTextA(hwnd, title, sizeof title);
  return title;
}

// The rate of a caption "Tarnel [N.NNN fps]", or -1 when it has another form.
double captionRate(const std::string& title) {
  const std::string head = "Tarnel [";
  const std::string tail = " fps]";
  if (title.size() <= head.size() + tail.size() || title.compare(0, head.size(), head) != 0 ||
      title.compare(title.size() - tail.size(), tail.size(), tail) != 0) {
    return -1;
  }
  const std::string number = title.substr(head.size(), title.size() - head.size() - tail.size());
  const size_t dot = number.find('.');
  if (dot == 0 || dot == std::string::npos || number.size() - dot != 4) return -1;
  for (size_t i = 0; i < number.size(); ++i) {
    if (i != dot && (number[i] < '0' || number[i] > '9')) return -1;
  }
  return std::strtod(number.c_str(), nullptr);
}

void registerToyClass() {
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = WindowProc;
  c.lpszClassName = "Tarnel";
  ASSERT_NE(RegisterClassExA(&c), 0);
}

// The next message must be a paint; it runs one frame.
void paintOnce() {
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  ASSERT_EQ(msg.message, WM_PAINT);
  DispatchMessageA(&msg);
}

bool surfaceIsZero() {
  for (int i = 0; i < 65536; ++i) {
    if (surfacePixels[i] != 0) return false;
  }
  return true;
}

// One window per process, as in the toy: the surface bitmap is made once.
TEST(ToyWindow, FramesCaptionsKeysAndEscape) {
  registerToyClass();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 640, 360,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Creation made the surface, reset the fields and asked for the first paint.
  ASSERT_NE(surfacePixels, nullptr);
  EXPECT_TRUE(surfaceIsZero());
  EXPECT_EQ(U[0], 0.5f);
  EXPECT_EQ(U[65535], 0.5f);
  EXPECT_EQ(titleOf(hwnd), "Tarnel");

  for (int frame = 0; frame < 5; ++frame) {
    paintOnce();
    const std::string title = titleOf(hwnd);
    EXPECT_GT(captionRate(title), 0.0) << title;
  }
  EXPECT_FALSE(surfaceIsZero());
  // Preset Q applied by the first frame.
  EXPECT_EQ(params.feed, 0.016f);

  // A held letter reaches the effect through GetAsyncKeyState.
  pushKey(SDLK_d, true);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  ASSERT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(DispatchMessageA(&msg), 0);  // swallowed, the window stays
  paintOnce();
  const ReactionParams* d = findPreset('D');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::memcmp(&params, d, sizeof params), 0);
  pushKey(SDLK_d, false);
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_KEYUP);
  DispatchMessageA(&msg);

  // Escape sends the close command: the window is gone when it returns.
  EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0), 0);
  char gone[8];
  EXPECT_EQ(GetWindowTextA(hwnd, gone, sizeof gone), 0);
  ASSERT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
}

TEST(ToyWindow, AltF4ClosesOtherKeysDoNot) {
  registerToyClass();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 64, 64,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  const WPARAM keys[] = {'A', 'P', VK_F4, VK_RETURN, VK_SPACE};
  for (WPARAM key : keys) {
    EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, key, 1), 0);
    EXPECT_EQ(titleOf(hwnd), "Tarnel") << key;  // still there
  }
  SendMessageA(hwnd, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1 | 1u << 29));
  MSG msg;
  ASSERT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 0u);
}

TEST(ToyWindow, ClockReadsSecondsForward) {
  const double a = clockSeconds();
  const double b = clockSeconds();
  EXPECT_GT(a, 0.0);
  EXPECT_GE(b, a);
}

// The caption's rate is 1 / (this paint's clock reading - the previous
// one's), the previous being the window's creation for the first paint. The
// test reads the same clock before and after each event, so each reading lies
// in a known bracket, and the rate within the bounds those brackets give,
// however fast or slow the machine. The pauses keep the time since creation
// well apart from the time between two paints.
TEST(ToyWindow, CaptionRateIsTheTimeSinceThePreviousPaint) {
  registerToyClass();
  struct Bracket {
    double before, after;
  };
  auto pause = [] {
    const double end = clockSeconds() + 0.1;
    while (clockSeconds() < end) SDL_Delay(5);
  };
  Bracket previous;
  previous.before = clockSeconds();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 64, 64,
                              nullptr, nullptr, nullptr, nullptr);
  previous.after = clockSeconds();
  ASSERT_NE(hwnd, nullptr);
  pause();
  pause();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Bracket paint;
    paint.before = clockSeconds();
    paintOnce();
    paint.after = clockSeconds();
    const std::string title = titleOf(hwnd);
    const double rate = captionRate(title);
    // Printed to three decimals.
    EXPECT_GE(rate, 1.0 / (paint.after - previous.before) - 0.0005) << title;
    EXPECT_LE(rate, 1.0 / (paint.before - previous.after) + 0.0005) << title;
    previous = paint;
    pause();
  }
}

// A steering that holds frames, as the page's pause does: a held paint runs
// no hook and no effect frame, leaves the surface and the caption as they
// are, and asks for the next paint as every paint does.
int heldHooksRun = 0;
bool holding = false;
void countHook(double) { ++heldHooksRun; }
bool holdWhileAsked() { return holding; }

TEST(SteeredWindow, HeldFramesRunNothingAndKeepThePicture) {
  steerFrames(FrameSteering{countHook, nullptr, 0, holdWhileAsked});
  registerToyClass();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 64, 64,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  paintOnce();
  paintOnce();
  ASSERT_EQ(heldHooksRun, 2);
  const std::string caption = titleOf(hwnd);
  static uint32_t picture[65536];
  std::memcpy(picture, surfacePixels, sizeof picture);
  const float v = V[12345];

  holding = true;
  for (int paint = 0; paint < 3; ++paint) paintOnce();
  EXPECT_EQ(heldHooksRun, 2);
  EXPECT_EQ(V[12345], v) << "the effect ran";
  EXPECT_EQ(std::memcmp(picture, surfacePixels, sizeof picture), 0);
  EXPECT_EQ(titleOf(hwnd), caption);

  holding = false;
  paintOnce();
  EXPECT_EQ(heldHooksRun, 3);
  EXPECT_NE(std::memcmp(picture, surfacePixels, sizeof picture), 0);
  EXPECT_GT(captionRate(titleOf(hwnd)), 0.0);
  DestroyWindow(hwnd);
  steerFrames(FrameSteering{nullptr, nullptr, 0, nullptr});
}

// WinMain runs in a child process of its own: the toy's state is per process.
class ToyEntry : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int runToy() {
  static char commandLine[] = "--ignored --arguments";
  return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}

TEST_F(ToyEntry, EscapeEndsTheLoopWithCodeZero) {
  EXPECT_EXIT(
      {
        pushKey(SDLK_ESCAPE, true);  // waiting before the window exists
        const int code = runToy();
        std::fprintf(stderr, "WinMain returned %d\n", code);
        std::exit(code == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "WinMain returned 0");
}

// The toy stalled while a key storm came in, past the size of its queue, and
// Escape last of all: the oldest keys are dropped, not Escape.
void keyStormThenEscape() {
  const SDL_Keycode keys[] = {SDLK_a, SDLK_p, SDLK_x, SDLK_SPACE};
  for (int i = 0; i < 1500; ++i) {
    pushKey(keys[i % 4], true);
    pushKey(keys[i % 4], false);
  }
  pushKey(SDLK_ESCAPE, true);
}

TEST_F(ToyEntry, EscapeAfterAKeyStormEndsTheLoopWithCodeZero) {
  EXPECT_EXIT(
      {
        alarm(120);  // a lost Escape would leave the toy drawing for ever
        keyStormThenEscape();
        const int code = runToy();
        std::fprintf(stderr, "WinMain returned %d\n", code);
        std::exit(code == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "WinMain returned 0");
}

// The window's pictures stop being showable while it runs (here: it grows
// too large for any window surface or renderer). StretchBlt says so once,
// and the loop ends with code 1 rather than drawing blind.
int presentUntilItFails() {
  registerToyClass();
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 320, 200,
                              nullptr, nullptr, nullptr, nullptr);
  if (hwnd == nullptr) return 10;
  MSG msg;
  if (!GetMessageA(&msg, nullptr, 0, 0) || msg.message != WM_PAINT) return 11;
  DispatchMessageA(&msg);  // a frame, shown
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 1000 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
  if (window == nullptr) return 12;
  SDL_SetWindowSize(window, 1 << 30, 1 << 30);
  for (int frame = 0; frame < 3; ++frame) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
    DispatchMessageA(&msg);
  }
  return 13;  // still drawing
}

TEST_F(ToyEntry, PicturesThatCannotBeShownEndTheLoopWithCodeOne) {
  EXPECT_EXIT(std::exit(presentUntilItFails()), testing::ExitedWithCode(1),
              "^Error: the picture can no longer be shown\n$");
}

struct FailureCase {
  const char* name;
  void (*arrange)();
};

const FailureCase kFailures[] = {
    // The class name is taken: registration fails.
    {"class_registration",
     [] {
       WNDCLASSEXA c = {};
       c.cbSize = sizeof c;
       c.lpfnWndProc = DefWindowProcA;
       c.lpszClassName = "Tarnel";
       RegisterClassExA(&c);
     }},
    // The layer's only surface bitmap is taken: WM_CREATE refuses the window.
    {"surface",
     [] {
       BITMAPINFO info = {};
       info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
       info.bmiHeader.biWidth = 256;
       info.bmiHeader.biHeight = -256;
       info.bmiHeader.biPlanes = 1;
       info.bmiHeader.biBitCount = 32;
       void* bits = nullptr;
       CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
     }},
    // No display at all: the toy's own drivers, not SDL's headless one.
    {"display", [] { platformUseHeadlessDriver(false); }},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ToyFailure : public ToyEntry, public testing::WithParamInterface<FailureCase> {};

TEST_P(ToyFailure, ReportsAndExitsWithCodeZero) {
  EXPECT_EXIT(
      {
        GetParam().arrange();
        std::exit(runToy());
      },
      // Other libraries may have their own say first (libwayland does,
      // without a runtime directory); the report is a line of its own.
      testing::ExitedWithCode(0), "(^|\n)Error: Couldn't create window!\n$");
}

INSTANTIATE_TEST_SUITE_P(Causes, ToyFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
