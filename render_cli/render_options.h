// Command line of tarnel-render: what to run (replay/'s grammar, shared
// with the page's links) and what to write, parsed into a plain record with
// fixed storage. Parsing runs nothing and writes nothing, so a bad command
// line is rejected before any work starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "replay/run_options.h"

// Clip formats, chosen by the --video file's extension.
enum VideoFormat { kVideoNone, kVideoMp4, kVideoWebm, kVideoMkv, kVideoApng };

// Largest clip accepted: 8K UHD, either way round.
constexpr uint32_t kMaxVideoSide = 7680;
constexpr uint64_t kMaxVideoPixels = 7680ull * 4320ull;

// Largest .mkv and .webm clips, so that the process stays under 1 GB. Both
// encoders allocate a worst-case buffer when they start and zero it, which
// makes all of it resident whatever the picture: FFmpeg 5.1's FFV1 encoder
// 148 bytes a pixel for its output packet, libvpx 1.12's VP9 encoder 48 for
// its tokens (measured peaks: .mkv 165 bytes a pixel, .webm 75, plus about
// 50 MB). .mp4 and .apng stay under 1 GB at every size.
constexpr uint64_t kMaxMkvPixels = 5000000;
constexpr uint64_t kMaxWebmPixels = 11000000;

// The run's own options (seed, frames, keys) come from RunOptions.
struct RenderOptions : RunOptions {
  bool help;
  bool version;
  uint32_t scale;   // PNG enlargement, 1..16; default 1
  const char* surfacePath;  // nullptr when not asked for; "-" is stdout
  const char* fieldsPath;
  const char* pngPath;
  const char* videoPath;
  VideoFormat videoFormat;  // kVideoNone without --video
  uint32_t videoWidth;      // default: the picture times --scale
  uint32_t videoHeight;
  uint32_t every;           // a clip frame every K frames; default 1
  uint32_t fps;             // the clip's frame rate; default 60
  bool quiet;               // no progress line
};

// Fills `out` from argv[1..argc-1]. On failure writes one line (no prefix,
// no newline) into `error` and returns false.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize);

// The clip format for a file name, from its extension (any case);
// kVideoNone for an extension no format claims.
VideoFormat videoFormatForPath(const char* path);

// Frames a clip holds: every K-th frame of the run.
uint32_t videoFrameCount(const RenderOptions& options);

extern const char kRenderUsage[];
