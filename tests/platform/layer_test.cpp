// Message semantics of our Win32 layer, headless: what the toy's window
// procedure relies on, seen through a procedure that records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "tests/platform/headless.h"

namespace {

constexpr UINT kUserMessage = 0x0400;  // first private message number

struct Call {
  UINT message;
  WPARAM wParam;
  int depth;  // nesting: 1 for a call from the loop, 2 for one sent from inside it
};

std::vector<Call> calls;
int depth = 0;
LRESULT createResult = 0;
int quitCode = 7;
bool validateOnPaint = true;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++depth;
  calls.push_back({message, wParam, depth});
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      result = createResult;
      break;
    case WM_PAINT:
      if (validateOnPaint) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      } else {
        result = DefWindowProcA(hwnd, message, wParam, lParam);
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(quitCode);
      break;
    default:
      result = DefWindowProcA(hwnd, message, wParam, lParam);
      break;
  }
  --depth;
  return result;
}

class LayerTest : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    depth = 0;
    createResult = 0;
    quitCode = 7;
    validateOnPaint = true;
    WNDCLASSEXA c = {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = recordingProc;
    c.lpszClassName = "LayerTest";
    ASSERT_NE(RegisterClassExA(&c), 0);
  }

  void TearDown() override {
    if (hwnd != nullptr && DestroyWindow(hwnd)) {
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      }
    }
    UnregisterClassA("LayerTest", nullptr);
  }

  void create() {
    hwnd = CreateWindowExA(WS_EX_TOPMOST, "LayerTest", "Layer", WS_POPUP, 0, 0, 320, 200,
                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
  }

  // The next message, dispatched; its number.
  UINT next() {
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    last = msg;
    DispatchMessageA(&msg);
    return msg.message;
  }

  HWND hwnd = nullptr;
  MSG last = {};
};

std::vector<UINT> messagesOf(const std::vector<Call>& cs) {
  std::vector<UINT> out;
  for (const Call& c : cs) out.push_back(c.message);
  return out;
}

TEST_F(LayerTest, CreateHandlesWmCreateBeforeReturningAndPaintsFirst) {
  create();
  EXPECT_EQ(messagesOf(calls), std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(next(), WM_PAINT);  // a new window is invalid
  char title[32];
  EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 5);
  EXPECT_STREQ(title, "Layer");
}

TEST_F(LayerTest, PaintComesOnlyWhenNothingElseIsQueued) {
  create();
  InvalidateRect(hwnd, nullptr, FALSE);
  PostMessageA(hwnd, kUserMessage + 1, 0, 0);
  PostMessageA(hwnd, kUserMessage + 2, 0, 0);
  EXPECT_EQ(next(), kUserMessage + 1);
  EXPECT_EQ(next(), kUserMessage + 2);
  EXPECT_EQ(next(), WM_PAINT);
  // Validated by that paint: a message posted now comes with no paint before it.
  PostMessageA(hwnd, kUserMessage + 3, 0, 0);
  EXPECT_EQ(next(), kUserMessage + 3);
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_EQ(next(), WM_PAINT);
}

TEST_F(LayerTest, DefaultPaintHandlingValidates) {
  validateOnPaint = false;
  create();
  EXPECT_EQ(next(), WM_PAINT);
  PostMessageA(hwnd, kUserMessage, 0, 0);
  EXPECT_EQ(next(), kUserMessage);
}

TEST_F(LayerTest, KeysBecomeKeyMessagesAheadOfPaint) {
  create();
  pushKey(SDLK_a, true);
  pushKey(SDLK_ESCAPE, true);
  pushKey(SDLK_ESCAPE, false);
  pushKey(SDLK_a, false);
  pushKey(SDLK_F5, true);  // no code needed by the program, still a key message
  struct Expected {
    UINT message;
    WPARAM key;
    bool released;
  };
  const Expected expected[] = {{WM_KEYDOWN, 'A', false},
                               {WM_KEYDOWN, static_cast<WPARAM>(VK_ESCAPE), false},
                               {WM_KEYUP, static_cast<WPARAM>(VK_ESCAPE), true},
                               {WM_KEYUP, 'A', true},
                               {WM_KEYDOWN, static_cast<WPARAM>(VK_F1 + 4), false}};
  for (const Expected& e : expected) {
    EXPECT_EQ(next(), e.message);
    EXPECT_EQ(last.wParam, e.key);
    EXPECT_EQ((static_cast<uint32_t>(last.lParam) >> 31) != 0, e.released);
  }
  EXPECT_EQ(next(), WM_PAINT);
  // Key messages reach the procedure; the default handling ignores them.
  char title[8];
  EXPECT_GT(GetWindowTextA(hwnd, title, sizeof title), 0);
}

TEST_F(LayerTest, AsyncKeyStateFollowsTheKeyboard) {
  create();
  pushKey(SDLK_d, true);
  EXPECT_EQ(next(), WM_KEYDOWN);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('D')), 0x8000u);
  EXPECT_EQ(GetAsyncKeyState('E'), 0);
  pushKey(SDLK_d, false);
  EXPECT_EQ(next(), WM_KEYUP);
  EXPECT_EQ(GetAsyncKeyState('D'), 0);
  // Codes outside the table are simply up.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(LayerTest, SendIsSynchronousAndCloseDestroysThenQuits) {
  create();
  PostMessageA(hwnd, kUserMessage, 0, 0);  // still queued when the window goes
  calls.clear();
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(calls[1].message, WM_CLOSE);
  EXPECT_EQ(calls[2].message, WM_DESTROY);
  EXPECT_EQ(calls[0].depth, 1);
  EXPECT_EQ(calls[1].depth, 2);
  EXPECT_EQ(calls[2].depth, 3);
  EXPECT_EQ(SendMessageA(hwnd, kUserMessage, 0, 0), 0);

  calls.clear();
  MSG msg;
  // The message left for the destroyed window is dropped, no paint comes,
  // and the quit message ends the loop with the posted code.
  int got = 0;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    DispatchMessageA(&msg);
    ASSERT_LT(++got, 10);
  }
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(calls.empty());
  hwnd = nullptr;
}

// Every way the user or the system can ask the window to close ends in the
// same destruction and the same quit message.
struct CloseCase {
  const char* name;
  void (*request)();
};

const CloseCase kCloseCases[] = {
    {"Alt_F4",
     [] {
       pushKey(SDLK_LALT, true, KMOD_LALT);
       pushKey(SDLK_F4, true, KMOD_LALT);
     }},
    {"window_manager_close", [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
    {"SDL_quit_event", [] { pushEvent(SDL_QUIT); }},
    // SDL turns SIGTERM into its quit event; kill must close the toy.
    {"SIGTERM", [] { std::raise(SIGTERM); }},
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public LayerTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, EndsInDestroyAndQuit) {
  create();
  EXPECT_EQ(next(), WM_PAINT);
  GetParam().request();
  MSG msg;
  int got = 0;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    DispatchMessageA(&msg);
    ASSERT_LT(++got, 20) << "no quit message";
  }
  EXPECT_EQ(msg.wParam, 7u);
  const std::vector<UINT> seen = messagesOf(calls);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<UINT>(seen.end() - 3, seen.end()),
            (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  hwnd = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Requests, CloseTest, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

// A stalled program comes back to more input than its queue holds: the
// oldest key messages make room, and what ends the program is never lost.
constexpr int kStorm = 3000;  // key messages, well past the queue's size

const SDL_Keycode kStormKeys[] = {SDLK_a, SDLK_q, SDLK_p, SDLK_z, SDLK_SPACE};

void keyStorm() {
  for (int i = 0; i < kStorm / 2; ++i) {
    const SDL_Keycode key = kStormKeys[i % 5];
    pushKey(key, true);
    pushKey(key, false);
  }
}

struct OverflowCase {
  const char* name;
  void (*before)();  // pushed before the storm
  void (*after)();   // pushed after it
  UINT ending;       // the message that must come through
  WPARAM endingParam;
};

const OverflowCase kOverflowCases[] = {
    {"Escape_after_the_storm", [] {}, [] { pushKey(SDLK_ESCAPE, true); }, WM_KEYDOWN,
     static_cast<WPARAM>(VK_ESCAPE)},
    {"Escape_before_the_storm", [] { pushKey(SDLK_ESCAPE, true); }, [] {}, WM_KEYDOWN,
     static_cast<WPARAM>(VK_ESCAPE)},
    {"Alt_F4_after_the_storm",
     [] {},
     [] {
       pushKey(SDLK_LALT, true, KMOD_LALT);
       pushKey(SDLK_F4, true, KMOD_LALT);
     },
     WM_SYSKEYDOWN, static_cast<WPARAM>(VK_F4)},
    {"window_close_after_the_storm", [] {}, [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); },
     WM_SYSCOMMAND, SC_CLOSE},
    {"SDL_quit_after_the_storm", [] {}, [] { pushEvent(SDL_QUIT); }, WM_SYSCOMMAND, SC_CLOSE},
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class QueueOverflow : public LayerTest, public testing::WithParamInterface<OverflowCase> {};

TEST_P(QueueOverflow, KeepsWhatEndsTheProgramAndTheNewestInput) {
  const OverflowCase& c = GetParam();
  create();
  EXPECT_EQ(next(), WM_PAINT);
  c.before();
  keyStorm();
  c.after();
  // Everything arrives in one pump: the queue overflows before anything is
  // read. Read until the queue has run dry (a paint) or the window is gone.
  InvalidateRect(hwnd, nullptr, FALSE);
  std::vector<MSG> got;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_PAINT) {
    got.push_back(msg);
    DispatchMessageA(&msg);
    ASSERT_LT(got.size(), 2000u) << "more messages than the queue holds";
  }
  bool ended = false;
  for (const MSG& m : got) ended = ended || (m.message == c.ending && m.wParam == c.endingParam);
  EXPECT_TRUE(ended) << "the ending message was dropped";
  // What was dropped is the oldest input: the storm's messages that came
  // through are the newest ones, in order.
  std::vector<std::pair<UINT, WPARAM>> sent;
  for (int i = 0; i < kStorm / 2; ++i) {
    const WPARAM key = kStormKeys[i % 5] == SDLK_SPACE
                           ? static_cast<WPARAM>(VK_SPACE)
                           : static_cast<WPARAM>('A' + (kStormKeys[i % 5] - SDLK_a));
    sent.emplace_back(WM_KEYDOWN, key);
    sent.emplace_back(WM_KEYUP, key);
  }
  std::vector<std::pair<UINT, WPARAM>> kept;
  for (const MSG& m : got) {
    if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) &&
        m.wParam != static_cast<WPARAM>(VK_ESCAPE)) {
      kept.emplace_back(m.message, m.wParam);
    }
  }
  ASSERT_GT(kept.size(), 900u);
  ASSERT_LT(kept.size(), sent.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), sent.end() - static_cast<long>(kept.size())));
}

INSTANTIATE_TEST_SUITE_P(Storms, QueueOverflow, testing::ValuesIn(kOverflowCases),
                         [](const testing::TestParamInfo<OverflowCase>& info) {
                           return std::string(info.param.name);
                         });

// Messages the program posts itself are not input: a storm does not push
// them out either.
TEST_F(LayerTest, PostedMessagesOutliveAStorm) {
  create();
  EXPECT_EQ(next(), WM_PAINT);
  PostMessageA(hwnd, kUserMessage, 0, 0);
  keyStorm();
  EXPECT_EQ(next(), kUserMessage);
}

TEST_F(LayerTest, RefusedCreationDestroysAndReturnsNull) {
  createResult = -1;
  EXPECT_EQ(CreateWindowExA(WS_EX_TOPMOST, "LayerTest", "Layer", WS_POPUP, 0, 0, 320, 200,
                            nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(messagesOf(calls), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  MSG msg;
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));  // the quit WM_DESTROY posted
  // The layer is usable again afterwards.
  calls.clear();
  createResult = 0;
  create();
  EXPECT_EQ(messagesOf(calls), std::vector<UINT>{WM_CREATE});
}

TEST_F(LayerTest, ClassesMustBeWholeAndUnique) {
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = recordingProc;
  c.lpszClassName = "layertest";  // names ignore case: already registered
  EXPECT_EQ(RegisterClassExA(&c), 0);
  c.lpszClassName = "Other";
  c.cbSize = 48 - 1;  // a record of another size is not this structure
  EXPECT_EQ(RegisterClassExA(&c), 0);
  EXPECT_EQ(CreateWindowExA(0, "Unknown", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
}

TEST_F(LayerTest, TitleIsCopiedAndBounded) {
  create();
  std::string longTitle(1000, 'x');
  EXPECT_TRUE(SetWindowTextA(hwnd, longTitle.c_str()));
  char small[8];
  EXPECT_EQ(GetWindowTextA(hwnd, small, sizeof small), 7);
  EXPECT_STREQ(small, "xxxxxxx");
  char title[64];
  char text[] = "Tarnel [1.000 fps]";
  SetWindowTextA(hwnd, text);
  text[0] = 'X';  // the window keeps its own copy
  GetWindowTextA(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "Tarnel [1.000 fps]");
}

TEST_F(LayerTest, ClientAreaIsTheWindowFromTheOrigin) {
  create();
  RECT rc = {1, 2, 3, 4};
  ASSERT_TRUE(GetClientRect(hwnd, &rc));
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 200);
}

// SetTimer as on Windows: an interval under USER_TIMER_MINIMUM (10 ms),
// 0 included, is raised to it; longer ones are kept. A timer's period is
// waited for from the moment it is set, so its n-th WM_TIMER comes at least
// n intervals after SetTimer: a lower bound that no slow machine can break.
struct TimerCase {
  UINT elapse;
  int atLeastMs;  // the interval in force
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.elapse << " ms"; }

class TimerTest : public LayerTest, public testing::WithParamInterface<TimerCase> {};

double millisecondsNow() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

TEST_P(TimerTest, IntervalsUnderTenMillisecondsAreRaisedToTen) {
  constexpr UINT_PTR kId = 5;
  constexpr int kTimers = 8;
  create();
  EXPECT_EQ(next(), static_cast<UINT>(WM_PAINT));
  const double start = millisecondsNow();
  ASSERT_EQ(SetTimer(hwnd, kId, GetParam().elapse, nullptr), kId);
  for (int n = 1; n <= kTimers; ++n) {
    UINT message;
    do {
      message = next();
    } while (message != WM_TIMER);
    EXPECT_EQ(last.wParam, kId);
  }
  const double took = millisecondsNow() - start;
  EXPECT_GE(took, kTimers * GetParam().atLeastMs)
      << kTimers << " timers of " << GetParam().elapse << " ms came within " << took << " ms";
}

INSTANTIATE_TEST_SUITE_P(Elapse, TimerTest,
                         testing::Values(TimerCase{0, 10}, TimerCase{1, 10}, TimerCase{9, 10},
                                         TimerCase{10, 10}, TimerCase{25, 25}),
                         [](const testing::TestParamInfo<TimerCase>& info) {
                           return std::to_string(info.param.elapse) + "ms";
                         });

TEST(Counter, HasAFrequencyAndNeverGoesBack) {
  LARGE_INTEGER frequency = {0};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  LARGE_INTEGER before = {0};
  LARGE_INTEGER after = {0};
  QueryPerformanceCounter(&before);
  QueryPerformanceCounter(&after);
  EXPECT_GE(after.QuadPart, before.QuadPart);
}

}  // namespace
