// tarnel-render: runs the effect headless, exactly as the window would drive
// it, and writes the final surface, fields or picture, or a clip of the run.
#include <csignal>
#include <cstdio>

#include "common/grid.h"
#include "common/rng.h"
#include "common/version.h"
#include "effect/effect.h"
#include "replay/replay_loop.h"
#include "replay/scripted_keys.h"
#include "render_cli/output_file.h"
#include "render_cli/outputs.h"
#include "render_cli/progress.h"
#include "render_cli/render_options.h"

namespace {

RenderOptions options;
// Zeroed, like the bitmap the window creates.
uint32_t surface[kGridCells];

// The outputs asked for: their rows and their slots in output_file's table.
static_assert(kMaxOutputRows <= kMaxOutputs, "every output must find a slot");
int askedRows[kMaxOutputRows];
int askedSlots[kMaxOutputRows];
int askedCount = 0;

// A failed output: nothing is kept, of it or of the others.
int outputFailed(int slot, const char* cause) {
  char error[512];
  outputDescribe(slot, cause, error, sizeof error);
  for (int i = 0; i < askedCount; ++i) {
    if (kOutputs[askedRows[i]].abandon != nullptr) kOutputs[askedRows[i]].abandon();
  }
  outputsDiscard();
  std::fprintf(stderr, "tarnel-render: %s\n", error);
  return 1;
}

#ifndef _WIN32
// The outputs' handlers end the program with one line on stderr. A progress
// line may be on the terminal then: it is wiped first, so that the message
// does not run on from its end. Installed over theirs, which they then call.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction outputsAction[sizeof kStopSignals / sizeof kStopSignals[0]];

void onStopSignal(int sig) {
  progressClearFromSignal();
  for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    if (kStopSignals[i] == sig) outputsAction[i].sa_handler(sig);
  }
}

void clearProgressOnStop() {
  for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    struct sigaction& theirs = outputsAction[i];
    // Ignored and default dispositions stay as they are: no line to keep
    // clean behind a signal that is ignored or ends the program unseen.
    if (sigaction(kStopSignals[i], nullptr, &theirs) != 0 ||
        (theirs.sa_flags & SA_SIGINFO) != 0 || theirs.sa_handler == SIG_IGN ||
        theirs.sa_handler == SIG_DFL) {
      continue;
    }
    struct sigaction ours = theirs;
    ours.sa_handler = onStopSignal;
    sigaction(kStopSignals[i], &ours, nullptr);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  outputsInit();
#ifndef _WIN32
  clearProgressOnStop();
#endif
  char error[512];
  if (!parseRenderOptions(argc, argv, options, error, sizeof error)) {
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 2;
  }
  if (options.help) {
    printRenderUsage(stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tarnel-render %s\n", kTarnelVersion);
    return 0;
  }
  if (outputsAsked(options) == 0) {
    char outputs[128];
    listOutputs(outputs, sizeof outputs, nullptr);
    std::fprintf(stderr, "tarnel-render: nothing to write: give %s (see --help)\n", outputs);
    return 2;
  }
  for (int row = 0; row < kOutputCount; ++row) {
    if (options.paths[row] == nullptr) continue;
    const OutputRow& output = kOutputs[row];
    if (output.available != nullptr && !output.available(&options, error, sizeof error)) {
      std::fprintf(stderr, "tarnel-render: %s\n", error);
      return 2;
    }
    askedRows[askedCount] = row;
    askedSlots[askedCount++] = outputAdd(options.paths[row]);
  }

  // Every output is checked and opened before the run, so an unwritable
  // place is found at once rather than after a long simulation.
  const int prepared = outputsPrepare(error, sizeof error);
  if (prepared != 0) {
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return prepared;
  }
  // The writers start before the run too: an encoder that refuses the
  // clip's settings, or a target that takes no header, stops it at once.
  char cause[256];
  for (int i = 0; i < askedCount; ++i) {
    const OutputRow& output = kOutputs[askedRows[i]];
    if (output.open != nullptr &&
        !output.open(outputAt(askedSlots[i]).stream, options, cause, sizeof cause)) {
      return outputFailed(askedSlots[i], cause);
    }
  }
  // Those that take every frame, walked after each one.
  int framed[kMaxOutputRows];
  int framedCount = 0;
  for (int i = 0; i < askedCount; ++i) {
    if (kOutputs[askedRows[i]].frame != nullptr) framed[framedCount++] = i;
  }

  // Without --seed the generator keeps the calendar-time seed it got at start-up.
  if (options.haveSeed) rngSeed(options.seed);

  // What creating the window does, then one effectFrame per frame.
  startEffect(surface);
  static ReplayCursor cursor;
  startReplay(cursor);
  const Picture picture = {surface, kGridSide, kGridSide};
  progressStart(options.frames, !options.quiet);
  for (uint32_t frame = 0; frame < options.frames; ++frame) {
    prepareFrame(options, frame, cursor, scriptedKeyDown);
    effectFrame(0.0);
    for (int k = 0; k < framedCount; ++k) {
      const int i = framed[k];
      if (!kOutputs[askedRows[i]].frame(options, picture, frame, cause, sizeof cause)) {
        progressEnd();
        return outputFailed(askedSlots[i], cause);
      }
    }
    progressUpdate(frame + 1ull);
  }
  progressEnd();
  scriptedKeysReleaseAll();

  const RunEnd end = {picture, U, V, kGridCells};
  for (int i = 0; i < askedCount; ++i) {
    const OutputRow& output = kOutputs[askedRows[i]];
    if (!output.close(outputAt(askedSlots[i]).stream, options, end, cause, sizeof cause)) {
      return outputFailed(askedSlots[i], cause);
    }
  }
  if (!outputsCommit(error, sizeof error)) {
    outputsDiscard();
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 1;
  }
  return 0;
}
