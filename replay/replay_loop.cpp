#include "replay/replay_loop.h"

#include "effect/paint.h"
#include "effect/reaction.h"

namespace {

// Schedules are checked to fit a frame's queue (finishStrokes) and the
// recorder keeps within it, so the queue always takes the segment.
void queueSegment(const PaintSegment& segment, void* /*context*/) { queuePaint(segment); }

}  // namespace

void startReplay(ReplayCursor& cursor) {
  cursor.keySpan = 0;
  startReactionWalk(cursor.reactions);
  startStrokeWalk(cursor.strokes);
}

void prepareFrame(const RunOptions& run, uint32_t frame, ReplayCursor& cursor,
                  void (*holdKey)(int virtualKey, bool down)) {
  const uint32_t letters = keysForFrame(run, frame, cursor.keySpan);
  for (int k = 0; k < 26; ++k) holdKey('A' + k, ((letters >> k) & 1u) != 0);
  // Values were checked when they were read, so the effect takes them.
  if (frame == 0 && run.haveParams) queueReaction({kReactAll, run.startReaction});
  queueReactions(run.reactions, frame, cursor.reactions);
  queueStrokes(run.strokes, frame, cursor.strokes);
}

void queueStrokes(const Strokes& strokes, uint32_t frame, StrokeWalk& walk) {
  walkStrokes(strokes, frame, walk, queueSegment, nullptr);
}

void queueReactions(const Reactions& reactions, uint32_t frame, ReactionWalk& walk) {
  const ReactionChange change = walkReactions(reactions, frame, walk);
  if (change.mask != 0) queueReaction(change);
}
