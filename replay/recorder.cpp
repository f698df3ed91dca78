#include "replay/recorder.h"

#include "common/grid.h"
#include "effect/paint.h"
#include "effect/reaction.h"
#include "replay/replay_loop.h"
#include "replay/run_options.h"

namespace {

// The session as a schedule: closed spans of held letters, and the strokes.
RunOptions record;
uint32_t held;       // letters polled in the latest frame
uint32_t heldSince;  // its first frame
bool full;           // more spans than a schedule takes, or frames beyond a run
bool strokesFull;    // no room for another point: nothing more is painted
StrokeWalk walk;

// Input since the latest frame, oldest first.
enum EventKind : uint8_t { kBegin, kTo, kEnd };
struct PaintEvent {
  uint8_t kind;
  uint8_t mode;
  uint8_t radius;
  uint8_t x;
  uint8_t y;
};
// Far more than a frame's worth; a stroke drawn while no frame runs may
// fill it, and then the pointer's further moves are dropped.
constexpr int kMaxEvents = 16384;
PaintEvent events[kMaxEvents];
int eventHead;
int eventCount;
bool inputDrawing;  // between a begin and its end, as the input came
int inputX;         // its latest cell
int inputY;

// Changes of the reaction since the latest frame: values typed, and the
// sliders' latest positions (bit i of pendingSliders for parameter i), the
// latest moved last.
ReactionChange pendingTyped;
uint8_t pendingSliders;
uint16_t pendingPosition[kReactionParameters];
int latestSlider;
// The one drag open: its parameter (-1 for none), its entry, its latest
// position and the frames in a row it has not moved.
int dragParameter;
int dragEntry;
uint16_t dragLast;
uint32_t dragStill;
ReactionWalk reactionWalk;
// Changes the record had no room for, applied all the same.
ReactionChange unrecorded;

int drawing;  // the stroke drawn over frames, -1 for none
int lastX;    // its latest recorded point
int lastY;

// A sample is left out of a frame's path when it lies within one cell of the
// straight way past it; this many samples at most are left out in a row.
constexpr int kSimplifyWindow = 64;

// A link's address before its fragment must fit beside it.
constexpr size_t kMaxShareLength = kMaxLinkLength - 4096;
char shareText[kMaxShareLength + 1];

const PaintEvent& eventAt(int k) { return events[(eventHead + k) % kMaxEvents]; }

void pushEvent(const PaintEvent& e) {
  events[(eventHead + eventCount) % kMaxEvents] = e;
  ++eventCount;
}

void popEvents(int k) {
  eventHead = (eventHead + k) % kMaxEvents;
  eventCount -= k;
}

int clampTo(int value, int lo, int hi) { return value < lo ? lo : value > hi ? hi : value; }

void closeSpan(uint32_t last) {
  if (held == 0) return;
  if (record.keySpanCount == kMaxKeyEntries) {
    full = true;
    return;
  }
  record.keySpans[record.keySpanCount++] = {heldSince, last, held};
}

bool roomForPoint() {
  return record.strokes.count + record.strokes.stepCount < kMaxStrokePoints;
}

// No room left: what is recorded so far stays a true record of what was
// painted, and nothing more is.
void stopStrokes() {
  strokesFull = true;
  drawing = -1;
  inputDrawing = false;
  popEvents(eventCount);
}

// Whether the segment from (ax, ay) to the sample `to` passes within one
// cell of the samples from..to-1 (indices into the waiting events).
bool passesNear(int ax, int ay, int from, int to) {
  const PaintSegment way = {static_cast<uint8_t>(ax), static_cast<uint8_t>(ay),
                            static_cast<int16_t>(eventAt(to).x - ax),
                            static_cast<int16_t>(eventAt(to).y - ay), 1, kPaintGrow};
  for (int m = from; m < to; ++m) {
    if (!segmentCovers(way, eventAt(m).x - ax, eventAt(m).y - ay)) return false;
  }
  return true;
}

// Records the pointer's samples at the head of the input as points of the
// drawn stroke in this frame, as many as `budget` allows; the first is the
// frame's own point unless `sameFrame`. Returns how many were recorded.
int takeSamples(int& budget, bool sameFrame) {
  int samples = 0;
  while (samples < eventCount && eventAt(samples).kind == kTo) ++samples;
  int recorded = 0;
  int taken = 0;
  while (taken < samples && budget > 0) {
    if (!roomForPoint()) {
      stopStrokes();
      return recorded;
    }
    int to = taken;
    while (to + 1 < samples && to + 1 - taken < kSimplifyWindow &&
           passesNear(lastX, lastY, taken, to + 1)) {
      ++to;
    }
    const int x = eventAt(to).x;
    const int y = eventAt(to).y;
    Strokes& s = record.strokes;
    s.steps[s.stepCount++] = pathStep(x - lastX, y - lastY, sameFrame || recorded > 0);
    ++s.list[drawing].stepCount;
    lastX = x;
    lastY = y;
    --budget;
    ++recorded;
    taken = to + 1;
  }
  popEvents(taken);
  return recorded;
}

// The pointer's input since the latest frame, into the record.
void takeStrokes(uint32_t frame) {
  int budget = kPaintQueueSize;
  if (drawing >= 0) {
    if (eventCount > 0 && eventAt(0).kind == kEnd) {
      popEvents(1);  // lifted before this frame
      drawing = -1;
    } else if (takeSamples(budget, false) == 0 && !strokesFull) {
      if (!roomForPoint()) return stopStrokes();
      // No move: the pointer stays where it was, and so does the paint.
      record.strokes.steps[record.strokes.stepCount++] = pathStep(0, 0, false);
      ++record.strokes.list[drawing].stepCount;
      --budget;
    }
    if (drawing >= 0 && eventCount > 0 && eventAt(0).kind == kTo) return;  // for the next frame
    if (drawing >= 0 && eventCount > 0 && eventAt(0).kind == kEnd) {
      popEvents(1);
      drawing = -1;
    }
  }
  while (budget > 0 && eventCount > 0) {
    const PaintEvent e = eventAt(0);
    popEvents(1);
    if (e.kind != kBegin) continue;
    Strokes& s = record.strokes;
    if (s.count == kMaxStrokes || !roomForPoint()) return stopStrokes();
    drawing = s.count++;
    s.list[drawing] = {frame, s.stepCount, 0, e.mode, e.radius, e.x, e.y};
    lastX = e.x;
    lastY = e.y;
    --budget;
    takeSamples(budget, true);
    if (drawing >= 0 && eventCount > 0 && eventAt(0).kind == kEnd) {
      popEvents(1);
      drawing = -1;
    }
  }
}

void mergeChange(ReactionChange& into, const ReactionChange& change) {
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((change.mask >> i) & 1u) != 0) {
      reactionParameter(into.values, i) = reactionParameter(change.values, i);
    }
  }
  into.mask = static_cast<uint8_t>(into.mask | change.mask);
}

// A still end applies nothing, so it is left out; its positions are the
// latest stored, the drag being the only one open.
void closeDrag() {
  if (dragParameter < 0) return;
  Reactions& r = record.reactions;
  ReactionEntry& e = r.list[dragEntry];
  while (e.positionCount > 1 &&
         r.positions[e.firstPosition + e.positionCount - 1] ==
             r.positions[e.firstPosition + e.positionCount - 2]) {
    --e.positionCount;
    --r.positionCount;
  }
  dragParameter = -1;
}

// A change with no room in the record: applied, and the session is more
// than a link holds.
void unrecordedChange(const ReactionChange& change) {
  mergeChange(unrecorded, change);
  full = true;
}

void addTyped(uint32_t frame, const ReactionChange& change) {
  Reactions& r = record.reactions;
  if (r.count == kMaxReactionEntries) return unrecordedChange(change);
  r.list[r.count++] = {frame, 0, 1, kReactionTyped, change.mask, change.values};
}

ReactionChange sliderChange(int parameter, uint16_t position) {
  ReactionChange c = {static_cast<uint8_t>(1u << parameter), {0.0f, 0.0f, 0.0f, 0.0f}};
  reactionParameter(c.values, parameter) = sliderValue(parameter, position);
  return c;
}

// The changes of the reaction since the latest frame, into the record.
void takeReactions(uint32_t frame) {
  Reactions& r = record.reactions;
  if (pendingTyped.mask != 0) {
    if (dragParameter >= 0 && ((pendingTyped.mask >> dragParameter) & 1u) != 0) closeDrag();
    addTyped(frame, pendingTyped);
  }
  // One slider is dragged at a time; a slider that starts moving ends the
  // drag of another.
  const bool dragMoved = dragParameter >= 0 && ((pendingSliders >> dragParameter) & 1u) != 0;
  if (pendingSliders != 0 && !dragMoved) {
    closeDrag();
    if (r.count < kMaxReactionEntries && r.positionCount < kMaxDragPositions) {
      const uint16_t position = pendingPosition[latestSlider];
      dragParameter = latestSlider;
      dragEntry = r.count;
      r.list[r.count++] = {frame, r.positionCount, 1, kReactionDrag,
                           static_cast<uint8_t>(1u << latestSlider), {0.0f, 0.0f, 0.0f, 0.0f}};
      r.positions[r.positionCount++] = position;
      dragLast = position;
      dragStill = 0;
      pendingSliders = static_cast<uint8_t>(pendingSliders & ~(1u << latestSlider));
    }
  } else if (dragParameter >= 0) {
    const uint16_t position = dragMoved ? pendingPosition[dragParameter] : dragLast;
    pendingSliders = static_cast<uint8_t>(pendingSliders & ~(1u << dragParameter));
    if (r.positionCount == kMaxDragPositions) {
      closeDrag();
      if (position != dragLast) unrecordedChange(sliderChange(dragParameter, position));
    } else {
      r.positions[r.positionCount++] = position;
      ++r.list[dragEntry].positionCount;
      dragStill = position == dragLast ? dragStill + 1 : 0;
      dragLast = position;
      if (dragStill >= kDragStillFrames) closeDrag();
    }
  }
  // Other sliders moved in the same frame (no pointer drags two): their
  // values, as typed.
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((pendingSliders >> i) & 1u) != 0) addTyped(frame, sliderChange(i, pendingPosition[i]));
  }
  pendingTyped.mask = 0;
  pendingSliders = 0;
}

}  // namespace

void recorderStart(uint32_t seed) {
  RunOptionsSeen seen;
  defaultRunOptions(record, seen);
  record.haveSeed = true;
  record.seed = seed;
  record.frames = 0;
  held = 0;
  heldSince = 0;
  full = false;
  strokesFull = false;
  startStrokeWalk(walk);
  eventHead = 0;
  eventCount = 0;
  inputDrawing = false;
  drawing = -1;
  pendingTyped.mask = 0;
  pendingSliders = 0;
  latestSlider = 0;
  dragParameter = -1;
  dragEntry = -1;
  dragLast = 0;
  dragStill = 0;
  startReactionWalk(reactionWalk);
  unrecorded.mask = 0;
}

bool recorderReaction(const ReactionChange& change) {
  if (change.mask == 0 || (change.mask & ~kReactAll) != 0) return false;
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((change.mask >> i) & 1u) != 0 &&
        !reactionValueAccepted(reactionParameter(change.values, i))) {
      return false;
    }
  }
  mergeChange(pendingTyped, change);
  pendingSliders = static_cast<uint8_t>(pendingSliders & ~change.mask);
  return true;
}

void recorderSlider(int parameter, int position) {
  if (parameter < 0 || parameter >= kReactionParameters) return;
  const int steps = static_cast<int>(kSliderScales[parameter].steps);
  pendingPosition[parameter] = static_cast<uint16_t>(clampTo(position, 0, steps));
  pendingSliders = static_cast<uint8_t>(pendingSliders | (1u << parameter));
  latestSlider = parameter;
  pendingTyped.mask = static_cast<uint8_t>(pendingTyped.mask & ~(1u << parameter));
}

void recorderPaintBegin(int mode, int radius, int x, int y) {
  if (strokesFull) return;
  if (inputDrawing) recorderPaintEnd();
  // Room for the begin and its end, or the stroke is dropped whole.
  if (kMaxEvents - eventCount < 2) return;
  inputX = clampTo(x, 0, kGridSide - 1);
  inputY = clampTo(y, 0, kGridSide - 1);
  pushEvent({kBegin, static_cast<uint8_t>(mode == kPaintErase ? kPaintErase : kPaintGrow),
             static_cast<uint8_t>(clampTo(radius, kMinPaintRadius, kMaxPaintRadius)),
             static_cast<uint8_t>(inputX), static_cast<uint8_t>(inputY)});
  inputDrawing = true;
}

void recorderPaintTo(int x, int y) {
  if (!inputDrawing) return;
  x = clampTo(x, 0, kGridSide - 1);
  y = clampTo(y, 0, kGridSide - 1);
  // A move within the cell is no move; one place stays free for the end.
  if ((x == inputX && y == inputY) || kMaxEvents - eventCount < 2) return;
  pushEvent({kTo, 0, 0, static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
  inputX = x;
  inputY = y;
}

void recorderPaintEnd() {
  if (!inputDrawing) return;
  pushEvent({kEnd, 0, 0, 0, 0});
  inputDrawing = false;
}

void recorderFrame(uint32_t letters) {
  if (record.frames == 4294967295u) {  // the longest run a link can name
    full = true;
    return;
  }
  const uint32_t frame = record.frames;
  if (letters != held) {
    if (frame > 0) closeSpan(frame - 1);
    held = letters;
    heldSince = frame;
  }
  takeReactions(frame);
  if (!strokesFull) takeStrokes(frame);
  record.frames = frame + 1;
  queueReactions(record.reactions, frame, reactionWalk);
  if (unrecorded.mask != 0) {
    queueReaction(unrecorded);
    unrecorded.mask = 0;
  }
  queueStrokes(record.strokes, frame, walk);
}

const char* recorderShareLink() {
  if (full) return "";
  // The spans closed so far and the one still held, up to the latest frame.
  int count = record.keySpanCount;
  if (held != 0 && record.frames > heldSince) {
    if (count == kMaxKeyEntries) return "";
    record.keySpans[count++] = {heldSince, record.frames - 1, held};
  }
  // The open drag's still end applies nothing: the link leaves it out.
  ReactionEntry* open = dragParameter >= 0 ? &record.reactions.list[dragEntry] : nullptr;
  const uint32_t positions = open != nullptr ? open->positionCount : 0;
  while (open != nullptr && open->positionCount > 1 &&
         record.reactions.positions[open->firstPosition + open->positionCount - 1] ==
             record.reactions.positions[open->firstPosition + open->positionCount - 2]) {
    --open->positionCount;
  }
  const size_t length = formatLinkFragment(record.seed, record.frames, record.keySpans, count,
                                           &record.strokes, &record.reactions, shareText,
                                           sizeof shareText);
  if (open != nullptr) open->positionCount = positions;
  return length > 0 ? shareText : "";
}

uint32_t recorderSeed() { return record.seed; }

uint32_t recorderFrames() { return record.frames; }
