#include "replay/reactions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/quoted.h"
#include "replay/decimal.h"

const SliderScale kSliderScales[kReactionParameters] = {
    {0.0, 1.0 / 12.0, 2500},  // du
    {0.0, 1.0 / 12.0, 2500},  // dv
    {0.0, 0.1, 2000},         // feed
    {0.03, 0.07, 1600},       // kill
};

const char kReactionNames[kReactionParameters + 1] = "uvfk";

namespace {

// The 49 changes of a slider's move, change + 24: 'Y' is no change.
constexpr char kChangeLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw";
constexpr int kMaxChange = 24;

int changeLetterIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'w') return c - 'a' + 26;
  return -1;
}

int nameIndex(char c) {
  for (int i = 0; i < kReactionParameters; ++i) {
    if (kReactionNames[i] == c) return i;
  }
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at text[p..n) into `value`, which stops growing past `cap`; false
// when there are none.
bool readNumber(const char* text, size_t n, size_t& p, uint64_t cap, uint64_t& value) {
  const size_t start = p;
  value = 0;
  for (; p < n && isDigit(text[p]); ++p) {
    value = value * 10 + static_cast<uint64_t>(text[p] - '0');
    if (value > cap) value = cap + 1;
  }
  return p > start;
}

// A message with the parameter's letter in it: `format` holds one %c for
// the letter before the two %s that failQuotedBytes fills.
bool failNamed(char* error, size_t errorSize, const char* format, char name, const char* a,
               size_t aLength, const char* b = "", size_t bLength = 0) {
  char withName[160];
  std::snprintf(withName, sizeof withName, format, name);
  return failQuotedBytes(error, errorSize, withName, a, aLength, b, bLength);
}

// The text that stands as a value at text[p..n): up to ',', the end, or the
// next NAME followed by a digit or '.', so that messages show what was
// meant as the value ("inf" and "nan" included).
size_t valueExtent(const char* text, size_t n, size_t p) {
  size_t e = p;
  while (e < n && text[e] != ',') {
    if (e > p && nameIndex(text[e]) >= 0 && e + 1 < n && (isDigit(text[e + 1]) || text[e + 1] == '.')) {
      break;
    }
    ++e;
  }
  return e;
}

bool tooManyEntries(char* error, size_t errorSize) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%d", kMaxReactionEntries);
  return failQuoted(error, errorSize, "--keys: more than %s changes of the reaction", limit);
}

bool tooManyPositions(char* error, size_t errorSize) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(kMaxDragPositions));
  return failQuoted(error, errorSize, "--keys: more than %s slider positions in all drags", limit);
}

bool parseTyped(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
                size_t entryLength, Reactions& out, char* error, size_t errorSize) {
  ReactionEntry e = {frame, 0, 1, kReactionTyped, 0, {0.0f, 0.0f, 0.0f, 0.0f}};
  while (p < n && text[p] != ',') {
    const int i = nameIndex(text[p]);
    if (i < 0) {
      const unsigned char u = static_cast<unsigned char>(text[p]);
      if (u < 0x20 || u >= 0x7F) {
        return failQuotedBytes(error, errorSize,
                               "--keys: '%s' holds a character that is not a parameter (u, v, f "
                               "or k) or its value",
                               entry, entryLength);
      }
      return failQuotedBytes(error, errorSize,
                             "--keys: '%s' is not a parameter (u, v, f or k) in '%s'", text + p, 1,
                             entry, entryLength);
    }
    if (((e.mask >> i) & 1u) != 0) {
      return failNamed(error, errorSize, "--keys: %c given twice in '%%s'", kReactionNames[i], entry,
                       entryLength);
    }
    ++p;
    const size_t end = valueExtent(text, n, p);
    float value = 0.0f;
    if (parseUnitDecimal(text + p, end - p, value) != kDecimalOk) {
      return failNamed(error, errorSize, "--keys: %c in '%%s' needs a number from 0 to 1, got '%%s'",
                       kReactionNames[i], entry, entryLength, text + p, end - p);
    }
    reactionParameter(e.values, i) = value;
    e.mask = static_cast<uint8_t>(e.mask | (1u << i));
    p = end;
  }
  if (e.mask == 0) {
    return failQuotedBytes(error, errorSize,
                           "--keys: expected FRAME:r and values named u, v, f or k, e.g. "
                           "0:rf0.025k0.06, got '%s'",
                           entry, entryLength);
  }
  if (out.count == kMaxReactionEntries) return tooManyEntries(error, errorSize);
  out.list[out.count++] = e;
  return true;
}

bool parseDrag(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
               size_t entryLength, Reactions& out, char* error, size_t errorSize) {
  const int i = p < n ? nameIndex(text[p]) : -1;
  uint64_t start = 0;
  if (i < 0 || !readNumber(text, n, ++p, 65535, start) ||
      (p < n && text[p] != ',' && text[p] != '.')) {
    return failQuotedBytes(error, errorSize,
                           "--keys: expected FRAME:sNAME POSITION[.PATH] with NAME u, v, f or k, "
                           "got '%s'",
                           entry, entryLength);
  }
  const char name = kReactionNames[i];
  const int64_t steps = kSliderScales[i].steps;
  if (start > static_cast<uint64_t>(steps)) {
    char format[96];
    std::snprintf(format, sizeof format,
                  "--keys: the position in '%%s' is not on %c's slider (0 to %ld)", name,
                  static_cast<long>(steps));
    return failQuotedBytes(error, errorSize, format, entry, entryLength);
  }
  if (out.count == kMaxReactionEntries) return tooManyEntries(error, errorSize);
  if (out.positionCount == kMaxDragPositions) return tooManyPositions(error, errorSize);
  ReactionEntry e = {frame, out.positionCount, 1, kReactionDrag, static_cast<uint8_t>(1u << i),
                     {0.0f, 0.0f, 0.0f, 0.0f}};
  out.positions[out.positionCount++] = static_cast<uint16_t>(start);
  if (p < n && text[p] == '.') {
    ++p;
    if (p == n || text[p] == ',') {
      return failQuotedBytes(error, errorSize, "--keys: no path after the '.' in '%s'", entry,
                             entryLength);
    }
    int64_t position = static_cast<int64_t>(start);
    int64_t move = 0;
    while (p < n && text[p] != ',') {
      const char* at = text + p;  // the step, for messages
      const size_t atLength = n - p;
      uint64_t count = 1;
      int64_t change = 0;
      if (text[p] == 'x') {
        ++p;
        const bool negative = p < n && text[p] == '-';
        if (negative) ++p;
        uint64_t magnitude = 0;
        if (!readNumber(text, n, p, static_cast<uint64_t>(steps), magnitude) ||
            magnitude > static_cast<uint64_t>(steps)) {
          char format[96];
          std::snprintf(format, sizeof format,
                        "--keys: expected xMOVE with MOVE from -%ld to %ld at '%%s'",
                        static_cast<long>(steps), static_cast<long>(steps));
          return failQuotedBytes(error, errorSize, format, at, atLength);
        }
        move = 0;  // set rather than changed
        change = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
      } else if (changeLetterIndex(text[p]) >= 0) {
        change = changeLetterIndex(text[p]) - kMaxChange;
        ++p;
        if (p < n && isDigit(text[p])) {
          readNumber(text, n, p, kMaxDragPositions, count);
          if (count == 0) {
            return failQuotedBytes(error, errorSize, "--keys: a step repeated 0 times at '%s'", at,
                                   atLength);
          }
        }
      } else {
        const unsigned char u = static_cast<unsigned char>(text[p]);
        if (u < 0x20 || u >= 0x7F) {
          return failQuotedBytes(error, errorSize,
                                 "--keys: '%s' holds a character that is not a step of a slider's "
                                 "path",
                                 entry, entryLength);
        }
        return failQuotedBytes(error, errorSize,
                               "--keys: '%s' is not a step of a slider's path (in '%s')", at, 1,
                               entry, entryLength);
      }
      // Refused before any position is stored, however large the count.
      if (count > kMaxDragPositions - out.positionCount) return tooManyPositions(error, errorSize);
      // The positions of a run of one change form a parabola (or a line):
      // on the scale at both ends and at its turn, it is on it throughout.
      const int64_t c = static_cast<int64_t>(count);
      auto positionAfter = [&](int64_t k) { return position + k * move + change * k * (k + 1) / 2; };
      bool onScale = positionAfter(c) >= 0 && positionAfter(c) <= steps;
      if (change != 0) {
        // The move is 0 near k = -move / change.
        const int64_t turn = -move / change;
        for (int64_t k = turn - 1; k <= turn + 1; ++k) {
          if (k >= 1 && k <= c) onScale = onScale && positionAfter(k) >= 0 && positionAfter(k) <= steps;
        }
      }
      if (!onScale) {
        char format[112];
        std::snprintf(format, sizeof format,
                      "--keys: the path in '%%s' leaves %c's slider (0 to %ld) at '%%s'", name,
                      static_cast<long>(steps));
        return failQuotedBytes(error, errorSize, format, entry, entryLength, at, atLength);
      }
      for (int64_t k = 0; k < c; ++k) {
        move += change;
        position += move;
        out.positions[out.positionCount++] = static_cast<uint16_t>(position);
      }
      e.positionCount += static_cast<uint32_t>(count);
    }
  }
  out.list[out.count++] = e;
  return true;
}

// Entries as written, while they are put into the order they apply.
ReactionEntry written[kMaxReactionEntries];
int order[kMaxReactionEntries];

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
  const size_t n = std::strlen(text);
  if (n >= t.size - t.length) {
    t.ok = false;
    return;
  }
  std::memcpy(t.out + t.length, text, n + 1);
  t.length += n;
}

void putNumber(TextOut& t, long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  putText(t, digits);
}

void putChar(TextOut& t, char c) {
  const char text[2] = {c, '\0'};
  putText(t, text);
}

void putRun(TextOut& t, char letter, uint32_t count) {
  if (count == 0) return;
  putChar(t, letter);
  if (count >= 2) putNumber(t, static_cast<long>(count));
}

}  // namespace

float sliderValue(int parameter, uint32_t position) {
  const SliderScale& s = kSliderScales[parameter];
  const uint32_t p = position < s.steps ? position : s.steps;
  // In double, in this order, on every build: the same float everywhere.
  const double value = s.lo + (s.hi - s.lo) * static_cast<double>(p) / static_cast<double>(s.steps);
  return static_cast<float>(value);
}

uint32_t sliderPosition(int parameter, float value) {
  const SliderScale& s = kSliderScales[parameter];
  double guess = (static_cast<double>(value) - s.lo) / (s.hi - s.lo) * s.steps;
  if (!(guess >= 0.0)) guess = 0.0;  // NaN too
  if (guess > s.steps) guess = s.steps;
  const uint32_t middle = static_cast<uint32_t>(guess + 0.5);
  uint32_t best = middle;
  double bestDistance = -1.0;
  for (uint32_t p = middle > 0 ? middle - 1 : 0; p <= middle + 1 && p <= s.steps; ++p) {
    const double d = static_cast<double>(sliderValue(parameter, p)) - static_cast<double>(value);
    const double distance = d < 0.0 ? -d : d;
    if (bestDistance < 0.0 || distance < bestDistance) {
      best = p;
      bestDistance = distance;
    }
  }
  return best;
}

void startReactionWalk(ReactionWalk& walk) {
  walk.next = 0;
  walk.active = 0;
}

ReactionChange walkReactions(const Reactions& reactions, uint32_t frame, ReactionWalk& walk) {
  ReactionChange change = {0, {0.0f, 0.0f, 0.0f, 0.0f}};
  // Entries beginning now apply after those already applying.
  for (; walk.next < reactions.count && reactions.list[walk.next].frame <= frame; ++walk.next) {
    if (reactions.list[walk.next].frame != frame) continue;  // a frame the walk was never given
    walk.entries[walk.active++] = {walk.next, 0};
  }
  int kept = 0;
  for (int a = 0; a < walk.active; ++a) {
    auto w = walk.entries[a];
    const ReactionEntry& e = reactions.list[w.entry];
    if (e.kind == kReactionTyped) {
      for (int i = 0; i < kReactionParameters; ++i) {
        if (((e.mask >> i) & 1u) != 0) {
          reactionParameter(change.values, i) = reactionParameter(e.values, i);
        }
      }
      change.mask = static_cast<uint8_t>(change.mask | e.mask);
      continue;  // one frame only
    }
    if (w.step >= e.positionCount) continue;  // no position in this frame: it has ended
    // (a recorder may have dropped a drag's still end after walking it)
    const uint16_t* positions = reactions.positions + e.firstPosition;
    if (w.step == 0 || positions[w.step] != positions[w.step - 1]) {
      int i = 0;
      while (((e.mask >> i) & 1u) == 0) ++i;
      reactionParameter(change.values, i) = sliderValue(i, positions[w.step]);
      change.mask = static_cast<uint8_t>(change.mask | e.mask);
    }
    ++w.step;
    walk.entries[kept++] = w;
  }
  walk.active = kept;
  return change;
}

bool parseReactionEntry(const char* text, size_t n, size_t& p, uint32_t frame, const char* entry,
                        size_t entryLength, Reactions& out, char* error, size_t errorSize) {
  const char kind = text[p];
  ++p;  // 'r' or 's', which the caller has seen
  return kind == 'r' ? parseTyped(text, n, p, frame, entry, entryLength, out, error, errorSize)
                     : parseDrag(text, n, p, frame, entry, entryLength, out, error, errorSize);
}

void finishReactions(Reactions& reactions, uint32_t frames) {
  const int count = reactions.count;
  std::copy(reactions.list, reactions.list + count, written);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::sort(order, order + count, [](int a, int b) {
    return written[a].frame != written[b].frame ? written[a].frame < written[b].frame : a < b;
  });
  // Cut at the end of the run: entries that start there are dropped, drags
  // lose their positions from there on.
  reactions.count = 0;
  for (int i = 0; i < count; ++i) {
    ReactionEntry e = written[order[i]];
    if (e.frame >= frames) continue;
    if (e.positionCount > frames - e.frame) e.positionCount = frames - e.frame;
    reactions.list[reactions.count++] = e;
  }
}

size_t formatReactionEntry(const Reactions& reactions, int index, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  const ReactionEntry& e = reactions.list[index];
  TextOut t = {out, outSize, 0, true};
  out[0] = '\0';
  char frame[24];
  std::snprintf(frame, sizeof frame, "%lu:", static_cast<unsigned long>(e.frame));
  putText(t, frame);
  if (e.kind == kReactionTyped) {
    putChar(t, 'r');
    for (int i = 0; i < kReactionParameters; ++i) {
      if (((e.mask >> i) & 1u) == 0) continue;
      char value[kMaxUnitDecimalLength + 1];
      if (formatUnitDecimal(reactionParameter(e.values, i), value, sizeof value) == 0) t.ok = false;
      putChar(t, kReactionNames[i]);
      putText(t, value);
    }
  } else {
    int i = 0;
    while (((e.mask >> i) & 1u) == 0) ++i;
    const uint16_t* positions = reactions.positions + e.firstPosition;
    putChar(t, 's');
    putChar(t, kReactionNames[i]);
    putNumber(t, positions[0]);
    if (e.positionCount > 1) putChar(t, '.');
    long move = 0;
    char runLetter = 0;
    uint32_t run = 0;
    for (uint32_t k = 1; k < e.positionCount; ++k) {
      const long next = static_cast<long>(positions[k]) - static_cast<long>(positions[k - 1]);
      const long change = next - move;
      if (change < -kMaxChange || change > kMaxChange) {
        putRun(t, runLetter, run);
        run = 0;
        putChar(t, 'x');  // a change beyond a letter's: the move itself
        putNumber(t, next);
      } else {
        const char letter = kChangeLetters[change + kMaxChange];
        if (run > 0 && letter != runLetter) {
          putRun(t, runLetter, run);
          run = 0;
        }
        runLetter = letter;
        ++run;
      }
      move = next;
    }
    putRun(t, runLetter, run);
  }
  if (!t.ok) {
    out[0] = '\0';
    return 0;
  }
  return t.length;
}

bool parseReactionParams(const char* text, size_t n, const char* option, ReactionParams& out,
                         char* error, size_t errorSize) {
  static const char* const kNames[kReactionParameters] = {"DU", "DV", "F", "K"};
  char format[160];
  size_t commas = 0;
  for (size_t i = 0; i < n; ++i) commas += text[i] == ',' ? 1 : 0;
  if (commas != kReactionParameters - 1) {
    std::snprintf(format, sizeof format,
                  "%s needs four numbers from 0 to 1, DU,DV,F,K, e.g. 0.06,0.03,0.02,0.055, got "
                  "'%%s'",
                  option);
    return failQuotedBytes(error, errorSize, format, text, n);
  }
  size_t p = 0;
  for (int i = 0; i < kReactionParameters; ++i) {
    size_t end = p;
    while (end < n && text[end] != ',') ++end;
    float value = 0.0f;
    if (parseUnitDecimal(text + p, end - p, value) != kDecimalOk) {
      std::snprintf(format, sizeof format, "%s: %s needs a number from 0 to 1, got '%%s' (in '%%s')",
                    option, kNames[i]);
      return failQuotedBytes(error, errorSize, format, text + p, end - p, text, n);
    }
    reactionParameter(out, i) = value;
    p = end + 1;
  }
  return true;
}
