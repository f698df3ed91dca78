#include "render_cli/render_options.h"

#include <cstdio>
#include <cstring>

#include "common/grid.h"
#include "common/quoted.h"
#include "render_cli/output_file.h"  // kMaxPathLength: longer output names are refused

// The help describes the build it is in: a build without libpng or FFmpeg
// (the Windows one has neither) lists no option that it would refuse.
#if defined(TARNEL_HAVE_PNG) || defined(TARNEL_HAVE_FFMPEG)
#define TARNEL_USAGE_SCALE " [--scale K]"
#else
#define TARNEL_USAGE_SCALE ""
#endif
const char kRenderUsage[] =
    "usage: tarnel-render [--seed N] [--frames N] [--keys SCHEDULE] [--link URL]\n"
    "                     [--surface FILE] [--fields FILE]"
#ifdef TARNEL_HAVE_PNG
    " [--png FILE]"
#endif
    TARNEL_USAGE_SCALE
#ifdef TARNEL_HAVE_FFMPEG
    "\n"
    "                     [--video FILE] [--size WxH] [--every K] [--fps N] [--quiet]\n"
    "                     [--help]\n"
#else
    " [--quiet]\n"
    "                     [--help]\n"
#endif
    "       tarnel-render --version\n"
    "\n"
    "Runs the effect without a window and writes what it produced.\n"
    "\n"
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
    "                   control gives), in its query (?) or fragment (#)\n"
    "  --surface FILE   final surface: 65536 little-endian 32-bit words (262144 bytes)\n"
    "  --fields FILE    final U then V: 65536 little-endian float32 each\n"
#ifdef TARNEL_HAVE_PNG
    "  --png FILE       final picture as an RGB PNG\n"
    "  --scale K        enlarge the PNG K times (1..16, default 1)\n"
#elif defined(TARNEL_HAVE_FFMPEG)
    "  --scale K        enlarge the picture K times (1..16, default 1)\n"
#endif
#ifdef TARNEL_HAVE_FFMPEG
    "  --video FILE     the run as a clip, one frame per --every K frames; the format\n"
    "                   follows the extension: .mp4 (H.264), .webm (VP9), .mkv (FFV1,\n"
    "                   lossless RGB), .apng or .png (animated PNG, lossless); not -\n"
    "  --size WxH       clip size, up to 7680 pixels a side and 7680x4320 in all\n"
    "                   (default: the picture times --scale); the picture is\n"
    "                   stretched over it as the toy stretches it over a screen;\n"
    "                   .mp4 needs an even width and height; .mkv takes up to\n"
    "                   5000000 pixels in all, .webm 11000000 (more would need over\n"
    "                   1 GB of memory)\n"
    "  --every K        clip frame n is the picture after (n+1)*K frames (default 1)\n"
    "  --fps N          the clip's frame rate, 1..240 (default 60)\n"
#endif
    "  --quiet          no progress line (shown only when stderr is a terminal)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "FILE may be - for standard output (for one of them at most). A regular file is\n"
    "written whole or not at all: every output goes to a temporary file in its\n"
    "folder and replaces its target only once all of them are complete, keeping an\n"
    "existing file's permission bits (other hard links to it keep the old content).\n"
    "A symbolic link is followed and stays a link. Devices, FIFOs and sockets are\n"
    "written directly, never replaced. Exit status: 0 done, 1 an output could not\n"
    "be written (no file replaced), 2 bad command line, 128+N stopped by signal N.\n";

namespace {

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

constexpr uint32_t kMaxFps = 240;

// "WxH": two decimal numbers joined by a lower-case x, each side 1..7680 and
// the area within 8K UHD.
bool parseSize(const char* value, uint32_t& width, uint32_t& height, char* error,
               size_t errorSize) {
  const char* x = std::strchr(value, 'x');
  char digits[16];
  const size_t n = x == nullptr ? 0 : static_cast<size_t>(x - value);
  if (x == nullptr || n == 0 || n >= sizeof digits) {
    return failQuoted(error, errorSize, "--size needs WIDTHxHEIGHT, e.g. 1920x1080, got '%s'",
                      value);
  }
  std::memcpy(digits, value, n);
  digits[n] = '\0';
  uint32_t w = 0;
  uint32_t h = 0;
  // Each side is read in full range first, so that a side of 0 or 10000 gets
  // a message about its size rather than about its form.
  if (!parseDecimal(digits, 0, 4294967295u, w) || !parseDecimal(x + 1, 0, 4294967295u, h)) {
    return failQuoted(error, errorSize, "--size needs WIDTHxHEIGHT, e.g. 1920x1080, got '%s'",
                      value);
  }
  if (w == 0 || h == 0) {
    return failQuoted(error, errorSize,
                      "--size: a clip needs at least one pixel each way, got '%s'", value);
  }
  if (w > kMaxVideoSide || h > kMaxVideoSide || static_cast<uint64_t>(w) * h > kMaxVideoPixels) {
    return failQuoted(error, errorSize, "--size: '%s' is larger than 7680x4320", value);
  }
  width = w;
  height = h;
  return true;
}

}  // namespace

VideoFormat videoFormatForPath(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash) || dot[1] == '\0') return kVideoNone;
  char ext[8];
  size_t n = 0;
  for (const char* p = dot + 1; *p != '\0'; ++p) {
    if (n + 1 >= sizeof ext) return kVideoNone;
    const char c = *p;
    ext[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  ext[n] = '\0';
  if (std::strcmp(ext, "mp4") == 0) return kVideoMp4;
  if (std::strcmp(ext, "webm") == 0) return kVideoWebm;
  if (std::strcmp(ext, "mkv") == 0) return kVideoMkv;
  if (std::strcmp(ext, "apng") == 0 || std::strcmp(ext, "png") == 0) return kVideoApng;
  return kVideoNone;
}

uint32_t videoFrameCount(const RenderOptions& options) {
  return options.every == 0 ? 0 : options.frames / options.every;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize) {
  // Field by field: zeroing the whole record would write the 4 MiB of
  // stroke storage on every parse.
  RunOptionsSeen seen;
  defaultRunOptions(out, seen);
  out.help = false;
  out.version = false;
  out.surfacePath = nullptr;
  out.fieldsPath = nullptr;
  out.pngPath = nullptr;
  out.videoPath = nullptr;
  out.videoFormat = kVideoNone;
  out.videoWidth = 0;
  out.videoHeight = 0;
  out.quiet = false;
  out.scale = 1;
  bool haveScale = false;
  bool haveEvery = false;
  bool haveFps = false;
  bool haveSize = false;
  bool haveLink = false;
  out.every = 1;
  out.fps = 60;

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
    static const char* const kValued[] = {"--seed",  "--frames", "--keys",  "--link",
                                          "--surface", "--fields", "--png",   "--scale",
                                          "--video",   "--size",   "--every", "--fps"};
    const char* name = nullptr;
    const char* value = nullptr;
    for (const char* option : kValued) {
      const size_t n = std::strlen(option);
      if (std::strncmp(arg, option, n) == 0) {
        if (arg[n] == '\0') {
          name = option;
          if (i + 1 >= argc) return failQuoted(error, errorSize, "%s needs a value", option);
          value = argv[++i];
        } else if (arg[n] == '=') {
          name = option;
          value = arg + n + 1;
        }
        if (name != nullptr) break;
      }
    }
    if (name == nullptr)
      return failQuoted(error, errorSize, "unknown option '%s' (see --help)", arg);

    bool ok = true;
    if (takeRunOption(name, value, std::strlen(value), out, seen, ok, error, errorSize)) {
      if (!ok) return false;
    } else if (std::strcmp(name, "--link") == 0) {
      // The link's parameters count as the options of the same names.
      if (haveLink) return failQuoted(error, errorSize, "--link given more than once");
      int parameters = 0;
      if (!takeLinkOptions(value, std::strlen(value), out, seen, parameters, error, errorSize)) {
        return false;
      }
      if (parameters == 0) {
        return failQuoted(error, errorSize,
                          "--link: '%s' gives no seed, frames or keys (after ? or #)", value);
      }
      haveLink = true;
    } else if (std::strcmp(name, "--scale") == 0) {
      if (haveScale) return failQuoted(error, errorSize, "--scale given more than once");
      if (!parseDecimal(value, 1, 16, out.scale)) {
        return failQuoted(error, errorSize, "--scale needs a whole number from 1 to 16, got '%s'",
                          value);
      }
      haveScale = true;
    } else if (std::strcmp(name, "--every") == 0) {
      if (haveEvery) return failQuoted(error, errorSize, "--every given more than once");
      if (!parseDecimal(value, 1, 4294967295u, out.every)) {
        return failQuoted(error, errorSize,
                          "--every needs a whole number from 1 to 4294967295, got '%s'", value);
      }
      haveEvery = true;
    } else if (std::strcmp(name, "--fps") == 0) {
      if (haveFps) return failQuoted(error, errorSize, "--fps given more than once");
      if (!parseDecimal(value, 1, kMaxFps, out.fps)) {
        return failQuoted(error, errorSize, "--fps needs a whole number from 1 to 240, got '%s'",
                          value);
      }
      haveFps = true;
    } else if (std::strcmp(name, "--size") == 0) {
      if (haveSize) return failQuoted(error, errorSize, "--size given more than once");
      if (!parseSize(value, out.videoWidth, out.videoHeight, error, errorSize)) return false;
      haveSize = true;
    } else {
      const char** slot = std::strcmp(name, "--surface") == 0  ? &out.surfacePath
                          : std::strcmp(name, "--fields") == 0 ? &out.fieldsPath
                          : std::strcmp(name, "--png") == 0    ? &out.pngPath
                                                               : &out.videoPath;
      if (*slot != nullptr) return failQuoted(error, errorSize, "%s given more than once", name);
      if (*value == '\0') return failQuoted(error, errorSize, "%s needs a file name, got ''", name);
      if (std::strlen(value) > kMaxPathLength) {
        return failQuoted(error, errorSize, "%s: the file name '%s' is too long", name, value);
      }
      *slot = value;
    }
  }

  if (out.help || out.version) return true;

  // The schedule is checked once the run length is known, whatever the order
  // of the options.
  if (!finishRunOptions(out, seen, error, errorSize)) return false;

  if (out.videoPath != nullptr) {
    out.videoFormat = videoFormatForPath(out.videoPath);
    if (out.videoFormat == kVideoNone) {
      return failQuoted(error, errorSize,
                        "--video: '%s' does not end in .mp4, .webm, .mkv, .apng or .png",
                        out.videoPath);
    }
    if (!haveSize) {
      out.videoWidth = kGridSide * out.scale;
      out.videoHeight = kGridSide * out.scale;
    }
    if (out.videoFormat == kVideoMp4 && (out.videoWidth % 2 != 0 || out.videoHeight % 2 != 0)) {
      char size[32];
      std::snprintf(size, sizeof size, "%lux%lu", static_cast<unsigned long>(out.videoWidth),
                    static_cast<unsigned long>(out.videoHeight));
      return failQuoted(error, errorSize,
                        "--size: H.264 (.mp4) needs an even width and height, got %s", size);
    }
    const uint64_t pixels = static_cast<uint64_t>(out.videoWidth) * out.videoHeight;
    if ((out.videoFormat == kVideoMkv && pixels > kMaxMkvPixels) ||
        (out.videoFormat == kVideoWebm && pixels > kMaxWebmPixels)) {
      const bool mkv = out.videoFormat == kVideoMkv;
      char size[32];
      std::snprintf(size, sizeof size, "%lux%lu", static_cast<unsigned long>(out.videoWidth),
                    static_cast<unsigned long>(out.videoHeight));
      return failQuoted(
          error, errorSize,
          mkv ? "--size: %s is too large for .mkv: its FFV1 encoder would need more than 1 GB "
                "of memory; .mkv takes up to 5000000 pixels (3440x1440, 2560x1600), .apng is "
                "lossless up to 7680x4320"
              : "--size: %s is too large for .webm: its VP9 encoder would need more than 1 GB "
                "of memory; .webm takes up to 11000000 pixels (3840x2160, 4096x2560), .mp4 goes "
                "up to 7680x4320",
          size);
    }
    if (videoFrameCount(out) == 0) {
      char counts[64];
      std::snprintf(counts, sizeof counts, "%lu frames, one clip frame every %lu",
                    static_cast<unsigned long>(out.frames), static_cast<unsigned long>(out.every));
      return failQuoted(error, errorSize, "--video: the clip would have no frame (%s)", counts);
    }
  } else {
    const char* clipOnly = haveSize    ? "--size"
                           : haveEvery ? "--every"
                           : haveFps   ? "--fps"
                                       : nullptr;
    if (clipOnly != nullptr) {
      return failQuoted(error, errorSize, "%s only applies to a clip (--video FILE)", clipOnly);
    }
  }

  const char* const paths[4] = {out.surfacePath, out.fieldsPath, out.pngPath, out.videoPath};
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      if (paths[a] != nullptr && paths[b] != nullptr && std::strcmp(paths[a], "-") != 0 &&
          std::strcmp(paths[b], "-") != 0 && sameSpelling(paths[a], paths[b])) {
        return failQuoted(error, errorSize, "two outputs name the same file: '%s' and '%s'",
                          paths[a], paths[b]);
      }
    }
  }

  int toStdout = 0;
  for (const char* path : paths) {
    if (path != nullptr && std::strcmp(path, "-") == 0) ++toStdout;
  }
  if (toStdout > 1) {
    return failQuoted(error, errorSize, "only one of --surface, --fields and --png can be '-'");
  }
  return true;
}
