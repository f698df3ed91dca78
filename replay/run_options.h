// What to run: the seed, the number of frames and the key schedule. One
// grammar for tarnel-render's command line and the page's replay links, so
// that a link and a command with the same values run the same frames.
// Parsing fills fixed storage and runs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMaxKeyEvents = 4096;

// Letters held while one frame polls its keys: bit (letter - 'A').
struct KeyEvent {
  uint32_t frame;
  uint32_t letters;
};

struct RunOptions {
  bool haveSeed;
  uint32_t seed;
  uint32_t frames;  // effectFrame calls after start-up; default 1
  // Sorted by frame; a frame named more than once has its letters merged.
  int keyEventCount;
  KeyEvent keyEvents[kMaxKeyEvents];
};

// What a parser has seen of the run's options so far, so that a repeated
// option is refused and the schedule is checked once the run length is
// known, whatever the order of the options.
struct RunOptionsSeen {
  bool frames;
  const char* keysText;
};

// Starts `out` with the defaults (no seed, 1 frame, no keys).
void defaultRunOptions(RunOptions& out, RunOptionsSeen& seen);

// Takes one option if `name` is "--seed", "--frames" or "--keys": returns
// true when taken, false otherwise; `ok` is false, with one line (no prefix,
// no newline) in `error`, when the value is bad.
bool takeRunOption(const char* name, const char* value, RunOptions& out, RunOptionsSeen& seen,
                   bool& ok, char* error, size_t errorSize);

// Checks what needs every option read: the schedule against the run length.
bool finishRunOptions(RunOptions& out, const RunOptionsSeen& seen, char* error,
                      size_t errorSize);

// A replay link's options, each argument "--name=value", nothing else.
bool parseRunArguments(int argc, const char* const* argv, RunOptions& out, char* error,
                       size_t errorSize);

// Decimal digits only, no sign, no spaces, value within [lo, hi].
bool parseDecimal(const char* text, uint32_t lo, uint32_t hi, uint32_t& value);

// Parses a key schedule "FRAME:LETTERS[,FRAME:LETTERS...]" into `out`
// (keyEventCount and keyEvents), checking frames against `frames`.
bool parseKeySchedule(const char* text, uint32_t frames, RunOptions& out, char* error,
                      size_t errorSize);

// The letters of `events` held in `frame` (bit letter - 'A'); `cursor` walks
// the sorted events and must start at 0 with frames visited in order.
uint32_t keysForFrame(const RunOptions& options, uint32_t frame, int& cursor);
