// tarnel-render: runs the effect headless, exactly as the window would drive
// it, and writes the final surface, fields or picture, or a clip of the run.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "common/version.h"
#include "effect/effect.h"
#include "replay/replay_loop.h"
#include "replay/scripted_keys.h"
#include "render_cli/output_file.h"
#include "render_cli/png_out.h"
#include "render_cli/progress.h"
#include "render_cli/render_options.h"
#include "render_cli/video_out.h"

namespace {

RenderOptions options;
// Zeroed, like the bitmap the window creates.
uint32_t surface[kGridCells];
// Little-endian byte images of the outputs, independent of the host's order.
unsigned char byteBuffer[2 * kGridCells * 4];

void putLittleEndian(unsigned char* out, uint32_t word) {
  out[0] = static_cast<unsigned char>(word);
  out[1] = static_cast<unsigned char>(word >> 8);
  out[2] = static_cast<unsigned char>(word >> 16);
  out[3] = static_cast<unsigned char>(word >> 24);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A failed clip: nothing is kept, of it or of the other outputs.
int clipFailed(int slot, const char* cause) {
  char error[512];
  outputDescribe(slot, cause, error, sizeof error);
  videoAbandon();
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
    std::fputs(kRenderUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tarnel-render %s\n", kTarnelVersion);
    return 0;
  }
  if (options.pngPath != nullptr && !pngSupported()) {
    std::fprintf(stderr, "tarnel-render: --png is not available in this build\n");
    return 2;
  }
  if (options.videoPath != nullptr &&
      !videoFormatAvailable(options.videoFormat, error, sizeof error)) {
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 2;
  }

  // Every output is checked and opened before the run, so an unwritable
  // place is found at once rather than after a long simulation.
  const int surfaceOut = options.surfacePath != nullptr ? outputAdd(options.surfacePath) : -1;
  const int fieldsOut = options.fieldsPath != nullptr ? outputAdd(options.fieldsPath) : -1;
  const int pngOut = options.pngPath != nullptr ? outputAdd(options.pngPath) : -1;
  const int videoOut = options.videoPath != nullptr ? outputAdd(options.videoPath) : -1;
  const int prepared = outputsPrepare(error, sizeof error);
  if (prepared != 0) {
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return prepared;
  }
  // The encoder is started before the run too: a codec that refuses the
  // clip's settings, or a target that takes no header, stops it at once.
  char cause[256];
  if (videoOut >= 0 && !videoOpen(outputAt(videoOut).stream, options.videoFormat,
                                  options.videoWidth, options.videoHeight, options.fps, cause,
                                  sizeof cause)) {
    return clipFailed(videoOut, cause);
  }

  // Without --seed the generator keeps the calendar-time seed it got at start-up.
  if (options.haveSeed) rngSeed(options.seed);

  // What creating the window does, then one effectFrame per frame.
  startEffect(surface);
  static ReplayCursor cursor;
  startReplay(cursor);
  // Clip frame n is the picture after frame (n + 1) * every - 1, counted from 0.
  uint32_t untilClipFrame = options.every;
  progressStart(options.frames, !options.quiet);
  for (uint32_t frame = 0; frame < options.frames; ++frame) {
    prepareFrame(options, frame, cursor, scriptedKeyDown);
    effectFrame(0.0);
    if (videoOut >= 0 && --untilClipFrame == 0) {
      untilClipFrame = options.every;
      if (!videoAddFrame(surface, cause, sizeof cause)) {
        progressEnd();
        return clipFailed(videoOut, cause);
      }
    }
    progressUpdate(frame + 1ull);
  }
  progressEnd();
  scriptedKeysReleaseAll();
  if (videoOut >= 0 && !videoFinish(cause, sizeof cause)) return clipFailed(videoOut, cause);

  bool ok = true;
  if (surfaceOut >= 0) {
    for (int i = 0; i < kGridCells; ++i) putLittleEndian(byteBuffer + 4 * i, surface[i]);
    ok = outputWrite(surfaceOut, byteBuffer, kSurfaceBytes, error, sizeof error);
  }
  if (ok && fieldsOut >= 0) {
    for (int i = 0; i < kGridCells; ++i) {
      putLittleEndian(byteBuffer + 4 * i, floatBits(U[i]));
      putLittleEndian(byteBuffer + 4 * (kGridCells + i), floatBits(V[i]));
    }
    ok = outputWrite(fieldsOut, byteBuffer, sizeof byteBuffer, error, sizeof error);
  }
  if (ok && pngOut >= 0) {
    ok = writeSurfacePng(outputAt(pngOut).stream, surface, options.scale, cause, sizeof cause);
    if (!ok) outputDescribe(pngOut, cause, error, sizeof error);
  }
  if (ok) ok = outputsCommit(error, sizeof error);
  if (!ok) {
    outputsDiscard();
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 1;
  }
  return 0;
}
