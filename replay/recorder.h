// What the live page has run, for its Share link: the seed, the frames
// begun, the letters held, the strokes painted and the changes of the
// reaction made, kept as the schedule a link carries. Its strokes and
// changes are applied from that record through the same walks that a replay
// of the link takes (replay/replay_loop.h), so the link replays the session
// bit for bit.
//
// The pointer's input comes between frames (recorderPaintBegin, -To, -End);
// each frame, before the effect polls its keys, recorderFrame takes what
// came since the previous frame. A stroke has one point in every frame
// while it is drawn: where the pointer went since the previous frame, or
// where it stayed. The pointer's samples within one frame make a path
// through that frame, without the samples that lie within one cell of the
// straight way past them; a frame takes at most a queue's worth of points
// (effect/paint.h), and what does not fit waits for the next frame, as a
// stroke drawn while no frame runs would.
//
// Changes of the reaction come between frames too: values typed (or picked
// on the map) with recorderReaction, a slider's moves with recorderSlider.
// The next frame applies them after its keys. Of what came since the
// previous frame, the latest word on each parameter counts: a value typed
// after a slider's move replaces it, and the other way round. Each slider
// that moves opens a drag (replay/reactions.h) that takes one position a
// frame, a frame without a move changing nothing, and closes after
// kDragStillFrames frames without one (its still end left out), so that a
// slider left alone costs the link nothing. A session with more changes than
// a link holds still applies them; its Share link is then "".
#pragma once

#include <cstdint>

#include "effect/reaction.h"

// Starts a new record: no frame, nothing held, nothing drawn.
void recorderStart(uint32_t seed);

// A stroke begins at cell (x, y): mode kPaintErase erases, anything else
// paints; the radius is held to 1..64 and the cell to the grid. A stroke
// still drawn ends first.
void recorderPaintBegin(int mode, int radius, int x, int y);
// The pointer reached cell (x, y).
void recorderPaintTo(int x, int y);
void recorderPaintEnd();

// Values typed or picked: from the next frame, the parameters `change.mask`
// names take its values, exactly. False, and nothing recorded, when the mask
// is empty or not within the four or a value it sets is not from +0 to 1.
bool recorderReaction(const ReactionChange& change);
// The slider of `parameter` (0 du, 1 dv, 2 feed, 3 kill; others are passed
// over) moved to `position` of its scale (kSliderScales, held to it).
void recorderSlider(int parameter, int position);
// A drag closes after this many frames in a row without a move.
constexpr uint32_t kDragStillFrames = 60;

// The start of a live frame: `letters` (bit letter - 'A') are the letters the
// effect is about to poll. Records them and the pointer's input since the
// previous frame, and queues the frame's change of the reaction and its
// paint.
void recorderFrame(uint32_t letters);

// The fragment of a link to the frames run so far ("#seed=...&frames=...
// &keys=..."), or "" when the session is more than a link holds. Valid
// until the next call.
const char* recorderShareLink();

uint32_t recorderSeed();
// Frames begun.
uint32_t recorderFrames();
