// Command line of tarnel-render, parsed into a plain record with fixed
// storage. Parsing runs nothing and writes nothing, so a bad command line is
// rejected before any work starts.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMaxKeyEvents = 4096;
// Output names longer than this are refused; the temporary name beside the
// file needs room for a suffix in fixed storage.
constexpr size_t kMaxPathLength = 4000;

// Letters held while one frame polls its keys: bit (letter - 'A').
struct KeyEvent {
  uint32_t frame;
  uint32_t letters;
};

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

extern const char kRenderUsage[];
