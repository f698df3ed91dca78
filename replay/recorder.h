// What the live page has run, for its Share link: the seed, the frames
// begun, the letters held and the strokes painted, kept as the schedule a
// link carries. Its strokes are painted from that record through the same
// walk that a replay of the link takes (replay/replay_loop.h), so the link
// replays the session bit for bit.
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
#pragma once

#include <cstdint>

// Starts a new record: no frame, nothing held, nothing drawn.
void recorderStart(uint32_t seed);

// A stroke begins at cell (x, y): mode kPaintErase erases, anything else
// paints; the radius is held to 1..64 and the cell to the grid. A stroke
// still drawn ends first.
void recorderPaintBegin(int mode, int radius, int x, int y);
// The pointer reached cell (x, y).
void recorderPaintTo(int x, int y);
void recorderPaintEnd();

// The start of a live frame: `letters` (bit letter - 'A') are the letters the
// effect is about to poll. Records them and the pointer's input since the
// previous frame, and queues the frame's paint.
void recorderFrame(uint32_t letters);

// The fragment of a link to the frames run so far ("#seed=...&frames=...
// &keys=..."), or "" when the session is more than a link holds. Valid
// until the next call.
const char* recorderShareLink();

uint32_t recorderSeed();
// Frames begun.
uint32_t recorderFrames();
