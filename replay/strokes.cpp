#include "replay/strokes.h"

#include <algorithm>
#include <cstdio>

#include "common/grid.h"
#include "common/quoted.h"

namespace {

// The 49 changes of a move, (dy + 3) * 7 + (dx + 3): 'Y' is no change.
constexpr char kStepLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw";
constexpr int kMaxChange = 3;

int stepLetterIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'w') return c - 'a' + 26;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at text[p..n) into `value`, which stops growing past `cap` (any
// number of digits reads in one pass); false when there are none.
bool readNumber(const char* text, size_t n, size_t& p, uint64_t cap, uint64_t& value) {
  const size_t start = p;
  value = 0;
  for (; p < n && isDigit(text[p]); ++p) {
    value = value * 10 + static_cast<uint64_t>(text[p] - '0');
    if (value > cap) value = cap + 1;
  }
  return p > start;
}

// An optional '-' and digits, -255..255.
bool readMove(const char* text, size_t n, size_t& p, int& value) {
  const bool negative = p < n && text[p] == '-';
  if (negative) ++p;
  uint64_t magnitude = 0;
  if (!readNumber(text, n, p, kMaxPaintMove, magnitude) || magnitude > kMaxPaintMove) return false;
  value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
  return true;
}

bool tooManyPoints(char* error, size_t errorSize) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(kMaxStrokePoints));
  return failQuoted(error, errorSize, "--keys: more than %s points in all strokes", limit);
}

// Reads PATH at text[p..n) up to ',' or the end into the steps of `stroke`.
bool parsePath(const char* text, size_t n, size_t& p, const char* entry, size_t entryLength,
               Strokes& out, Stroke& stroke, uint32_t& points, char* error, size_t errorSize) {
  int moveX = 0;
  int moveY = 0;
  while (p < n && text[p] != ',') {
    const char* at = text + p;  // the step, for messages
    const size_t atLength = n - p;
    const bool sameFrame = text[p] == 'z';
    if (sameFrame) {
      ++p;
      if (p == n || (text[p] != 'x' && stepLetterIndex(text[p]) < 0)) {
        return failQuotedBytes(error, errorSize, "--keys: 'z' needs a step after it at '%s'", at,
                               atLength);
      }
    }
    const char c = text[p];
    uint64_t count = 1;
    int changeX = 0;
    int changeY = 0;
    if (c == 'x') {
      ++p;
      int x = 0;
      int y = 0;
      if (!readMove(text, n, p, x) || p == n || text[p] != 'y' || !readMove(text, n, ++p, y)) {
        return failQuotedBytes(error, errorSize,
                               "--keys: expected xDXyDY with DX and DY from -255 to 255 at '%s'",
                               at, atLength);
      }
      // The move is set rather than changed.
      moveX = 0;
      moveY = 0;
      changeX = x;
      changeY = y;
    } else if (stepLetterIndex(c) >= 0) {
      ++p;
      changeX = stepLetterIndex(c) % 7 - kMaxChange;
      changeY = stepLetterIndex(c) / 7 - kMaxChange;
      if (p < n && isDigit(text[p])) {
        readNumber(text, n, p, kMaxStrokePoints, count);
        if (count == 0) {
          return failQuotedBytes(error, errorSize, "--keys: a step repeated 0 times at '%s'", at,
                                 atLength);
        }
      }
    } else {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x7F) {
        return failQuotedBytes(error, errorSize,
                               "--keys: '%s' holds a character that is not a step of a path",
                               entry, entryLength);
      }
      return failQuotedBytes(error, errorSize, "--keys: '%s' is not a step of a path (in '%s')",
                             &c, 1, entry, entryLength);
    }
    // Refused before any step is stored, however large the count.
    if (count > kMaxStrokePoints - points) return tooManyPoints(error, errorSize);
    const int64_t lastX = moveX + static_cast<int64_t>(count) * changeX;
    const int64_t lastY = moveY + static_cast<int64_t>(count) * changeY;
    if (lastX < -kMaxPaintMove || lastX > kMaxPaintMove || lastY < -kMaxPaintMove ||
        lastY > kMaxPaintMove) {
      return failQuotedBytes(error, errorSize, "--keys: a step moves more than 255 cells at '%s'",
                             at, atLength);
    }
    for (uint64_t k = 0; k < count; ++k) {
      moveX += changeX;
      moveY += changeY;
      out.steps[out.stepCount++] = pathStep(moveX, moveY, sameFrame);
    }
    stroke.stepCount += static_cast<uint32_t>(count);
    points += static_cast<uint32_t>(count);
  }
  return true;
}

void countSegment(const PaintSegment& /*segment*/, void* context) {
  ++*static_cast<int*>(context);
}

// Strokes as written, while they are put into painting order.
Stroke written[kMaxStrokes];
int order[kMaxStrokes];
StrokeWalk checkWalk;

// Appends to a terminated text in a fixed buffer; `ok` turns false, for
// good, when something does not fit.
struct TextOut {
  char* out;
  size_t size;
  size_t length;
  bool ok;
};

void putText(TextOut& t, const char* text) {
  if (!t.ok) return;
  const int w = std::snprintf(t.out + t.length, t.size - t.length, "%s", text);
  if (w < 0 || static_cast<size_t>(w) >= t.size - t.length) {
    t.ok = false;
    return;
  }
  t.length += static_cast<size_t>(w);
}

// Frames, counts and moves: all fit a long (32 bits on Windows) but a frame,
// which fits its unsigned kind.
void putNumber(TextOut& t, long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  putText(t, digits);
}

void putFrame(TextOut& t, uint32_t frame) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(frame));
  putText(t, digits);
}

void putChar(TextOut& t, char c) {
  const char text[2] = {c, '\0'};
  putText(t, text);
}

// A run of one letter step, written once: the letter, then the count.
void putRun(TextOut& t, bool sameFrame, char letter, uint32_t count) {
  if (count == 0) return;
  if (sameFrame) putChar(t, 'z');
  putChar(t, letter);
  if (count >= 2) putNumber(t, static_cast<long>(count));
}

}  // namespace

void startStrokeWalk(StrokeWalk& walk) {
  walk.next = 0;
  walk.painting = 0;
}

int walkStrokes(const Strokes& strokes, uint32_t frame, StrokeWalk& walk,
                void (*emit)(const PaintSegment& segment, void* context), void* context) {
  // Strokes beginning now paint after those already painting.
  for (; walk.next < strokes.count && strokes.list[walk.next].frame <= frame; ++walk.next) {
    const Stroke& s = strokes.list[walk.next];
    if (s.frame != frame) continue;  // a frame the walk was never given
    auto& p = walk.strokes[walk.painting++];
    p.stroke = walk.next;
    p.step = 0;
    p.cell = static_cast<uint16_t>(s.y * kGridSide + s.x);
  }
  int segments = 0;
  int kept = 0;
  for (int i = 0; i < walk.painting; ++i) {
    auto p = walk.strokes[i];
    const Stroke& s = strokes.list[p.stroke];
    const PathStep* steps = strokes.steps + s.firstStep;
    PaintSegment segment = {static_cast<uint8_t>(p.cell & 255u), static_cast<uint8_t>(p.cell >> 8),
                            0, 0, s.radius, s.mode};
    if (s.frame != frame) {
      if (p.step == s.stepCount) continue;  // no point in this frame: it has ended
      // The frame's first point; in the stroke's first frame, the first point
      // as a disc instead.
      segment.dx = static_cast<int16_t>(stepDx(steps[p.step]));
      segment.dy = static_cast<int16_t>(stepDy(steps[p.step]));
      ++p.step;
    }
    for (;;) {
      emit(segment, context);
      ++segments;
      p.cell = static_cast<uint16_t>(
          (static_cast<uint32_t>(p.cell) + static_cast<uint32_t>(segment.dy * kGridSide + segment.dx)) &
          kCellMask);
      if (p.step == s.stepCount || !stepSameFrame(steps[p.step])) break;
      segment.x0 = static_cast<uint8_t>(p.cell & 255u);
      segment.y0 = static_cast<uint8_t>(p.cell >> 8);
      segment.dx = static_cast<int16_t>(stepDx(steps[p.step]));
      segment.dy = static_cast<int16_t>(stepDy(steps[p.step]));
      ++p.step;
    }
    walk.strokes[kept++] = p;
  }
  walk.painting = kept;
  return segments;
}

bool parseStroke(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
                 size_t entryLength, Strokes& out, uint32_t& points, char* error,
                 size_t errorSize) {
  const uint8_t mode = text[p] == 'e' ? kPaintErase : kPaintGrow;
  ++p;  // 'p' or 'e', which the caller has seen
  uint64_t radius = 0;
  uint64_t x = 0;
  uint64_t y = 0;
  const bool formed = readNumber(text, n, p, 255, radius) && p < n && text[p++] == '.' &&
                      readNumber(text, n, p, 255, x) && p < n && text[p++] == '.' &&
                      readNumber(text, n, p, 255, y) && (p == n || text[p] == ',' || text[p] == '.');
  if (!formed) {
    return failQuotedBytes(error, errorSize,
                           "--keys: expected FRAME:pRADIUS.X.Y[.PATH] (e for p to erase), got '%s'",
                           entry, entryLength);
  }
  if (radius < kMinPaintRadius || radius > kMaxPaintRadius) {
    return failQuotedBytes(error, errorSize, "--keys: the radius in '%s' is not from 1 to 64",
                           entry, entryLength);
  }
  if (x > 255 || y > 255) {
    return failQuotedBytes(error, errorSize,
                           "--keys: the point in '%s' is not a cell (X and Y from 0 to 255)",
                           entry, entryLength);
  }
  if (out.count == kMaxStrokes) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%d", kMaxStrokes);
    return failQuoted(error, errorSize, "--keys: more than %s strokes", limit);
  }
  if (points == kMaxStrokePoints) return tooManyPoints(error, errorSize);
  ++points;
  Stroke& stroke = out.list[out.count];
  stroke = {frame, out.stepCount, 0, mode, static_cast<uint8_t>(radius),
            static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
  if (p < n && text[p] == '.') {
    ++p;
    if (p == n || text[p] == ',') {
      return failQuotedBytes(error, errorSize, "--keys: no path after the '.' in '%s'", entry,
                             entryLength);
    }
    if (!parsePath(text, n, p, entry, entryLength, out, stroke, points, error, errorSize)) {
      return false;
    }
  }
  ++out.count;
  return true;
}

bool finishStrokes(Strokes& strokes, uint32_t frames, char* error, size_t errorSize) {
  const int count = strokes.count;
  std::copy(strokes.list, strokes.list + count, written);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::sort(order, order + count, [](int a, int b) {
    return written[a].frame != written[b].frame ? written[a].frame < written[b].frame : a < b;
  });
  // Cut at the end of the run: strokes that start there are dropped, the
  // others lose their points from there on.
  strokes.count = 0;
  for (int i = 0; i < count; ++i) {
    Stroke s = written[order[i]];
    if (s.frame >= frames) continue;
    uint64_t frame = s.frame;
    for (uint32_t k = 0; k < s.stepCount; ++k) {
      if (!stepSameFrame(strokes.steps[s.firstStep + k])) ++frame;
      if (frame >= frames) {
        s.stepCount = k;
        break;
      }
    }
    strokes.list[strokes.count++] = s;
  }
  // Every frame in which a stroke paints, as a replay walks them.
  startStrokeWalk(checkWalk);
  uint64_t frame = 0;
  for (;;) {
    if (checkWalk.painting == 0) {
      if (checkWalk.next == strokes.count) break;
      frame = strokes.list[checkWalk.next].frame;
    }
    int segments = 0;
    walkStrokes(strokes, static_cast<uint32_t>(frame), checkWalk, countSegment, &segments);
    if (segments > kPaintQueueSize) {
      char what[64];
      std::snprintf(what, sizeof what, "frame %lu paints more than %d segments",
                    static_cast<unsigned long>(frame), kPaintQueueSize);
      return failQuoted(error, errorSize, "--keys: %s", what);
    }
    ++frame;
  }
  return true;
}

size_t formatStroke(const Strokes& strokes, int index, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  const Stroke& s = strokes.list[index];
  TextOut t = {out, outSize, 0, true};
  out[0] = '\0';
  putFrame(t, s.frame);
  putChar(t, ':');
  putChar(t, s.mode == kPaintErase ? 'e' : 'p');
  putNumber(t, s.radius);
  putChar(t, '.');
  putNumber(t, s.x);
  putChar(t, '.');
  putNumber(t, s.y);
  if (s.stepCount > 0) putChar(t, '.');
  int moveX = 0;
  int moveY = 0;
  // Equal letter steps in a row are written once with their count.
  char runLetter = 0;
  bool runSameFrame = false;
  uint32_t run = 0;
  for (uint32_t k = 0; k < s.stepCount; ++k) {
    const PathStep step = strokes.steps[s.firstStep + k];
    const int changeX = stepDx(step) - moveX;
    const int changeY = stepDy(step) - moveY;
    const bool sameFrame = stepSameFrame(step);
    if (changeX < -kMaxChange || changeX > kMaxChange || changeY < -kMaxChange ||
        changeY > kMaxChange) {
      putRun(t, runSameFrame, runLetter, run);
      run = 0;
      // A change beyond a letter's: the move itself.
      if (sameFrame) putChar(t, 'z');
      putChar(t, 'x');
      putNumber(t, stepDx(step));
      putChar(t, 'y');
      putNumber(t, stepDy(step));
    } else {
      const char letter = kStepLetters[(changeY + kMaxChange) * 7 + changeX + kMaxChange];
      if (run > 0 && (letter != runLetter || sameFrame != runSameFrame)) {
        putRun(t, runSameFrame, runLetter, run);
        run = 0;
      }
      runLetter = letter;
      runSameFrame = sameFrame;
      ++run;
    }
    moveX = stepDx(step);
    moveY = stepDy(step);
  }
  putRun(t, runSameFrame, runLetter, run);
  if (!t.ok) {
    out[0] = '\0';
    return 0;
  }
  return t.length;
}
