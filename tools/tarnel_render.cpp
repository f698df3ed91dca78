// tarnel-render: runs the effect headless, exactly as the window would drive
// it, and writes the final surface, fields or picture, or a clip of the run.
#include <cstdio>
#include <cstring>

#include "common/grid.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "shell/scripted_keys.h"
#include "tools/output_file.h"
#include "tools/png_out.h"
#include "tools/progress.h"
#include "tools/render_options.h"
#include "tools/video_out.h"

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

bool writeBytes(OutputFile& out, const unsigned char* data, size_t size, char* error,
                size_t errorSize) {
  if (std::fwrite(data, 1, size, out.stream) != size) {
    std::snprintf(error, errorSize, "cannot write '%.300s': short write", out.path);
    return false;
  }
  return true;
}

enum { kSurfaceOut, kFieldsOut, kPngOut, kVideoOut, kOutputs };

void discardAll(OutputFile (&outputs)[kOutputs]) {
  videoAbandon();
  for (OutputFile& f : outputs) outputDiscard(f);
}

}  // namespace

int main(int argc, char** argv) {
  char error[512];
  if (!parseRenderOptions(argc, argv, options, error, sizeof error)) {
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 2;
  }
  if (options.help) {
    std::fputs(kRenderUsage, stdout);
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

  // Every output is created before the run, so an unwritable place is found
  // at once rather than after a long simulation.
  static OutputFile outputs[kOutputs];
  const char* paths[kOutputs] = {options.surfacePath, options.fieldsPath, options.pngPath,
                                 options.videoPath};
  for (int o = 0; o < kOutputs; ++o) {
    if (paths[o] == nullptr) continue;
    if (!outputOpen(outputs[o], paths[o], error, sizeof error)) {
      discardAll(outputs);
      std::fprintf(stderr, "tarnel-render: %s\n", error);
      return 1;
    }
  }
  // The encoder is started before the run too: a codec that refuses the
  // clip's settings stops it at once.
  OutputFile& clip = outputs[kVideoOut];
  if (clip.stream != nullptr &&
      !videoOpen(clip.stream, options.videoFormat, options.videoWidth, options.videoHeight,
                 options.fps, error, sizeof error)) {
    discardAll(outputs);
    std::fprintf(stderr, "tarnel-render: cannot write '%.300s': %s\n", clip.path, error);
    return 1;
  }

  // Without --seed the generator keeps the calendar-time seed it got at start-up.
  if (options.haveSeed) rngSeed(options.seed);

  // What creating the window does, then one effectFrame per frame.
  startEffect(surface);
  int cursor = 0;
  bool ok = true;
  // Clip frame n is the picture after frame (n + 1) * every - 1, counted from 0.
  uint32_t untilClipFrame = options.every;
  progressStart(options.frames, !options.quiet);
  for (uint32_t frame = 0; frame < options.frames; ++frame) {
    const uint32_t letters = keysForFrame(options, frame, cursor);
    for (int k = 0; k < 26; ++k) scriptedKeyDown('A' + k, (letters >> k) & 1u);
    effectFrame(0.0);
    if (clip.stream != nullptr && --untilClipFrame == 0) {
      untilClipFrame = options.every;
      if (!videoAddFrame(surface, error, sizeof error)) {
        ok = false;
        break;
      }
    }
    progressUpdate(frame + 1ull);
  }
  progressEnd();
  scriptedKeysReleaseAll();
  if (!ok) {
    discardAll(outputs);
    std::fprintf(stderr, "tarnel-render: cannot write '%.300s': %s\n", clip.path, error);
    return 1;
  }
  if (clip.stream != nullptr && !videoFinish(error, sizeof error)) {
    discardAll(outputs);
    std::fprintf(stderr, "tarnel-render: cannot write '%.300s': %s\n", clip.path, error);
    return 1;
  }

  if (outputs[kSurfaceOut].stream != nullptr) {
    for (int i = 0; i < kGridCells; ++i) putLittleEndian(byteBuffer + 4 * i, surface[i]);
    ok = writeBytes(outputs[kSurfaceOut], byteBuffer, kSurfaceBytes, error, sizeof error);
  }
  if (ok && outputs[kFieldsOut].stream != nullptr) {
    for (int i = 0; i < kGridCells; ++i) {
      putLittleEndian(byteBuffer + 4 * i, floatBits(U[i]));
      putLittleEndian(byteBuffer + 4 * (kGridCells + i), floatBits(V[i]));
    }
    ok = writeBytes(outputs[kFieldsOut], byteBuffer, sizeof byteBuffer, error, sizeof error);
  }
  if (ok && outputs[kPngOut].stream != nullptr) {
    ok = writeSurfacePng(outputs[kPngOut].stream, surface, options.scale, error, sizeof error);
  }
  for (int o = 0; ok && o < kOutputs; ++o) {
    ok = outputCommit(outputs[o], error, sizeof error);
  }
  if (!ok) {
    discardAll(outputs);
    std::fprintf(stderr, "tarnel-render: %s\n", error);
    return 1;
  }
  return 0;
}
