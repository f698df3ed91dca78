// What to run: the seed, the number of frames, the schedule of keys,
// strokes and changes of the reaction, the reaction to start with, and the
// map view. One grammar for tarnel-render's command line, the page's links
// and the page's Share, so that a link and a command with the same values
// run the same frames. Parsing fills fixed storage and runs nothing.
//
// A schedule is a comma-separated list of entries, FRAME:LETTERS (the letters
// held while that frame polls its keys), FIRST-LAST:LETTERS (held in every
// frame from FIRST to LAST, both included), a stroke, FRAME:p... or
// FRAME:e... (replay/strokes.h), or a change of the reaction, FRAME:r...
// (values typed) or FRAME:s... (a slider dragged) (replay/reactions.h).
// Entries may come in any order and overlap; the letters naming one frame
// are merged. A schedule that runs past the end of the run is cut there, so
// a longer run's schedule plays any shorter run of the same start. A
// schedule may also stand compressed, as '~' and the base64url text of its
// raw DEFLATE stream (replay/inflate.h); it is inflated and then read as
// any other.
//
// Within a frame the keys come first (the preset or P they give is applied),
// then the changes of the reaction (a run's starting reaction, --params,
// first, in frame 0; then the schedule's, by the frame they began in and as
// written), then the strokes painting in that frame, by the frame they began
// in and, among those that began together, in the order written; then the
// step. So --params DU,DV,F,K plays exactly as a preset with those values
// chosen in frame 0: after the pending Q, and replaced by a later letter.
//
// The map view (--map F0,F1,K0,K1, --grid N) shows the (F, k) plane from F0
// to F1 and K0 to K1 on an N x N grid instead of the toy; its values are
// read like the reaction's, F0 < F1 and K0 < K1, and N runs from 64 to 8192
// (default 256). What runs it is the program's: this only reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "replay/reactions.h"
#include "replay/strokes.h"

// Entries of one schedule, a range counting as one.
constexpr int kMaxKeyEntries = 4096;
// Overlapping entries split each other at most once at each end, so n
// entries never make more than 2n - 1 stretches.
constexpr int kMaxKeySpans = 2 * kMaxKeyEntries;

// Frames FIRST to LAST (both included) hold the same letters: bit (letter - 'A').
struct KeySpan {
  uint32_t first;
  uint32_t last;
  uint32_t letters;
};

struct RunOptions {
  bool haveSeed;
  uint32_t seed;
  uint32_t frames;  // effectFrame calls after start-up; default 1
  // Sorted, disjoint, each with letters, all before `frames`; neighbours
  // that touch hold different letters.
  int keySpanCount;
  KeySpan keySpans[kMaxKeySpans];
  // In painting order, each cut at `frames`.
  Strokes strokes;
  // In the order they apply, each cut at `frames`.
  Reactions reactions;
  // --params: the reaction set in frame 0, before the schedule's changes.
  bool haveParams;
  ReactionParams startReaction;
  // --map and --grid: the (F, k) plane instead of the toy.
  bool haveMap;
  float mapFeed0;
  float mapFeed1;
  float mapKill0;
  float mapKill1;
  uint32_t grid;  // cells a side; default kDefaultMapGrid
};

constexpr uint32_t kMinMapGrid = 64;
constexpr uint32_t kMaxMapGrid = 8192;
constexpr uint32_t kDefaultMapGrid = 256;

// What a parser has seen of the run's options so far, so that a repeated
// option is refused and the schedule is read once the run length is known,
// whatever the order of the options.
struct RunOptionsSeen {
  bool frames;
  bool grid;
  const char* keysText;  // not terminated: a link's value may hold a NUL byte
  size_t keysLength;
};

// Starts `out` with the defaults (no seed, 1 frame, an empty schedule, no
// starting reaction, no map).
void defaultRunOptions(RunOptions& out, RunOptionsSeen& seen);

// The options takeRunOption takes, each with a value.
extern const char* const kRunOptionNames[7];  // --seed --frames --keys --params --map --grid, nullptr

// Takes one option if `name` is one of kRunOptionNames: returns true when
// taken, false otherwise; `ok` is false, with one line (no prefix,
// no newline) in `error`, when the value is bad. The value is `length` bytes,
// any byte included; it must stay in place until finishRunOptions.
bool takeRunOption(const char* name, const char* value, size_t length, RunOptions& out,
                   RunOptionsSeen& seen, bool& ok, char* error, size_t errorSize);

// Checks what needs every option read: reads the schedule (inflating a
// compressed one) and cuts it at the run length; refuses --grid without
// --map.
bool finishRunOptions(RunOptions& out, const RunOptionsSeen& seen, char* error,
                      size_t errorSize);

// Decimal digits only, no sign, no spaces, value within [lo, hi].
bool parseDecimal(const char* text, size_t length, uint32_t lo, uint32_t hi, uint32_t& value);
bool parseDecimal(const char* text, uint32_t lo, uint32_t hi, uint32_t& value);

// Reads a plain schedule of `length` bytes into `out`'s spans, strokes and
// changes of the reaction, cut at `frames`.
bool parseKeySchedule(const char* text, size_t length, uint32_t frames, RunOptions& out,
                      char* error, size_t errorSize);

// The letters held in `frame` (bit letter - 'A'); `cursor` walks the spans
// and must start at 0 with frames visited in increasing order.
uint32_t keysForFrame(const RunOptions& options, uint32_t frame, int& cursor);

// Writes `spans` (sorted, disjoint) in the schedule's shortest form, letters
// in alphabetical order, terminated. Returns the length written, or 0 when
// there is no span or `out` is too small (then `out` holds "").
size_t formatKeySchedule(const KeySpan* spans, int count, char* out, size_t outSize);

// Links to the page: its address, or only the part from '?' or '#' on. The
// parameters seed, frames, keys, params, map and grid (the options of the
// same names) may stand in the query, in the fragment or in both (a server
// never sees the fragment, so long schedules go there); names and values
// are percent-decoded, '+' read as a space, as browsers read a form. Other
// parameters in the query are not ours (chat apps add fbclid, utm_source
// and the like) and are passed over; the fragment is ours alone, and
// anything else there is refused, as is a fragment of only '&'. A link may
// name no run at all (the page's plain address): the page then runs the
// live toy, and tarnel-render refuses it. Longer links are refused.
constexpr size_t kMaxLinkLength = 1u << 20;

// Writes the fragment of a link that runs `frames` frames from `seed` with
// the letters of `spans` (sorted, disjoint), `strokes` (in painting order;
// may be null) and `reactions` (in the order they apply; may be null):
// "#seed=N&frames=N&keys=...", without keys when there is nothing to hold,
// paint or change. Returns the length, or 0 when `out` is too small (then
// `out` holds "").
size_t formatLinkFragment(uint32_t seed, uint32_t frames, const KeySpan* spans, int count,
                          const Strokes* strokes, const Reactions* reactions, char* out,
                          size_t outSize);
inline size_t formatLinkFragment(uint32_t seed, uint32_t frames, const KeySpan* spans, int count,
                                 const Strokes* strokes, char* out, size_t outSize) {
  return formatLinkFragment(seed, frames, spans, count, strokes, nullptr, out, outSize);
}

// Reads the link's parameters as the options of the same names (`seen` as
// for takeRunOption; call finishRunOptions after). `parameters` counts
// those found: 0 for a link that names no run. The values stay in static
// storage until the next call.
bool takeLinkOptions(const char* link, size_t length, RunOptions& out, RunOptionsSeen& seen,
                     int& parameters, char* error, size_t errorSize);
