#include "replay/run_options.h"

#include <cstdio>
#include <cstring>

#include "replay/quoted.h"

namespace {

void sortEvents(RunOptions& out) {
  // Insertion sort: stable, no heap, and the table is small.
  for (int i = 1; i < out.keyEventCount; ++i) {
    const KeyEvent e = out.keyEvents[i];
    int j = i - 1;
    while (j >= 0 && out.keyEvents[j].frame > e.frame) {
      out.keyEvents[j + 1] = out.keyEvents[j];
      --j;
    }
    out.keyEvents[j + 1] = e;
  }
}

}  // namespace

// Decimal digits only, no sign, no spaces, value within [lo, hi].
bool parseDecimal(const char* text, uint32_t lo, uint32_t hi, uint32_t& value) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > hi) return false;  // also stops v from growing without bound
  }
  if (v < lo) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool parseKeySchedule(const char* text, uint32_t frames, RunOptions& out, char* error,
                      size_t errorSize) {
  out.keyEventCount = 0;
  const char* p = text;
  if (*p == '\0') return failQuoted(error, errorSize, "--keys needs FRAME:LETTERS entries, got ''");
  for (;;) {
    // One entry: digits, ':', one or more letters, then ',' or the end.
    const char* entry = p;
    char digits[16];
    size_t nd = 0;
    while (*p >= '0' && *p <= '9') {
      if (nd + 1 >= sizeof digits) {
        return failQuoted(error, errorSize, "--keys: frame number too large in '%s'", entry);
      }
      digits[nd++] = *p++;
    }
    digits[nd] = '\0';
    if (nd == 0 || *p != ':') {
      return failQuoted(error, errorSize, "--keys: expected FRAME:LETTERS, got '%s'", entry);
    }
    uint32_t frame = 0;
    if (!parseDecimal(digits, 0, 4294967295u, frame)) {
      return failQuoted(error, errorSize, "--keys: frame number too large in '%s'", entry);
    }
    if (frame >= frames) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(frames));
      return failQuoted(error, errorSize,
                        "--keys: frame %s is beyond a run of %s frames (the first frame is 0)",
                        digits, limit);
    }
    ++p;  // ':'
    uint32_t letters = 0;
    const char* letterStart = p;
    while (*p != '\0' && *p != ',') {
      if (*p < 'A' || *p > 'Z') {
        char bad[2] = {*p, '\0'};
        if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) >= 0x7F) {
          return failQuoted(error, errorSize,
                            "--keys: '%s' holds a character that is not a key letter", entry);
        }
        return failQuoted(error, errorSize,
                          "--keys: '%s' is not an upper-case letter A-Z (in '%s')", bad, entry);
      }
      letters |= 1u << (*p - 'A');
      ++p;
    }
    if (p == letterStart) {
      return failQuoted(error, errorSize, "--keys: no letters after the frame in '%s'", entry);
    }
    if (out.keyEventCount >= kMaxKeyEvents) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%d", kMaxKeyEvents);
      return failQuoted(error, errorSize, "--keys: more than %s entries", limit);
    }
    out.keyEvents[out.keyEventCount].frame = frame;
    out.keyEvents[out.keyEventCount].letters = letters;
    ++out.keyEventCount;
    if (*p == '\0') break;
    ++p;  // ','
    if (*p == '\0') return failQuoted(error, errorSize, "--keys: the schedule ends with ','");
  }
  sortEvents(out);
  return true;
}

uint32_t keysForFrame(const RunOptions& options, uint32_t frame, int& cursor) {
  uint32_t letters = 0;
  while (cursor < options.keyEventCount && options.keyEvents[cursor].frame < frame) ++cursor;
  while (cursor < options.keyEventCount && options.keyEvents[cursor].frame == frame) {
    letters |= options.keyEvents[cursor].letters;
    ++cursor;
  }
  return letters;
}

void defaultRunOptions(RunOptions& out, RunOptionsSeen& seen) {
  out.haveSeed = false;
  out.seed = 0;
  out.frames = 1;
  out.keyEventCount = 0;
  seen.frames = false;
  seen.keysText = nullptr;
}

bool takeRunOption(const char* name, const char* value, RunOptions& out, RunOptionsSeen& seen,
                   bool& ok, char* error, size_t errorSize) {
  ok = true;
  if (std::strcmp(name, "--seed") == 0) {
    if (out.haveSeed) {
      ok = failQuoted(error, errorSize, "--seed given more than once");
    } else if (!parseDecimal(value, 0, 4294967295u, out.seed)) {
      ok = failQuoted(error, errorSize,
                      "--seed needs a whole number from 0 to 4294967295, got '%s'", value);
    }
    out.haveSeed = true;
  } else if (std::strcmp(name, "--frames") == 0) {
    if (seen.frames) {
      ok = failQuoted(error, errorSize, "--frames given more than once");
    } else if (!parseDecimal(value, 0, 4294967295u, out.frames)) {
      ok = failQuoted(error, errorSize,
                      "--frames needs a whole number from 0 to 4294967295, got '%s'", value);
    }
    seen.frames = true;
  } else if (std::strcmp(name, "--keys") == 0) {
    if (seen.keysText != nullptr) ok = failQuoted(error, errorSize, "--keys given more than once");
    seen.keysText = value;
  } else {
    return false;
  }
  return true;
}

bool finishRunOptions(RunOptions& out, const RunOptionsSeen& seen, char* error, size_t errorSize) {
  return seen.keysText == nullptr ||
         parseKeySchedule(seen.keysText, out.frames, out, error, errorSize);
}

bool parseRunArguments(int argc, const char* const* argv, RunOptions& out, char* error,
                       size_t errorSize) {
  RunOptionsSeen seen;
  defaultRunOptions(out, seen);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* equals = std::strchr(arg, '=');
    char name[16];
    const size_t n = equals == nullptr ? 0 : static_cast<size_t>(equals - arg);
    bool ok = false;
    if (n > 0 && n < sizeof name) {
      std::memcpy(name, arg, n);
      name[n] = '\0';
      if (takeRunOption(name, equals + 1, out, seen, ok, error, errorSize)) {
        if (!ok) return false;
        continue;
      }
    }
    return failQuoted(error, errorSize, "unknown option '%s' (see --help)", arg);
  }
  return finishRunOptions(out, seen, error, errorSize);
}
