/*
 * Reads a run's options into RunOptions and writes them back as a link's fragment. Every caller
 * starts with defaultRunOptions, then passes each option to takeRunOption, either directly or
 * through takeLinkOptions, which splits a link's query and fragment into name=value pairs. The
 * --keys text is only kept at that stage; finishRunOptions checks that --grid comes with --map,
 * inflates a compressed schedule and parses it once frames is known. parseKeySchedule merges the
 * letter entries into sorted, disjoint spans, which keysForFrame walks with a forward-only cursor.
 * The entries, edges and linkText buffers are file-level and reused on every call.
 */
#include "replay/run_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/quoted.h"
#include "replay/decimal.h"
#include "replay/inflate.h"

namespace {

// One entry as written, before cutting and merging.
struct KeyEntry {
  // Frames of the entry, both inclusive; a single-frame entry has last equal to first.
  uint32_t first;
  uint32_t last;
  uint32_t letters;
};

// Where a stretch of held letters begins (delta +1) or ends (delta -1): at
// `frame`, one past the last frame for an end, so 2^32 is a place too.
struct KeyEdge {
  // 64 bits, so the end of an entry that runs to frame 4294967295 can sit at 4294967296.
  uint64_t frame;
  uint32_t letters;
  // +1 where the entry's letters begin to be held, -1 where they stop.
  int delta;
};

// parseKeySchedule fills entries and buildSpans reads them; each entry gives two edges, hence
// twice the room.
KeyEntry entries[kMaxKeyEntries];
KeyEdge edges[2 * kMaxKeyEntries];

// The link's text, copied so that its values can be decoded in place.
char linkText[kMaxLinkLength + 1];

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at text[p..n) into `value`; false when there are none or the number
// does not fit 32 bits (`tooLarge` then says which).
bool readFrame(const char* text, size_t n, size_t& p, uint32_t& value, bool& tooLarge) {
  // Leading zeros are taken ("007" is 7), and p is left on the first byte that is not a digit.
  tooLarge = false;
  const size_t start = p;
  uint64_t v = 0;
  while (p < n && isDigit(text[p])) {
    v = v * 10 + static_cast<uint64_t>(text[p] - '0');
    // Checked after every digit, so v never gets past ten times 2^32 and the 64 bits never
    // overflow; "4294967296" fails on its last digit, with p still on that digit.
    if (v > 4294967295u) {
      tooLarge = true;
      return false;
    }
    ++p;
  }
  value = static_cast<uint32_t>(v);
  // No digits at all gives false with tooLarge false, which callers report as a malformed entry
  // rather than a large number.
  return p > start;
}

bool tooManyEntries(char* error, size_t errorSize) {
  char limit[32];
  // The limit is turned into text so that it can fill the %s of the message; the result of
  // failQuoted is what the parse returns.
  std::snprintf(limit, sizeof limit, "%d", kMaxKeyEntries);
  return failQuoted(error, errorSize, "--keys: more than %s entries", limit);
}

// Turns the entries that start inside the run into sorted, disjoint spans:
// a sweep over the places where entries begin and end, counting for each
// letter how many entries hold it there.
void buildSpans(int entryCount, uint32_t frames, RunOptions& out) {
  int edgeCount = 0;
  for (int i = 0; i < entryCount; ++i) {
    const KeyEntry& e = entries[i];
    // With frames 0 every entry is dropped here, so frames - 1 below never wraps around.
    if (e.first >= frames) continue;  // after the end of the run
    // Cut to the run: with frames 100, an entry 90-200 gives the edges 90 and 100.
    const uint32_t last = e.last < frames - 1 ? e.last : frames - 1;
    edges[edgeCount++] = {e.first, e.letters, +1};
    edges[edgeCount++] = {static_cast<uint64_t>(last) + 1, e.letters, -1};
  }
  // Only the place matters: every edge at one place is applied by the inner loop before the held
  // letters are read.
  std::sort(edges, edges + edgeCount,
            [](const KeyEdge& a, const KeyEdge& b) { return a.frame < b.frame; });
  // Per-letter counts let entries overlap. With A in 0-9 and in 5-14 the edges are 0, 5, 10 and
  // 15, A's count goes 1, 2, 1, 0, and the spans 0-4, 5-9 and 10-14 merge below into 0-14.
  int holding[26] = {};
  out.keySpanCount = 0;
  for (int i = 0; i < edgeCount;) {
    const uint64_t at = edges[i].frame;
    for (; i < edgeCount && edges[i].frame == at; ++i) {
      for (int k = 0; k < 26; ++k) {
        if ((edges[i].letters >> k) & 1u) holding[k] += edges[i].delta;
      }
    }
    uint32_t letters = 0;
    for (int k = 0; k < 26; ++k) {
      if (holding[k] > 0) letters |= 1u << k;
    }
    // Every begin has its end after it, so held letters always end at an edge.
    if (letters == 0 || i == edgeCount) continue;
    const uint32_t first = static_cast<uint32_t>(at);
    // A span runs from this place up to one before the next place where anything begins or ends.
    const uint32_t last = static_cast<uint32_t>(edges[i].frame - 1);
    KeySpan* previous = out.keySpanCount > 0 ? &out.keySpans[out.keySpanCount - 1] : nullptr;
    // The 1ull keeps previous->last + 1 from wrapping when previous->last is 4294967295.
    if (previous != nullptr && previous->letters == letters && previous->last + 1ull == first) {
      previous->last = last;
    } else {
      out.keySpans[out.keySpanCount++] = {first, last, letters};
    }
  }
}

// -1 for any byte that is not a hex digit, either case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes text[0..n) in place, as browsers decode a form: %XX is the byte
// XX, '+' a space, a '%' without two hex digits stays itself. Returns the
// decoded length.
size_t decodeInPlace(char* text, size_t n) {
  // The output index never passes the input index, which is why decoding in place works: "a%41+b"
  // becomes "aA b".
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    // The test i + 2 < n makes sure both hex digits exist; a '%' at the end or before a non-hex
    // byte is copied as it is.
    if (text[i] == '%' && i + 2 < n && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      text[o++] = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      text[o++] = text[i] == '+' ? ' ' : text[i];
    }
  }
  return o;
}

// Each name=value pair of text[0..n), separated by '&'. Names that are not
// ours are refused when `strict`, passed over otherwise. `pairs` counts the
// pairs, ours or not.
bool takeParameters(char* text, size_t n, bool strict, RunOptions& out, RunOptionsSeen& seen,
                    int& parameters, int& pairs, char* error, size_t errorSize) {
  // pairs restarts with every call, but parameters keeps counting across the query and the
  // fragment.
  size_t p = 0;
  pairs = 0;
  while (p < n) {
    size_t end = p;
    while (end < n && text[end] != '&') ++end;
    // Pairs are split on '&' before decoding, so a %26 inside a value stays part of that value.
    if (end > p) {  // "&&" and a trailing '&' add nothing
      ++pairs;
      size_t equals = p;
      while (equals < end && text[equals] != '=') ++equals;
      char* name = text + p;
      // Name and value are each decoded within their own bytes and only get shorter, so neither
      // runs into the other; the name is not NUL-terminated and is handled by its length alone.
      const size_t nameLength = decodeInPlace(name, equals - p);
      // A pair without '=' has an empty value.
      char* value = text + (equals < end ? equals + 1 : end);
      const size_t valueLength = decodeInPlace(value, equals < end ? end - equals - 1 : 0);
      static const char* const kOptions[][2] = {{"seed", "--seed"},     {"frames", "--frames"},
                                                {"keys", "--keys"},     {"params", "--params"},
                                                {"map", "--map"},       {"grid", "--grid"}};
      const char* option = nullptr;
      for (const auto& o : kOptions) {
        // An exact match of length and bytes, so "seeds" or "see" are not taken for seed.
        if (nameLength == std::strlen(o[0]) && std::memcmp(name, o[0], nameLength) == 0) {
          option = o[1];
        }
      }
      // In the query, names that are not ours are passed over.
      if (option == nullptr && !strict) {
        p = end + 1;
        continue;
      }
      if (option == nullptr) {
        return failQuotedBytes(error, errorSize,
                               "unknown parameter '%s' (a link takes seed, frames, keys, params, map "
                               "and grid)", name,
                               nameLength);
      }
      bool ok = true;
      // The option always comes from the table, so takeRunOption knows it, and only ok tells
      // whether the value was good.
      takeRunOption(option, value, valueLength, out, seen, ok, error, errorSize);
      if (!ok) return false;
      ++parameters;
    }
    // May step one past n after the last pair, which ends the loop.
    p = end + 1;
  }
  return true;
}

// "F0,F1,K0,K1": four values from 0 to 1, F0 < F1 and K0 < K1.
bool parseMap(const char* text, size_t n, RunOptions& out, char* error, size_t errorSize) {
  size_t commas = 0;
  // Commas are counted first, so a wrong number of parts fails before any value is stored.
  for (size_t i = 0; i < n; ++i) commas += text[i] == ',' ? 1 : 0;
  if (commas != 3) {
    return failQuotedBytes(error, errorSize,
                           "--map needs F0,F1,K0,K1, four numbers from 0 to 1, e.g. "
                           "0.01,0.1,0.03,0.07, got '%s'",
                           text, n);
  }
  static const char* const kNames[4] = {"F0", "F1", "K0", "K1"};
  float* const values[4] = {&out.mapFeed0, &out.mapFeed1, &out.mapKill0, &out.mapKill1};
  size_t p = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = p;
    while (end < n && text[end] != ',') ++end;
    // Each part is parsed up to its comma; a part that fails leaves the earlier values already
    // written into out.
    if (parseUnitDecimal(text + p, end - p, *values[i]) != kDecimalOk) {
      char format[96];
      std::snprintf(format, sizeof format, "--map: %s needs a number from 0 to 1, got '%%s' (in '%%s')",
                    kNames[i]);
      return failQuotedBytes(error, errorSize, format, text + p, end - p, text, n);
    }
    p = end + 1;
  }
  // Compared as the floats they round to: a range of no width is none.
  if (!(out.mapFeed0 < out.mapFeed1)) {
    return failQuotedBytes(error, errorSize, "--map: F0 must be less than F1, got '%s'", text, n);
  }
  if (!(out.mapKill0 < out.mapKill1)) {
    return failQuotedBytes(error, errorSize, "--map: K0 must be less than K1, got '%s'", text, n);
  }
  return true;
}

}  // namespace

// The option names takeRunOption accepts, ending with nullptr.
const char* const kRunOptionNames[7] = {"--seed", "--frames", "--keys", "--params",
                                        "--map",  "--grid",   nullptr};

// Only plain digits are taken: no sign, space or empty text. Both bounds are inclusive, so "0042"
// with 0..100 gives 42, and value is left unchanged on failure.
bool parseDecimal(const char* text, size_t length, uint32_t lo, uint32_t hi, uint32_t& value) {
  if (text == nullptr || length == 0) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!isDigit(text[i])) return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > hi) return false;  // also stops v from growing without bound
  }
  if (v < lo) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// The same for NUL-terminated text; a null pointer is false.
bool parseDecimal(const char* text, uint32_t lo, uint32_t hi, uint32_t& value) {
  return text != nullptr && parseDecimal(text, std::strlen(text), lo, hi, value);
}

bool parseKeySchedule(const char* text, size_t n, uint32_t frames, RunOptions& out, char* error,
                      size_t errorSize) {
  // Starts from an empty schedule; a parse that fails partway keeps what it had taken until then.
  out.keySpanCount = 0;
  out.strokes.count = 0;
  out.strokes.stepCount = 0;
  out.reactions.count = 0;
  out.reactions.positionCount = 0;
  if (n == 0) {
    return failQuoted(error, errorSize,
                      "--keys needs FRAME:LETTERS or FIRST-LAST:LETTERS entries, got ''");
  }
  int count = 0;
  // Counts the points of all strokes together, across parseStroke calls.
  uint32_t points = 0;
  size_t p = 0;
  for (;;) {
    // One entry: a frame or a range, ':', one or more letters or a stroke,
    // then ',' or the end.
    const char* entry = text + p;
    // The entry is quoted from its start to the end of the text, so error messages show it along
    // with everything after it.
    const size_t entryLength = n - p;
    uint32_t first = 0;
    bool tooLarge = false;
    if (!readFrame(text, n, p, first, tooLarge)) {
      return tooLarge ? failQuotedBytes(error, errorSize, "--keys: frame number too large in '%s'",
                                        entry, entryLength)
                      : failQuotedBytes(error, errorSize,
                                        "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, "
                                        "got '%s'",
                                        entry, entryLength);
    }
    uint32_t last = first;
    const bool range = p < n && text[p] == '-';
    if (range) {
      ++p;
      if (!readFrame(text, n, p, last, tooLarge)) {
        return tooLarge ? failQuotedBytes(error, errorSize,
                                          "--keys: frame number too large in '%s'", entry,
                                          entryLength)
                        : failQuotedBytes(error, errorSize,
                                          "--keys: expected FIRST-LAST:LETTERS, got '%s'", entry,
                                          entryLength);
      }
      // A range may start and end in the same frame.
      if (last < first) {
        return failQuotedBytes(error, errorSize, "--keys: the range in '%s' ends before it starts",
                               entry, entryLength);
      }
    }
    if (p >= n || text[p] != ':') {
      return failQuotedBytes(error, errorSize,
                             "--keys: expected FRAME:LETTERS or FIRST-LAST:LETTERS, got '%s'",
                             entry, entryLength);
    }
    ++p;  // ':'
    // The first byte after ':' decides: 'r' or 's' starts a change of the reaction, 'p' or 'e' a
    // stroke, anything else letters. Only letter entries count toward kMaxKeyEntries.
    if (p < n && (text[p] == 'r' || text[p] == 's')) {
      if (range) {
        return failQuotedBytes(error, errorSize,
                               "--keys: a change of the reaction starts in one frame, not a range: "
                               "'%s'",
                               entry, entryLength);
      }
      if (!parseReactionEntry(text, n, p, first, entry, entryLength, out.reactions, error,
                              errorSize)) {
        return false;
      }
      if (p == n) break;
      ++p;  // ','
      if (p == n) return failQuoted(error, errorSize, "--keys: the schedule ends with ','");
      continue;
    }
    if (p < n && (text[p] == 'p' || text[p] == 'e')) {
      if (range) {
        return failQuotedBytes(error, errorSize,
                               "--keys: a stroke starts in one frame, not a range: '%s'", entry,
                               entryLength);
      }
      if (!parseStroke(text, n, p, first, entry, entryLength, out.strokes, points, error,
                       errorSize)) {
        return false;
      }
      if (p == n) break;
      ++p;  // ','
      if (p == n) return failQuoted(error, errorSize, "--keys: the schedule ends with ','");
      continue;
    }
    uint32_t letters = 0;
    const size_t letterStart = p;
    // Letters are ORed into a mask, so "AAB" holds the same keys as "AB".
    for (; p < n && text[p] != ','; ++p) {
      const char c = text[p];
      if (c < 'A' || c > 'Z') {
        const unsigned char u = static_cast<unsigned char>(c);
        // A control or non-ASCII byte is reported without quoting the byte itself.
        if (u < 0x20 || u >= 0x7F) {
          return failQuotedBytes(error, errorSize,
                                 "--keys: '%s' holds a character that is not a key letter", entry,
                                 entryLength);
        }
        return failQuotedBytes(error, errorSize,
                               "--keys: '%s' is not an upper-case letter A-Z (in '%s')", &c, 1,
                               entry, entryLength);
      }
      letters |= 1u << (c - 'A');
    }
    if (p == letterStart) {
      return failQuotedBytes(error, errorSize, "--keys: no letters after the frame in '%s'", entry,
                             entryLength);
    }
    // Checked before storing, so entries never takes more than kMaxKeyEntries.
    if (count >= kMaxKeyEntries) return tooManyEntries(error, errorSize);
    entries[count++] = {first, last, letters};
    if (p == n) break;
    ++p;  // ','
    if (p == n) return failQuoted(error, errorSize, "--keys: the schedule ends with ','");
  }
  // Spans, reactions and strokes are each cut to the run's frames.
  buildSpans(count, frames, out);
  finishReactions(out.reactions, frames);
  return finishStrokes(out.strokes, frames, error, errorSize);
}

// The cursor only moves forward, so frames have to be asked in increasing order. With spans 0-4 A
// and 10-14 B, frame 7 moves the cursor to the second span, which has not yet begun, so the answer
// is 0.
uint32_t keysForFrame(const RunOptions& options, uint32_t frame, int& cursor) {
  while (cursor < options.keySpanCount && options.keySpans[cursor].last < frame) ++cursor;
  if (cursor < options.keySpanCount && options.keySpans[cursor].first <= frame) {
    return options.keySpans[cursor].letters;
  }
  return 0;
}

size_t formatKeySchedule(const KeySpan* spans, int count, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  out[0] = '\0';
  size_t o = 0;
  for (int i = 0; i < count; ++i) {
    // The longest entry is ",4294967295-4294967295:" (23 bytes) plus 26 letters, 49 bytes in all,
    // so 64 is enough.
    char entry[64];
    int w = spans[i].first == spans[i].last
                ? std::snprintf(entry, sizeof entry, "%s%lu:", i > 0 ? "," : "",
                                static_cast<unsigned long>(spans[i].first))
                : std::snprintf(entry, sizeof entry, "%s%lu-%lu:", i > 0 ? "," : "",
                                static_cast<unsigned long>(spans[i].first),
                                static_cast<unsigned long>(spans[i].last));
    for (int k = 0; k < 26; ++k) {
      if ((spans[i].letters >> k) & 1u) entry[w++] = static_cast<char>('A' + k);
    }
    // Room is needed for the NUL too; when it is lacking, out is left empty and 0 returned. An
    // empty list also returns 0, which formatLinkFragment avoids by calling only with count > 0.
    if (o + static_cast<size_t>(w) >= outSize) {
      out[0] = '\0';
      return 0;
    }
    std::memcpy(out + o, entry, static_cast<size_t>(w));
    o += static_cast<size_t>(w);
    out[o] = '\0';
  }
  return o;
}

void defaultRunOptions(RunOptions& out, RunOptionsSeen& seen) {
  out.haveSeed = false;
  out.seed = 0;
  // A run of one frame unless --frames says otherwise.
  out.frames = 1;
  out.keySpanCount = 0;
  out.strokes.count = 0;
  out.strokes.stepCount = 0;
  out.reactions.count = 0;
  out.reactions.positionCount = 0;
  out.haveParams = false;
  out.startReaction = ReactionParams{0.0f, 0.0f, 0.0f, 0.0f};
  out.haveMap = false;
  out.mapFeed0 = 0.0f;
  out.mapFeed1 = 0.0f;
  out.mapKill0 = 0.0f;
  out.mapKill1 = 0.0f;
  out.grid = kDefaultMapGrid;
  seen.frames = false;
  seen.grid = false;
  seen.keysText = nullptr;
  seen.keysLength = 0;
}

bool takeRunOption(const char* name, const char* value, size_t length, RunOptions& out,
                   RunOptionsSeen& seen, bool& ok, char* error, size_t errorSize) {
  // Returns false only for a name it does not know; ok carries the outcome for a known one.
  ok = true;
  if (std::strcmp(name, "--seed") == 0) {
    if (out.haveSeed) {
      ok = failQuoted(error, errorSize, "--seed given more than once");
    } else if (!parseDecimal(value, length, 0, 4294967295u, out.seed)) {
      ok = failQuotedBytes(error, errorSize,
                           "--seed needs a whole number from 0 to 4294967295, got '%s'", value,
                           length);
    }
    // Set even when the value fails, so that a later --seed counts as a repeat.
    out.haveSeed = true;
  } else if (std::strcmp(name, "--frames") == 0) {
    if (seen.frames) {
      ok = failQuoted(error, errorSize, "--frames given more than once");
    } else if (!parseDecimal(value, length, 0, 4294967295u, out.frames)) {
      ok = failQuotedBytes(error, errorSize,
                           "--frames needs a whole number from 0 to 4294967295, got '%s'", value,
                           length);
    }
    seen.frames = true;
  } else if (std::strcmp(name, "--keys") == 0) {
    // The schedule is only kept here and parsed in finishRunOptions, because it is cut to frames,
    // which may come later. The text must stay valid until then.
    if (seen.keysText != nullptr) ok = failQuoted(error, errorSize, "--keys given more than once");
    seen.keysText = value;
    seen.keysLength = length;
  } else if (std::strcmp(name, "--params") == 0) {
    if (out.haveParams) {
      ok = failQuoted(error, errorSize, "--params given more than once");
    } else {
      ok = parseReactionParams(value, length, "--params", out.startReaction, error, errorSize);
    }
    out.haveParams = true;
  } else if (std::strcmp(name, "--map") == 0) {
    ok = out.haveMap ? failQuoted(error, errorSize, "--map given more than once")
                     : parseMap(value, length, out, error, errorSize);
    out.haveMap = true;
  } else if (std::strcmp(name, "--grid") == 0) {
    if (seen.grid) {
      ok = failQuoted(error, errorSize, "--grid given more than once");
    } else if (!parseDecimal(value, length, kMinMapGrid, kMaxMapGrid, out.grid)) {
      ok = failQuotedBytes(error, errorSize, "--grid needs a whole number from 64 to 8192, got '%s'",
                           value, length);
    }
    seen.grid = true;
  } else {
    return false;
  }
  return true;
}

bool finishRunOptions(RunOptions& out, const RunOptionsSeen& seen, char* error,
                      size_t errorSize) {
  // --grid is checked against --map only once every option is in, as the two may come in either
  // order.
  if (seen.grid && !out.haveMap) {
    return failQuoted(error, errorSize, "--grid applies only with --map (a map's grid)");
  }
  // Without --keys, the schedule is the empty one from defaultRunOptions.
  if (seen.keysText == nullptr) return true;
  const char* text = seen.keysText;
  size_t length = seen.keysLength;
  // A schedule whose first byte is the mark is inflated first, and text and length then point to
  // the inflated schedule.
  if (length > 0 && text[0] == kCompressedScheduleMark &&
      !inflateSchedule(seen.keysText, seen.keysLength, text, length, error, errorSize)) {
    return false;
  }
  return parseKeySchedule(text, length, out.frames, out, error, errorSize);
}

bool takeLinkOptions(const char* link, size_t length, RunOptions& out, RunOptionsSeen& seen,
                     int& parameters, char* error, size_t errorSize) {
  parameters = 0;
  // Checked before the copy, so linkText always has room for the link and its NUL.
  if (length > kMaxLinkLength) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(kMaxLinkLength));
    return failQuoted(error, errorSize, "the link is longer than %s characters", limit);
  }
  // Decoding works on this copy, so link itself is unchanged and the error below quotes it as
  // given. A --keys value points into linkText, so it stays valid only until the next call.
  std::memcpy(linkText, link, length);
  linkText[length] = '\0';
  // The query runs from the first '?' to the fragment; the fragment from the
  // first '#' to the end, and a '?' inside it is its own.
  const char* hash = static_cast<const char*>(std::memchr(linkText, '#', length));
  const size_t hashAt = hash != nullptr ? static_cast<size_t>(hash - linkText) : length;
  // A '?' is looked for only before the '#': in "page?x=1#seed=5&frames=9" the query "x=1" is
  // passed over and the fragment is taken strictly.
  const char* question = static_cast<const char*>(std::memchr(linkText, '?', hashAt));
  int pairs = 0;
  if (question != nullptr) {
    const size_t queryAt = static_cast<size_t>(question - linkText) + 1;
    if (!takeParameters(linkText + queryAt, hashAt - queryAt, false, out, seen, parameters, pairs,
                        error, errorSize)) {
      return false;
    }
  }
  // An empty fragment is no fragment, as browsers have it; one of only '&'
  // is a link broken on its way, which no program should take for the
  // page's plain address.
  const size_t fragmentLength = hash != nullptr ? length - hashAt - 1 : 0;
  if (fragmentLength > 0) {
    if (!takeParameters(linkText + hashAt + 1, fragmentLength, true, out, seen, parameters, pairs,
                        error, errorSize)) {
      return false;
    }
    // A fragment made only of '&' holds no pair at all.
    if (pairs == 0) {
      return failQuotedBytes(error, errorSize,
                             "the link's fragment '#%s' holds no parameter (a link takes seed, "
                             "frames, keys, params, map and grid)",
                             link + hashAt + 1, fragmentLength);
    }
  }
  return true;
}

size_t formatLinkFragment(uint32_t seed, uint32_t frames, const KeySpan* spans, int count,
                          const Strokes* strokes, const Reactions* reactions, char* out,
                          size_t outSize) {
  if (outSize == 0) return 0;
  const int strokeCount = strokes != nullptr ? strokes->count : 0;
  const int reactionCount = reactions != nullptr ? reactions->count : 0;
  // The schedule's characters (digits, letters, '-', '.', ':' and ',') need
  // no percent-encoding in a fragment or a query.
  const int n = std::snprintf(out, outSize, "#seed=%lu&frames=%lu%s",
                              static_cast<unsigned long>(seed), static_cast<unsigned long>(frames),
                              count > 0 || strokeCount > 0 || reactionCount > 0 ? "&keys=" : "");
  // A header cut short by snprintf makes the whole result empty.
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return 0;
  }
  size_t o = static_cast<size_t>(n);
  if (count > 0) {
    const size_t keys = formatKeySchedule(spans, count, out + o, outSize - o);
    if (keys == 0) {
      out[0] = '\0';
      return 0;
    }
    o += keys;
  }
  // The changes of the reaction, then the strokes, each in their own order.
  for (int i = 0; i < reactionCount + strokeCount; ++i) {
    // A comma is needed only when something follows the header already, key spans or an earlier
    // entry.
    if (o > static_cast<size_t>(n)) {
      if (o + 1 >= outSize) {
        out[0] = '\0';
        return 0;
      }
      out[o++] = ',';
    }
    const size_t entry = i < reactionCount
                             ? formatReactionEntry(*reactions, i, out + o, outSize - o)
                             : formatStroke(*strokes, i - reactionCount, out + o, outSize - o);
    // An entry that does not fit empties the whole output, so a partial link is never returned.
    if (entry == 0) {
      out[0] = '\0';
      return 0;
    }
    o += entry;
  }
  out[o] = '\0';
  return o;
}
