// Strokes of a run: paint and erase along a pointer's path, one point per
// frame, as a key schedule names them (replay/run_options.h) and as the
// live page records them (replay/recorder.h). Both turn a stroke into the
// paint segments of each frame through walkStrokes, so a recorded session
// and the replay of its link paint the same cells.
//
// A stroke in a schedule: FRAME ':' ('p' | 'e') RADIUS '.' X '.' Y ['.' PATH]
//   120:p4.17.200.YYYB3
// paints (p; e erases) with radius 4 cells, its first point at cell (17, 200)
// in frame 120. Each step of PATH is one point more, in the next frame, its
// move from the previous point being the previous move changed by the step:
//   a letter  changes the move by (dx, dy), each -3..3: the letter at index
//             (dy + 3) * 7 + (dx + 3) of A-Z then a-w; Y changes nothing, so
//             a run of Y keeps a steady move (a still pointer, after a stop)
//   digits    after a letter repeat its step: B3 is BBB
//   xDXyDY    sets the move to (DX, DY) outright, each -255..255: x-12y30
//   z         before a step puts its point in the same frame as the
//             previous point rather than the next frame (the pointer's
//             samples between two frames; zB3 is zBzBzB)
// The first move is (0, 0); no move is larger than 255 cells each way.
// Positions wrap as paint does (effect/paint.h).
//
// In each frame of a stroke its segments run from the previous point
// through that frame's points in order; the first frame paints the first
// point as a disc, then on through the same frame's points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/paint.h"

constexpr int kMaxStrokes = 4096;
// Points of all strokes together, first points included.
constexpr uint32_t kMaxStrokePoints = 1u << 20;

// A point after a stroke's first: its move from the previous point, each way
// -255..255, and whether it lies in the previous point's frame. Packed into
// one word (the move plus 512 in bits 0-9 and 10-19, the frame in bit 20),
// so that the most points a schedule takes fit 4 MiB.
typedef uint32_t PathStep;

inline PathStep pathStep(int dx, int dy, bool sameFrame) {
  return static_cast<uint32_t>(dx + 512) | (static_cast<uint32_t>(dy + 512) << 10) |
         (sameFrame ? 1u << 20 : 0u);
}
inline int stepDx(PathStep s) { return static_cast<int>(s & 1023u) - 512; }
inline int stepDy(PathStep s) { return static_cast<int>((s >> 10) & 1023u) - 512; }
inline bool stepSameFrame(PathStep s) { return ((s >> 20) & 1u) != 0; }

struct Stroke {
  uint32_t frame;      // the frame of its first point
  uint32_t firstStep;  // its path: steps[firstStep] onwards
  uint32_t stepCount;
  uint8_t mode;        // PaintMode
  uint8_t radius;      // kMinPaintRadius..kMaxPaintRadius
  uint8_t x;           // the first point
  uint8_t y;
};

struct Strokes {
  // In the order they paint within a frame: by first frame, then as written.
  int count;
  Stroke list[kMaxStrokes];
  uint32_t stepCount;  // steps in use, some perhaps cut off and unused
  PathStep steps[kMaxStrokePoints];
};

// Where a walk through the frames is: the strokes painting, in the order
// they paint.
struct StrokeWalk {
  int next;  // the first stroke not begun
  int painting;
  struct {
    int stroke;
    uint32_t step;  // its next step
    uint16_t cell;  // flat index of its latest point
  } strokes[kMaxStrokes];
};

void startStrokeWalk(StrokeWalk& walk);

// Gives `emit` the segments of `frame`, in the order they paint, and returns
// how many. Frames must come in increasing order, every frame in which a
// stroke paints included; a stroke ends at the first frame that finds no
// point of its own (so a recorder may add a stroke's points frame by frame,
// up to the frame being walked).
int walkStrokes(const Strokes& strokes, uint32_t frame, StrokeWalk& walk,
                void (*emit)(const PaintSegment& segment, void* context), void* context);

// Reads a stroke entry's text after "FRAME:" (text[p..n), up to ',' or the
// end) into `out`, as written, and moves `p` past it; `points` counts the
// points of all strokes so far. `entry` is where the entry starts, for
// messages. On a bad entry writes one line into `error` and returns false.
bool parseStroke(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
                 size_t entryLength, Strokes& out, uint32_t& points, char* error,
                 size_t errorSize);

// Puts the strokes as written into painting order, cuts them at the end of
// a run of `frames` frames, and checks that no frame paints more than a
// frame's queue takes.
bool finishStrokes(Strokes& strokes, uint32_t frames, char* error, size_t errorSize);

// Writes stroke `index` as a schedule entry, terminated; returns its length,
// or 0 when `out` is too small.
size_t formatStroke(const Strokes& strokes, int index, char* out, size_t outSize);
