// The page's entry. A page without query parameters is the toy: the same
// WinMain, window procedure and paint cycle as on the desktop, over our Win32
// layer and the browser backend (platform_web.cpp). A page with them is a
// replay link, index.html?seed=N&frames=N&keys=SCHEDULE: tarnel-render's
// options under the same names, parsed by the grammar it parses them with
// (replay/run_options.h) and run the way tarnel-render runs them, so the
// canvas ends up holding the surface that tarnel-render writes for the same
// options.
//
// The page (web/page.js) passes each query parameter as one argument,
// "--name=value".
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "platform/platform.h"
#include "platform/platform_web.h"
#include "replay/run_options.h"
#include "shell/window.h"

namespace {

RunOptions options;
// Zeroed, like the bitmap the window creates and tarnel-render's surface.
uint32_t surface[kGridCells];

// Frames run between two looks at the clock and the picture shown after
// each slice: the page stays responsive while a long replay runs.
constexpr double kSliceMilliseconds = 12.0;

// Of tarnel-render's options, a link takes those that say what to run; the
// outputs are the page itself.
bool onlyRunOptions(int argc, char** argv, char* error, size_t errorSize) {
  static const char* const kAllowed[] = {"--seed=", "--frames=", "--keys="};
  for (int i = 1; i < argc; ++i) {
    bool allowed = false;
    for (const char* prefix : kAllowed) {
      allowed = allowed || std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0;
    }
    if (!allowed) {
      // The name as tarnel-render quotes values: at most 40 characters,
      // control bytes as \xNN, so that the message stays one readable line.
      const char* name = argv[i] + (std::strncmp(argv[i], "--", 2) == 0 ? 2 : 0);
      char quoted[40 * 4 + sizeof "..."];
      size_t o = 0;
      size_t n = 0;
      for (; name[n] != '\0' && name[n] != '=' && n < 40; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        o += static_cast<size_t>(c < 0x20 || c == 0x7F
                                     ? std::snprintf(quoted + o, sizeof quoted - o, "\\x%02x", c)
                                     : std::snprintf(quoted + o, sizeof quoted - o, "%c", c));
      }
      std::snprintf(quoted + o, sizeof quoted - o, "%s",
                    name[n] != '\0' && name[n] != '=' ? "..." : "");
      std::snprintf(error, errorSize, "unknown parameter '%s' (a link takes seed, frames and keys)",
                    quoted);
      return false;
    }
  }
  return true;
}

void showReplay(uint32_t seed, uint32_t frame) {
  platformPresent(surface, kGridSide, kGridSide, kGridSide, 0, 0, kGridSide, kGridSide);
  char title[96];
  std::snprintf(title, sizeof title, "Tarnel [seed %lu, frame %lu of %lu]",
                static_cast<unsigned long>(seed), static_cast<unsigned long>(frame),
                static_cast<unsigned long>(options.frames));
  platformSetTitle(title);
}

int replay(int argc, char** argv) {
  char error[512];
  if (!onlyRunOptions(argc, argv, error, sizeof error) ||
      !parseRunArguments(argc, argv, options, error, sizeof error)) {
    webShowMessage(error);
    return 2;
  }
  // Without a seed the generator keeps the clock's, as in tarnel-render; it
  // is still in the first word of the state, since nothing has drawn from it
  // yet, and the title shows it so that the run can be linked again.
  if (options.haveSeed) rngSeed(options.seed);
  const uint32_t seed = randomState.s0;

  // The keyboard of a replay is the schedule: the layer's key state takes
  // its letters, and nothing from the real keyboard is pumped in.
  platformOpen();
  platformCreateWindow("Tarnel", 0, 0, kGridSide, kGridSide, false);
  startEffect(surface);
  int cursor = 0;
  uint32_t frame = 0;
  double effectMilliseconds = 0.0;
  double bestSlice = -1.0;  // the fastest whole slice's time per frame
  for (;;) {
    // Timed per slice, not per frame: the browser's clock is coarse.
    const double sliceStart = emscripten_get_now();
    const double sliceEnd = sliceStart + kSliceMilliseconds;
    const uint32_t sliceFirst = frame;
    while (frame < options.frames && emscripten_get_now() < sliceEnd) {
      const uint32_t letters = keysForFrame(options, frame, cursor);
      for (int k = 0; k < 26; ++k) layerKeyEvent('A' + k, ((letters >> k) & 1u) != 0, false);
      effectFrame(0.0);
      ++frame;
    }
    const double sliceMilliseconds = emscripten_get_now() - sliceStart;
    effectMilliseconds += sliceMilliseconds;
    if (frame < options.frames && frame > sliceFirst) {
      const double perFrame = sliceMilliseconds / (frame - sliceFirst);
      if (bestSlice < 0.0 || perFrame < bestSlice) bestSlice = perFrame;
    }
    showReplay(seed, frame);
    if (frame == options.frames) break;
    webWaitFrame();
  }
  for (int k = 0; k < 26; ++k) layerKeyEvent('A' + k, false, false);
  webReplayDone(frame > 0 ? effectMilliseconds / frame : 0.0, bestSlice);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return replay(argc, argv);
  static char emptyCommandLine[] = "";
  return WinMain(nullptr, nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}
