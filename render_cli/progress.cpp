#include "render_cli/progress.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

typedef std::chrono::steady_clock Clock;

bool shown;
// Set before the first byte of a line goes out and cleared only once the
// line is wiped, so that a signal arriving halfway through drawing it still
// finds something to clear.
volatile sig_atomic_t drawn;
// Back to the left margin and erase to the end of the line.
const char kClearLine[] = "\r\033[K";
uint64_t totalFrames;
Clock::time_point started;
Clock::time_point lastDrawn;

// Short runs finish before the first line would appear.
constexpr double kFirstAfterSeconds = 0.5;
constexpr double kRedrawSeconds = 0.25;

double secondsSince(Clock::time_point t, Clock::time_point now) {
  return std::chrono::duration<double>(now - t).count();
}

}  // namespace

void progressStart(uint64_t total, bool wanted) {
  shown = wanted && isatty(fileno(stderr));
  drawn = 0;
  totalFrames = total;
  started = Clock::now();
  lastDrawn = started;
}

void progressUpdate(uint64_t done) {
  if (!shown) return;
  const Clock::time_point now = Clock::now();
  const double elapsed = secondsSince(started, now);
  if (elapsed < kFirstAfterSeconds || secondsSince(lastDrawn, now) < kRedrawSeconds) return;
  lastDrawn = now;
  const double fps = static_cast<double>(done) / elapsed;
  const double percent =
      totalFrames == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(totalFrames);
  // Whole seconds left, capped so that a slow start cannot print nonsense.
  double left = fps > 0.0 ? static_cast<double>(totalFrames - done) / fps : 0.0;
  if (!(left >= 0.0) || left > 359999.0) left = 359999.0;
  const unsigned long s = static_cast<unsigned long>(left);
  drawn = 1;
  std::fprintf(stderr, "\r\033[Kframe %llu/%llu (%.0f%%), %.1f fps, %lu:%02lu:%02lu left",
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(totalFrames),
               percent, fps, s / 3600, (s / 60) % 60, s % 60);
  std::fflush(stderr);
}

void progressEnd() {
  if (drawn) {
    std::fputs(kClearLine, stderr);
    std::fflush(stderr);
  }
  drawn = 0;
}

void progressClearFromSignal() {
  if (!drawn) return;
#ifdef _WIN32
  const int written = _write(2, kClearLine, static_cast<unsigned>(sizeof kClearLine - 1));
#else
  const ssize_t written = write(2, kClearLine, sizeof kClearLine - 1);
#endif
  (void)written;
}
