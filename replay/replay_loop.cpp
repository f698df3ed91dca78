#include "replay/replay_loop.h"

#include "effect/paint.h"

namespace {

// Schedules are checked to fit a frame's queue (finishStrokes) and the
// recorder keeps within it, so the queue always takes the segment.
void queueSegment(const PaintSegment& segment, void* /*context*/) { queuePaint(segment); }

}  // namespace

void startReplay(ReplayCursor& cursor) {
  cursor.keySpan = 0;
  startStrokeWalk(cursor.strokes);
}

void prepareFrame(const RunOptions& run, uint32_t frame, ReplayCursor& cursor,
                  void (*holdKey)(int virtualKey, bool down)) {
  const uint32_t letters = keysForFrame(run, frame, cursor.keySpan);
  for (int k = 0; k < 26; ++k) holdKey('A' + k, ((letters >> k) & 1u) != 0);
  queueStrokes(run.strokes, frame, cursor.strokes);
}

void queueStrokes(const Strokes& strokes, uint32_t frame, StrokeWalk& walk) {
  walkStrokes(strokes, frame, walk, queueSegment, nullptr);
}
