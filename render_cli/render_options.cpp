#include "render_cli/render_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "common/grid.h"
#include "common/quoted.h"
#include "render_cli/output_file.h"  // kMaxPathLength: longer output names are refused

namespace {

// The options of the run itself; the outputs' and settings' come from
// their tables.
const char kRunOptionsHelp[] =
    "  --seed N         seed the generator with N (0..4294967295) instead of the clock\n"
    "  --frames N       frames to run after start-up (default 1)\n"
    "  --keys SCHEDULE  letters held while frames poll their keys, comma-separated\n"
    "                   entries FRAME:LETTERS (that frame) or FIRST-LAST:LETTERS (every\n"
    "                   frame from FIRST to LAST), frames counted from 0, LETTERS\n"
    "                   upper-case, e.g. 0:P,50-99:A,120:AZ; entries in any order, at\n"
    "                   most 4096, may overlap (their letters add up); and strokes,\n"
    "                   FRAME:pRADIUS.X.Y[.PATH] painting (e erasing) from cell X,Y\n"
    "                   on, e.g. 120:p4.17.200.YYYB3 (see tarnel-render(1)); what\n"
    "                   lies at or after --frames is cut off\n"
    "  --link URL       seed, frames and keys from a link to the page (as its Share\n"
    "                   control gives), in its query (?) or fragment (#); --link -\n"
    "                   reads the link from standard input\n"
    "  --link-file FILE the same, the link read from FILE (a trailing newline\n"
    "                   ignored): for links longer than a command line takes\n";

const char kOtherOptionsHelp[] =
    "  --quiet          no progress line (shown only when stderr is a terminal)\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

const char kNotes[] =
    "FILE may be - for standard output (for one output at most, and not a clip). A\n"
    "regular file is written whole or not at all: every output goes to a temporary\n"
    "file in its folder and replaces its target only once all of them are complete,\n"
    "keeping an existing file's permission bits (other hard links to it keep the old\n"
    "content). A symbolic link is followed and stays a link. Devices, FIFOs and\n"
    "sockets are written directly, never replaced. Exit status: 0 done, 1 an output\n"
    "could not be written (no file replaced), 2 bad command line or nothing to\n"
    "write, 128+N stopped by signal N.\n";

// The next component of a path, skipping empty and "." ones: "./a//b/."
// reads as "a", "b". Returns its length (0 at the end) and advances `p`.
size_t nextComponent(const char*& p, const char*& start) {
  for (;;) {
    while (*p == '/') ++p;
    start = p;
    while (*p != '\0' && *p != '/') ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n != 1 || *start != '.') return n;
  }
}

// Two spellings of one name that differ only in "./" and repeated slashes.
// Links and ".." need the file system and are checked when the outputs are
// opened; this catches the plain cases while the command line is read.
bool sameSpelling(const char* a, const char* b) {
  if ((*a == '/') != (*b == '/')) return false;
  for (;;) {
    const char* ca = nullptr;
    const char* cb = nullptr;
    const size_t na = nextComponent(a, ca);
    const size_t nb = nextComponent(b, cb);
    if (na != nb || std::memcmp(ca, cb, na) != 0) return false;
    if (na == 0) return true;
  }
}

bool isStdout(const char* path) { return std::strcmp(path, "-") == 0; }

// --link - and --link-file: room for the longest link and a "\r\n" after it.
char linkInput[kMaxLinkLength + 2];

// Where the run's options came from a link, so that a clash names it.
struct FromLink {
  bool seed;
  bool frames;
  bool keys;
};

bool clashesWithLink(const char* name, const FromLink& link, char* error, size_t errorSize) {
  const char* what = std::strcmp(name, "--seed") == 0     ? (link.seed ? "a seed" : nullptr)
                     : std::strcmp(name, "--frames") == 0 ? (link.frames ? "frames" : nullptr)
                     : std::strcmp(name, "--keys") == 0   ? (link.keys ? "keys" : nullptr)
                                                          : nullptr;
  if (what == nullptr) return false;
  char format[96];
  std::snprintf(format, sizeof format, "%s given more than once: the link gives %s too", name,
                what);
  failQuoted(error, errorSize, format);
  return true;
}

// The link of --link, --link - or --link-file: its parameters count as the
// options of the same names, and one given both ways is refused naming the
// link.
bool takeLink(const char* option, const char* value, LinkReader readLink, RenderOptions& out,
              RunOptionsSeen& seen, FromLink& fromLink, char* error, size_t errorSize) {
  const char* text = value;
  size_t length = std::strlen(value);
  const bool fromStdin = std::strcmp(option, "--link") == 0 && isStdout(value);
  const bool fromFile = std::strcmp(option, "--link-file") == 0;
  char source[40];
  std::snprintf(source, sizeof source, "%s", fromStdin ? "--link -" : option);
  if (fromStdin || fromFile) {
    if (fromFile && *value == '\0') {
      return failQuoted(error, errorSize, "--link-file needs a file name, got ''");
    }
    bool more = false;
    char cause[160];
    if (!readLink(fromFile ? value : nullptr, linkInput, sizeof linkInput, length, more, cause,
                  sizeof cause)) {
      if (fromFile) {
        char shown[quotedSize(40)];
        quoteText(shown, sizeof shown, value, 40);
        std::snprintf(error, errorSize, "--link-file: cannot read '%s': %s", shown, cause);
      } else {
        std::snprintf(error, errorSize, "--link -: cannot read standard input: %s", cause);
      }
      return false;
    }
    // One trailing newline, as an editor or `echo` leaves it.
    if (!more && length > 0 && linkInput[length - 1] == '\n') {
      --length;
      if (length > 0 && linkInput[length - 1] == '\r') --length;
    }
    if (more || length > kMaxLinkLength) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%lu", static_cast<unsigned long>(kMaxLinkLength));
      return fromFile ? failQuoted(error, errorSize,
                                   "--link-file: the link in '%s' is longer than %s characters",
                                   value, limit)
                      : failQuoted(error, errorSize,
                                   "--link -: the link on standard input is longer than %s "
                                   "characters",
                                   limit);
    }
    text = linkInput;
  }

  // Read as a run of its own, then joined to the command line's.
  const bool hadSeed = out.haveSeed;
  const uint32_t seedBefore = out.seed;
  const uint32_t framesBefore = out.frames;
  out.haveSeed = false;
  RunOptionsSeen linkSeen = {false, false, nullptr, 0};
  int parameters = 0;
  if (!takeLinkOptions(text, length, out, linkSeen, parameters, error, errorSize)) return false;
  if (parameters == 0) {
    char format[96];
    std::snprintf(format, sizeof format, "%s: '%%s' gives no seed, frames or keys (after ? or #)",
                  source);
    return failQuotedBytes(error, errorSize, format, text, length);
  }
  fromLink = {out.haveSeed, linkSeen.frames, linkSeen.keysText != nullptr};
  const char* clash = hadSeed && fromLink.seed                    ? "--seed"
                      : seen.frames && fromLink.frames            ? "--frames"
                      : seen.keysText != nullptr && fromLink.keys ? "--keys"
                                                                  : nullptr;
  if (clash != nullptr) {
    clashesWithLink(clash, fromLink, error, errorSize);
    return false;
  }
  if (!fromLink.seed) out.seed = seedBefore;
  if (!fromLink.frames) out.frames = framesBefore;
  out.haveSeed = hadSeed || fromLink.seed;
  seen.frames = seen.frames || fromLink.frames;
  if (fromLink.keys) {
    seen.keysText = linkSeen.keysText;
    seen.keysLength = linkSeen.keysLength;
  }
  return true;
}

// The options that take a value, k = 0, 1, ...: the run's, then the
// tables' in their order; null after the last.
const char* valuedOption(int k) {
  static const char* const kRunValued[] = {"--seed", "--frames", "--keys", "--link", "--link-file"};
  constexpr int kRunValuedCount = sizeof kRunValued / sizeof kRunValued[0];
  if (k < kRunValuedCount) return kRunValued[k];
  k -= kRunValuedCount;
  if (k < kOutputCount) return kOutputs[k].option;
  k -= kOutputCount;
  return k < kSettingCount ? kSettings[k].option : nullptr;
}

// Whether the output of `row` was asked for.
bool asked(const RenderOptions& options, int row) { return options.paths[row] != nullptr; }

bool availableAtAll(const OutputRow& row) {
  char ignored[160];
  return row.available == nullptr || row.available(nullptr, ignored, sizeof ignored);
}

bool settingAvailable(int setting) {
  for (int i = 0; i < kOutputCount; ++i) {
    if (outputTakesSetting(i, setting) && availableAtAll(kOutputs[i])) return true;
  }
  return false;
}

// "--png and --video", "--video": the outputs a setting shapes.
void outputsOfSetting(int setting, char* out, size_t outSize) {
  int total = 0;
  for (int i = 0; i < kOutputCount; ++i) total += outputTakesSetting(i, setting) ? 1 : 0;
  size_t o = 0;
  int written = 0;
  out[0] = '\0';
  for (int i = 0; i < kOutputCount; ++i) {
    if (!outputTakesSetting(i, setting)) continue;
    const char* joint = written == 0 ? "" : written + 1 == total ? " and " : ", ";
    const int n = std::snprintf(out + o, outSize - o, "%s%s", joint, kOutputs[i].option);
    if (n < 0 || o + static_cast<size_t>(n) >= outSize) return;
    o += static_cast<size_t>(n);
    ++written;
  }
}

}  // namespace

bool readLinkInput(const char* name, char* buffer, size_t capacity, size_t& length, bool& more,
                   char* error, size_t errorSize) {
  FILE* in = stdin;
  if (name != nullptr) {
    in = std::fopen(name, "rb");
    if (in == nullptr) {
      std::snprintf(error, errorSize, "%s", std::strerror(errno));
      return false;
    }
  } else {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);  // the "\r\n" is ours to drop
#endif
  }
  errno = 0;
  length = std::fread(buffer, 1, capacity, in);
  more = false;
  bool ok = !std::ferror(in);
  if (ok && length == capacity) {
    // One byte more tells a link that fills the buffer from a longer one;
    // nothing beyond it is read.
    more = std::fgetc(in) != EOF;
    ok = !std::ferror(in);
  }
  const int err = errno;
  if (name != nullptr) std::fclose(in);
  if (!ok) {
    std::snprintf(error, errorSize, "%s", std::strerror(err != 0 ? err : EIO));
    return false;
  }
  return true;
}

uint32_t videoFrameCount(const RenderOptions& options) {
  return options.every == 0 ? 0 : options.frames / options.every;
}

int outputsAsked(const RenderOptions& options) {
  int n = 0;
  for (int i = 0; i < kOutputCount; ++i) n += asked(options, i) ? 1 : 0;
  return n;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize, LinkReader readLink) {
  // Field by field: zeroing the whole record would write the 4 MiB of
  // stroke storage on every parse.
  RunOptionsSeen seen;
  defaultRunOptions(out, seen);
  out.help = false;
  out.version = false;
  out.quiet = false;
  out.pictureWidth = kGridSide;
  out.pictureHeight = kGridSide;
  for (const char*& path : out.paths) path = nullptr;
  for (bool& given : out.settingGiven) given = false;
  out.scale = 1;
  out.videoFormat = nullptr;
  out.videoWidth = 0;
  out.videoHeight = 0;
  out.every = 1;
  out.fps = 60;
  const char* linkOption = nullptr;
  FromLink fromLink = {false, false, false};

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      out.help = true;
      continue;
    }
    if (std::strcmp(arg, "--quiet") == 0) {
      out.quiet = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out.version = true;
      continue;
    }
    // Both "--name value" and "--name=value".
    const char* name = nullptr;
    const char* value = nullptr;
    for (int k = 0; name == nullptr && valuedOption(k) != nullptr; ++k) {
      const char* option = valuedOption(k);
      const size_t n = std::strlen(option);
      if (std::strncmp(arg, option, n) != 0) continue;
      if (arg[n] == '\0') {
        name = option;
        if (i + 1 >= argc) return failQuoted(error, errorSize, "%s needs a value", option);
        value = argv[++i];
      } else if (arg[n] == '=') {
        name = option;
        value = arg + n + 1;
      }
    }
    if (name == nullptr)
      return failQuoted(error, errorSize, "unknown option '%s' (see --help)", arg);

    if (clashesWithLink(name, fromLink, error, errorSize)) return false;
    bool ok = true;
    if (takeRunOption(name, value, std::strlen(value), out, seen, ok, error, errorSize)) {
      if (!ok) return false;
      continue;
    }
    if (std::strcmp(name, "--link") == 0 || std::strcmp(name, "--link-file") == 0) {
      if (linkOption != nullptr) {
        return std::strcmp(linkOption, name) == 0
                   ? failQuoted(error, errorSize, "%s given more than once", name)
                   : failQuoted(error, errorSize, "--link and --link-file cannot both be given");
      }
      linkOption = name;
      if (!takeLink(name, value, readLink, out, seen, fromLink, error, errorSize)) return false;
      continue;
    }
    const int setting = settingRow(name);
    if (setting >= 0) {
      if (out.settingGiven[setting]) {
        return failQuoted(error, errorSize, "%s given more than once", name);
      }
      if (!kSettings[setting].take(value, out, error, errorSize)) return false;
      out.settingGiven[setting] = true;
      continue;
    }
    const int row = outputRow(name);
    if (out.paths[row] != nullptr) {
      return failQuoted(error, errorSize, "%s given more than once", name);
    }
    if (*value == '\0') return failQuoted(error, errorSize, "%s needs a file name, got ''", name);
    if (std::strlen(value) > kMaxPathLength) {
      return failQuoted(error, errorSize, "%s: the file name '%s' is too long", name, value);
    }
    if (isStdout(value) && kOutputs[row].notToStdout != nullptr) {
      char format[256];
      std::snprintf(format, sizeof format, "%s: %s", name, kOutputs[row].notToStdout);
      return failQuoted(error, errorSize, format);
    }
    out.paths[row] = value;
  }

  if (out.help || out.version) return true;

  // The schedule is checked once the run length is known, whatever the order
  // of the options.
  if (!finishRunOptions(out, seen, error, errorSize)) return false;

  // One rule for every option that shapes outputs: it needs one of them.
  for (int s = 0; s < kSettingCount; ++s) {
    if (!out.settingGiven[s]) continue;
    bool shapesOne = false;
    for (int o = 0; o < kOutputCount; ++o) {
      shapesOne = shapesOne || (asked(out, o) && outputTakesSetting(o, s));
    }
    if (shapesOne) continue;
    char outputs[128];
    outputsOfSetting(s, outputs, sizeof outputs);
    int count = 0;
    for (int o = 0; o < kOutputCount; ++o) count += outputTakesSetting(o, s) ? 1 : 0;
    char format[256];
    std::snprintf(format, sizeof format, "%s only applies to %s, %s", kSettings[s].option, outputs,
                  count == 1   ? "which is not given"
                  : count == 2 ? "and neither is given"
                               : "and none of them is given");
    return failQuoted(error, errorSize, format);
  }

  for (int o = 0; o < kOutputCount; ++o) {
    if (asked(out, o) && kOutputs[o].check != nullptr &&
        !kOutputs[o].check(out.paths[o], out, error, errorSize)) {
      return false;
    }
  }

  const char* toStdout = nullptr;
  for (int a = 0; a < kOutputCount; ++a) {
    if (!asked(out, a)) continue;
    if (isStdout(out.paths[a])) {
      if (toStdout != nullptr) {
        char format[160];
        std::snprintf(format, sizeof format,
                      "%s and %s cannot both be '-': standard output takes one output", toStdout,
                      kOutputs[a].option);
        return failQuoted(error, errorSize, format);
      }
      toStdout = kOutputs[a].option;
      continue;
    }
    for (int b = a + 1; b < kOutputCount; ++b) {
      if (asked(out, b) && !isStdout(out.paths[b]) && sameSpelling(out.paths[a], out.paths[b])) {
        return failQuoted(error, errorSize, kSameFileMessage, out.paths[a], out.paths[b]);
      }
    }
  }
  return true;
}

namespace {

// "  --option VALUE   first line", continuation lines under the first.
void printOption(FILE* out, const char* option, const char* value, const char* help) {
  char label[40];
  std::snprintf(label, sizeof label, "  %s %s", option, value);
  std::fprintf(out, "%-18s ", label);
  for (const char* line = help; *line != '\0';) {
    const size_t n = std::strcspn(line, "\n");
    std::fprintf(out, "%s%.*s\n", line == help ? "" : "                   ", static_cast<int>(n),
                 line);
    line += n;
    if (*line == '\n') ++line;
  }
}

// Words of the usage line, wrapped under its first word.
struct UsageLine {
  FILE* out;
  int column;
};

void usageWord(UsageLine& u, const char* word) {
  constexpr int kIndent = 21;  // "usage: tarnel-render "
  const int n = static_cast<int>(std::strlen(word));
  if (u.column + 1 + n > 79) {
    std::fprintf(u.out, "\n%*s", kIndent, "");
    u.column = kIndent;
  } else {
    std::fputc(' ', u.out);
    ++u.column;
  }
  std::fputs(word, u.out);
  u.column += n;
}

void usageOption(UsageLine& u, const char* option, const char* value) {
  char word[64];
  std::snprintf(word, sizeof word, "[%s%s%s]", option, *value != '\0' ? " " : "", value);
  usageWord(u, word);
}

}  // namespace

void printRenderUsage(FILE* out) {
  // Settings follow the first output they shape; those of outputs this
  // build lacks are left out with them.
  bool shown[kMaxSettingRows] = {};
  std::fputs("usage: tarnel-render", out);
  UsageLine line = {out, 20};
  usageOption(line, "--seed", "N");
  usageOption(line, "--frames", "N");
  usageOption(line, "--keys", "SCHEDULE");
  usageOption(line, "--link", "URL");
  usageOption(line, "--link-file", "FILE");
  for (int o = 0; o < kOutputCount; ++o) {
    if (!availableAtAll(kOutputs[o])) continue;
    usageOption(line, kOutputs[o].option, kOutputs[o].value);
    for (int s = 0; s < kSettingCount; ++s) {
      if (shown[s] || !outputTakesSetting(o, s)) continue;
      usageOption(line, kSettings[s].option, kSettings[s].value);
      shown[s] = true;
    }
  }
  usageOption(line, "--quiet", "");
  std::fputs("\n       tarnel-render --help\n       tarnel-render --version\n\n", out);
  std::fputs("Runs the effect without a window and writes what it produced.\n\n", out);
  std::fputs("What to run:\n", out);
  std::fputs(kRunOptionsHelp, out);
  std::fputs("\nWhat to write (at least one):\n", out);
  for (bool& s : shown) s = false;
  for (int o = 0; o < kOutputCount; ++o) {
    if (!availableAtAll(kOutputs[o])) continue;
    printOption(out, kOutputs[o].option, kOutputs[o].value, kOutputs[o].help);
    for (int s = 0; s < kSettingCount; ++s) {
      if (shown[s] || !outputTakesSetting(o, s) || !settingAvailable(s)) continue;
      printOption(out, kSettings[s].option, kSettings[s].value, kSettings[s].help);
      shown[s] = true;
    }
  }
  std::fputs("\nOther options:\n", out);
  std::fputs(kOtherOptionsHelp, out);
  std::fputs("\n", out);
  std::fputs(kNotes, out);
}
