// The toy's window procedure steered as the screensaver steers it, over our
// layer, headless: a frame only when the frame timer says so, the frame
// hooks around every frame, and closing as in the toy.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32.h"
#include "shell/window.h"
#include "tests/platform/headless.h"

namespace {

int framesBefore = 0;
int framesAfter = 0;
const uint32_t* surfaceSeen = nullptr;

void countBefore(double) { ++framesBefore; }
void countAfter(const uint32_t* surface, double) {
  ++framesAfter;
  surfaceSeen = surface;
}

double secondsNow() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST(SteeredWindow, PaintsOncePerFrameTimerWithItsHooksAround) {
  constexpr UINT kIntervalMs = 20;
  steerFrames(FrameSteering{countBefore, countAfter, kIntervalMs});
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = WindowProc;
  c.lpszClassName = "Tarnel";
  ASSERT_NE(RegisterClassExA(&c), 0);
  HWND hwnd = CreateWindowExA(0, "Tarnel", "Tarnel", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);

  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  ASSERT_EQ(msg.message, WM_PAINT) << "the first frame comes at once";
  DispatchMessageA(&msg);
  double lastTimer = -1.0;
  for (int frame = 1; frame <= 10; ++frame) {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    ASSERT_EQ(msg.message, WM_TIMER) << "frame " << frame << " came without its timer";
    // From one timer to the next is waited for: a lower bound, which no slow
    // machine can break.
    const double now = secondsNow();
    if (lastTimer >= 0.0) {
      EXPECT_GE(now - lastTimer, kIntervalMs * 0.001 * 0.9) << "frame " << frame;
    }
    lastTimer = now;
    DispatchMessageA(&msg);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    ASSERT_EQ(msg.message, WM_PAINT) << "frame " << frame;
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(framesBefore, 11);
  EXPECT_EQ(framesAfter, 11);
  EXPECT_NE(surfaceSeen, nullptr);

  // Closing is the toy's: the close command ends the loop with code 0, and
  // no timer message outlives the window.
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
  steerFrames(FrameSteering{nullptr, nullptr, 0});
}

}  // namespace
