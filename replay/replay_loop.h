// The one walk through a run's schedule, for every program that replays
// one (tarnel-render, the page): before each frame, the letters that frame
// holds, the change of the reaction it makes and the paint it applies.
#pragma once

#include <cstdint>

#include "replay/run_options.h"

struct ReplayCursor {
  int keySpan;
  ReactionWalk reactions;
  StrokeWalk strokes;
};

void startReplay(ReplayCursor& cursor);

// Readies frame `frame` of `run` for effectFrame: sets each letter A-Z
// through `holdKey` (down when the schedule holds it in that frame), queues
// the frame's change of the reaction (effect/reaction.h: in frame 0 the
// run's starting reaction first, then the schedule's changes) and its paint
// segments (effect/paint.h). Frames come in increasing order from 0, none
// skipped.
void prepareFrame(const RunOptions& run, uint32_t frame, ReplayCursor& cursor,
                  void (*holdKey)(int virtualKey, bool down));

// Queues the paint segments of `frame`: the strokes' part of prepareFrame,
// which the live recorder runs on what it has recorded.
void queueStrokes(const Strokes& strokes, uint32_t frame, StrokeWalk& walk);

// Queues the change of the reaction of `frame`, if it makes one: the
// schedule's part of prepareFrame, which the live recorder runs too.
void queueReactions(const Reactions& reactions, uint32_t frame, ReactionWalk& walk);
