#include "tools/render_options.h"

#include <cstdio>
#include <cstring>

const char kRenderUsage[] =
    "usage: tarnel-render [--seed N] [--frames N] [--keys SCHEDULE] [--surface FILE]\n"
    "                     [--fields FILE] [--png FILE] [--scale K] [--help]\n"
    "       tarnel-render --version\n"
    "\n"
    "Runs the effect without a window and writes what it produced.\n"
    "\n"
    "  --seed N         seed the generator with N (0..4294967295) instead of the clock\n"
    "  --frames N       frames to run after start-up (default 1)\n"
    "  --keys SCHEDULE  letters held while a frame polls its keys: FRAME:LETTERS,...\n"
    "                   with FRAME counted from 0 and LETTERS upper-case, e.g. 0:P,50:A,120:AZ\n"
    "  --surface FILE   final surface: 65536 little-endian 32-bit words (262144 bytes)\n"
    "  --fields FILE    final U then V: 65536 little-endian float32 each\n"
    "  --png FILE       final picture as an RGB PNG\n"
    "  --scale K        enlarge the PNG K times (1..16, default 1)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "FILE may be - for standard output (for one of them at most).\n";

namespace {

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

// Copies at most `max` characters of `text` for quoting in a message, so a
// huge argument cannot make the one-line error unreadable. Control bytes are
// shown as \xNN: an argument holding a newline must not split the message.
constexpr size_t kQuoteMax = 40;
constexpr size_t kQuoteSize = kQuoteMax * 4 + sizeof "...";
void quote(char* out, size_t outSize, const char* text) {
  size_t o = 0;
  size_t n = 0;
  out[0] = '\0';
  for (; text[n] != '\0' && n < kQuoteMax; ++n) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    const int w = (c < 0x20 || c == 0x7F)
                      ? std::snprintf(out + o, outSize - o, "\\x%02x", static_cast<unsigned>(c))
                      : std::snprintf(out + o, outSize - o, "%c", static_cast<char>(c));
    if (w < 0 || static_cast<size_t>(w) >= outSize - o) return;  // full: keep what fits
    o += static_cast<size_t>(w);
  }
  if (text[n] != '\0') std::snprintf(out + o, outSize - o, "...");
}

bool fail(char* error, size_t errorSize, const char* format, const char* a = "",
          const char* b = "") {
  char qa[kQuoteSize];
  char qb[kQuoteSize];
  quote(qa, sizeof qa, a);
  quote(qb, sizeof qb, b);
  std::snprintf(error, errorSize, format, qa, qb);
  return false;
}

void sortEvents(RenderOptions& out) {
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

bool parseKeySchedule(const char* text, uint32_t frames, RenderOptions& out, char* error,
                      size_t errorSize) {
  out.keyEventCount = 0;
  const char* p = text;
  if (*p == '\0') return fail(error, errorSize, "--keys needs FRAME:LETTERS entries, got ''");
  for (;;) {
    // One entry: digits, ':', one or more letters, then ',' or the end.
    const char* entry = p;
    char digits[16];
    size_t nd = 0;
    while (*p >= '0' && *p <= '9') {
      if (nd + 1 >= sizeof digits) {
        return fail(error, errorSize, "--keys: frame number too large in '%s'", entry);
      }
      digits[nd++] = *p++;
    }
    digits[nd] = '\0';
    if (nd == 0 || *p != ':') {
      return fail(error, errorSize, "--keys: expected FRAME:LETTERS, got '%s'", entry);
    }
    uint32_t frame = 0;
    if (!parseDecimal(digits, 0, 4294967295u, frame)) {
      return fail(error, errorSize, "--keys: frame number too large in '%s'", entry);
    }
    if (frame >= frames) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(frames));
      return fail(error, errorSize,
                  "--keys: frame %s is beyond a run of %s frames (the first frame is 0)", digits,
                  limit);
    }
    ++p;  // ':'
    uint32_t letters = 0;
    const char* letterStart = p;
    while (*p != '\0' && *p != ',') {
      if (*p < 'A' || *p > 'Z') {
        char bad[2] = {*p, '\0'};
        if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) >= 0x7F) {
          return fail(error, errorSize, "--keys: '%s' holds a character that is not a key letter",
                      entry);
        }
        return fail(error, errorSize, "--keys: '%s' is not an upper-case letter A-Z (in '%s')", bad,
                    entry);
      }
      letters |= 1u << (*p - 'A');
      ++p;
    }
    if (p == letterStart) {
      return fail(error, errorSize, "--keys: no letters after the frame in '%s'", entry);
    }
    if (out.keyEventCount >= kMaxKeyEvents) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%d", kMaxKeyEvents);
      return fail(error, errorSize, "--keys: more than %s entries", limit);
    }
    out.keyEvents[out.keyEventCount].frame = frame;
    out.keyEvents[out.keyEventCount].letters = letters;
    ++out.keyEventCount;
    if (*p == '\0') break;
    ++p;  // ','
    if (*p == '\0') return fail(error, errorSize, "--keys: the schedule ends with ','");
  }
  sortEvents(out);
  return true;
}

uint32_t keysForFrame(const RenderOptions& options, uint32_t frame, int& cursor) {
  uint32_t letters = 0;
  while (cursor < options.keyEventCount && options.keyEvents[cursor].frame < frame) ++cursor;
  while (cursor < options.keyEventCount && options.keyEvents[cursor].frame == frame) {
    letters |= options.keyEvents[cursor].letters;
    ++cursor;
  }
  return letters;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize) {
  std::memset(&out, 0, sizeof out);
  out.frames = 1;
  out.scale = 1;
  const char* keysText = nullptr;
  bool haveFrames = false;
  bool haveScale = false;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      out.help = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out.version = true;
      continue;
    }
    // Both "--name value" and "--name=value".
    static const char* const kValued[] = {"--seed",   "--frames", "--keys", "--surface",
                                          "--fields", "--png",    "--scale"};
    const char* name = nullptr;
    const char* value = nullptr;
    for (const char* option : kValued) {
      const size_t n = std::strlen(option);
      if (std::strncmp(arg, option, n) == 0) {
        if (arg[n] == '\0') {
          name = option;
          if (i + 1 >= argc) return fail(error, errorSize, "%s needs a value", option);
          value = argv[++i];
        } else if (arg[n] == '=') {
          name = option;
          value = arg + n + 1;
        }
        if (name != nullptr) break;
      }
    }
    if (name == nullptr) return fail(error, errorSize, "unknown option '%s' (see --help)", arg);

    if (std::strcmp(name, "--seed") == 0) {
      if (out.haveSeed) return fail(error, errorSize, "--seed given more than once");
      if (!parseDecimal(value, 0, 4294967295u, out.seed)) {
        return fail(error, errorSize, "--seed needs a whole number from 0 to 4294967295, got '%s'",
                    value);
      }
      out.haveSeed = true;
    } else if (std::strcmp(name, "--frames") == 0) {
      if (haveFrames) return fail(error, errorSize, "--frames given more than once");
      if (!parseDecimal(value, 0, 4294967295u, out.frames)) {
        return fail(error, errorSize,
                    "--frames needs a whole number from 0 to 4294967295, got '%s'", value);
      }
      haveFrames = true;
    } else if (std::strcmp(name, "--scale") == 0) {
      if (haveScale) return fail(error, errorSize, "--scale given more than once");
      if (!parseDecimal(value, 1, 16, out.scale)) {
        return fail(error, errorSize, "--scale needs a whole number from 1 to 16, got '%s'", value);
      }
      haveScale = true;
    } else if (std::strcmp(name, "--keys") == 0) {
      if (keysText != nullptr) return fail(error, errorSize, "--keys given more than once");
      keysText = value;
    } else {
      const char** slot = std::strcmp(name, "--surface") == 0  ? &out.surfacePath
                          : std::strcmp(name, "--fields") == 0 ? &out.fieldsPath
                                                               : &out.pngPath;
      if (*slot != nullptr) return fail(error, errorSize, "%s given more than once", name);
      if (*value == '\0') return fail(error, errorSize, "%s needs a file name, got ''", name);
      if (std::strlen(value) > kMaxPathLength) {
        return fail(error, errorSize, "%s: the file name '%s' is too long", name, value);
      }
      *slot = value;
    }
  }

  if (out.help || out.version) return true;

  // The schedule is checked once the run length is known, whatever the order
  // of the options.
  if (keysText != nullptr && !parseKeySchedule(keysText, out.frames, out, error, errorSize)) {
    return false;
  }

  const char* const paths[3] = {out.surfacePath, out.fieldsPath, out.pngPath};
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      if (paths[a] != nullptr && paths[b] != nullptr && std::strcmp(paths[a], "-") != 0 &&
          std::strcmp(paths[a], paths[b]) == 0) {
        return fail(error, errorSize, "two outputs name the same file '%s'", paths[a]);
      }
    }
  }

  int toStdout = 0;
  for (const char* path : paths) {
    if (path != nullptr && std::strcmp(path, "-") == 0) ++toStdout;
  }
  if (toStdout > 1) {
    return fail(error, errorSize, "only one of --surface, --fields and --png can be '-'");
  }
  return true;
}
