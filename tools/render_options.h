// Command line of tarnel-render, parsed into a plain record with fixed
// storage. Parsing runs nothing and writes nothing, so a bad command line is
// rejected before any work starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/output_file.h"  // kMaxPathLength: longer output names are refused

constexpr int kMaxKeyEvents = 4096;

// Letters held while one frame polls its keys: bit (letter - 'A').
struct KeyEvent {
  uint32_t frame;
  uint32_t letters;
};

// Clip formats, chosen by the --video file's extension.
enum VideoFormat { kVideoNone, kVideoMp4, kVideoWebm, kVideoMkv, kVideoApng };

// Largest clip accepted: 8K UHD, either way round.
constexpr uint32_t kMaxVideoSide = 7680;
constexpr uint64_t kMaxVideoPixels = 7680ull * 4320ull;

struct RenderOptions {
  bool help;
  bool version;
  bool haveSeed;
  uint32_t seed;
  uint32_t frames;  // effectFrame calls after start-up; default 1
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
  // Sorted by frame; a frame named more than once has its letters merged.
  int keyEventCount;
  KeyEvent keyEvents[kMaxKeyEvents];
};

// Fills `out` from argv[1..argc-1]. On failure writes one line (no prefix,
// no newline) into `error` and returns false.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize);

// Parses a key schedule "FRAME:LETTERS[,FRAME:LETTERS...]" into `out`
// (keyEventCount and keyEvents), checking frames against `frames`.
bool parseKeySchedule(const char* text, uint32_t frames, RenderOptions& out, char* error,
                      size_t errorSize);

// The letters of `events` held in `frame` (bit letter - 'A'); `cursor` walks
// the sorted events and must start at 0 with frames visited in order.
uint32_t keysForFrame(const RenderOptions& options, uint32_t frame, int& cursor);

// The clip format for a file name, from its extension (any case);
// kVideoNone for an extension no format claims.
VideoFormat videoFormatForPath(const char* path);

// Frames a clip holds: every K-th frame of the run.
uint32_t videoFrameCount(const RenderOptions& options);

extern const char kRenderUsage[];
