// Changes of the reaction in a run: values typed into the page's number
// fields (or picked on its map), and the page's sliders dragged, as a key
// schedule names them (replay/run_options.h) and as the live page records
// them (replay/recorder.h). Both turn them into the change each frame queues
// for the effect (effect/reaction.h) through walkReactions, so a recorded
// session and the replay of its link change the reaction in the same frames
// to the same bits.
//
// The four parameters are named by one letter each: u (du), v (dv), f (feed,
// F) and k (kill).
//
// Typed values: FRAME ':' 'r' NAME VALUE [NAME VALUE ...]
//   120:ru0.06v0.03f0.02k0.055     all four, as a preset would
//   300:rf0.0235k0.0611            F and k (a point picked on the map)
// sets each parameter named (each at most once, in any order) in FRAME to
// VALUE, a decimal from 0 to 1 read exactly as replay/decimal.h says: the
// float nearest to it. The page writes each as the shortest decimal that
// reads back to the same float.
//
// A slider dragged: FRAME ':' 's' NAME POSITION ['.' PATH]
//   200:sf412.ZZY9XX
// Each slider has a fixed integer scale (kSliderScales): position p of
// parameter i is the float nearest to lo + (hi - lo) * p / steps, computed
// in double as written (sliderValue). The drag sets NAME to the value of
// POSITION in FRAME, then takes one step of PATH a frame, each step a move
// of the slider from the previous frame's position:
//   a letter  changes the previous move by -24..24: the letter at index
//             change + 24 of A-Z then a-w; Y changes nothing, so a run of Y
//             keeps a steady move (a still slider, after a stop)
//   digits    after a letter repeat it: B3 is BBB
//   xMOVE     sets the move outright, -steps..steps: x-40
// The first move is 0. A frame in which the slider does not move changes
// nothing (a preset chosen meanwhile stays); one in which it moves sets the
// parameter to its new position's value. The position stays on the scale.
//
// Within a frame, after the keys, the changes apply by the frame their
// entry began in and, among those that began together, in the order
// written: a parameter set twice keeps the later value. A run's starting
// reaction (--params) comes before all of them in frame 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/reaction.h"

// Entries of both kinds together.
constexpr int kMaxReactionEntries = 4096;
// Positions of all drags, first positions included: over an hour of
// dragging at 60 frames a second.
constexpr uint32_t kMaxDragPositions = 1u << 18;

// A slider's integer scale: position p (0..steps) stands for the float
// nearest to lo + (hi - lo) * p / steps. They span where patterns live and
// meet every preset's values: du and dv from 0 to the stable limit in steps
// of 1/30000 (every multiple of 0.0005), F from 0 to 0.1 in steps of
// 0.00005, k from 0.03 to 0.07 in steps of 0.000025.
struct SliderScale {
  double lo;
  double hi;
  uint32_t steps;
};
extern const SliderScale kSliderScales[kReactionParameters];  // du, dv, feed, kill
// The letters that name the parameters in a schedule, in that order.
extern const char kReactionNames[kReactionParameters + 1];  // "uvfk"

// The value of position `position` (held to the scale) of parameter
// `parameter`'s slider.
float sliderValue(int parameter, uint32_t position);
// The position whose value is nearest to `value` (the lower of two as near),
// for showing a value on the slider; NaN gives 0.
uint32_t sliderPosition(int parameter, float value);

enum ReactionEntryKind : uint8_t { kReactionTyped, kReactionDrag };

struct ReactionEntry {
  uint32_t frame;          // its first frame
  uint32_t firstPosition;  // a drag: positions[firstPosition] onwards
  uint32_t positionCount;  // a drag: its positions, the first included
  uint8_t kind;            // ReactionEntryKind
  uint8_t mask;            // what it sets (a drag: its one parameter's bit)
  ReactionParams values;   // typed: the values set
};

struct Reactions {
  // In the order they apply within a frame: by first frame, then as written.
  int count;
  ReactionEntry list[kMaxReactionEntries];
  uint32_t positionCount;  // positions in use, some perhaps cut off and unused
  uint16_t positions[kMaxDragPositions];
};

// Where a walk through the frames is: the entries applying, in their order.
struct ReactionWalk {
  int next;  // the first entry not begun
  int active;
  struct {
    int entry;
    uint32_t step;  // its next position
  } entries[kMaxReactionEntries];
};

void startReactionWalk(ReactionWalk& walk);

// The change `frame` applies (mask 0 for none). Frames must come in
// increasing order, every frame in which a drag moves included; a drag ends
// at the first frame that finds no position of its own (so a recorder may
// add a drag's positions frame by frame, up to the frame being walked).
ReactionChange walkReactions(const Reactions& reactions, uint32_t frame, ReactionWalk& walk);

// Reads an entry's text after "FRAME:" (text[p..n), from its 'r' or 's' up
// to ',' or the end) into `out`, as written, and moves `p` past it. `entry`
// is where the entry starts, for messages. On a bad entry writes one line
// into `error` and returns false.
bool parseReactionEntry(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
                        size_t entryLength, Reactions& out, char* error, size_t errorSize);

// Puts the entries as written into the order they apply and cuts them at the
// end of a run of `frames` frames.
void finishReactions(Reactions& reactions, uint32_t frames);

// Writes entry `index` in its short form, terminated; returns its length, or
// 0 when `out` is too small.
size_t formatReactionEntry(const Reactions& reactions, int index, char* out, size_t outSize);

// Reads "DU,DV,F,K" (four values as above) into `out`; on failure writes a
// line naming `option` (e.g. "--params") into `error`.
bool parseReactionParams(const char* text, size_t n, const char* option, ReactionParams& out,
                         char* error, size_t errorSize);
