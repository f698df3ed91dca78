/*
 * Describes each output option and each clip setting as a table row, and turns a finished run into
 * bytes. Each row of kOutputs names its option, its argument, its help and the settings it
 * accepts, and lists the callbacks that check, open, feed and finish it. The raw outputs share one
 * static 64 KiB buffer, so they are written one at a time. Options are found by exact name, and a
 * row's index is the key used in RenderOptions' per-output and per-setting arrays.
 */
#include "render_cli/outputs.h"

#include <cerrno>
#include <cstring>

#include "common/quoted.h"
#include "render_cli/png_out.h"
#include "render_cli/render_options.h"
#include "render_cli/video_out.h"

namespace {

// --- The raw outputs: little-endian words, whatever the host's order ------

unsigned char chunk[1 << 16];

// Writes the first `size` bytes of the shared buffer. errno is cleared first so that a short write
// which sets no errno is reported as EIO.
bool writeChunk(FILE* stream, size_t size, char* cause, size_t causeSize) {
  errno = 0;
  if (std::fwrite(chunk, 1, size, stream) == size) return true;
  std::snprintf(cause, causeSize, "%s", std::strerror(errno != 0 ? errno : EIO));
  return false;
}

// Each word is stored low byte first, so 0x11223344 becomes 44 33 22 11 on any host. Because the
// buffer's size is a multiple of 4, `filled` lands exactly on it and is flushed every 16384 words;
// a count of 0 writes nothing and succeeds.
bool writeWords(FILE* stream, const uint32_t* words, size_t count, char* cause, size_t causeSize) {
  size_t filled = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    chunk[filled] = static_cast<unsigned char>(w);
    chunk[filled + 1] = static_cast<unsigned char>(w >> 8);
    chunk[filled + 2] = static_cast<unsigned char>(w >> 16);
    chunk[filled + 3] = static_cast<unsigned char>(w >> 24);
    filled += 4;
    if (filled == sizeof chunk) {
      if (!writeChunk(stream, filled, cause, causeSize)) return false;
      filled = 0;
    }
  }
  // The partly filled tail, if any, goes out last.
  return filled == 0 || writeChunk(stream, filled, cause, causeSize);
}

static_assert(sizeof(float) == sizeof(uint32_t), "fields are written as 32-bit words");

// Copies at most 4096 floats at a time into a static word array and hands them to writeWords. For
// example, 10000 values go as pieces of 4096, 4096 and 1808.
bool writeFloats(FILE* stream, const float* values, size_t count, char* cause, size_t causeSize) {
  // In pieces, so that the bits are copied, never read through a cast.
  static uint32_t bits[4096];
  for (size_t done = 0; done < count;) {
    const size_t n = count - done < 4096 ? count - done : 4096;
    std::memcpy(bits, values + done, n * sizeof(float));
    if (!writeWords(stream, bits, n, cause, causeSize)) return false;
    done += n;
  }
  return true;
}

// The width is widened to size_t before the multiply, so width times height is computed in size_t
// rather than in the narrower type.
bool closeSurface(FILE* stream, const RenderOptions&, const RunEnd& end, char* cause,
                  size_t causeSize) {
  const Picture& p = end.picture;
  return writeWords(stream, p.pixels, static_cast<size_t>(p.width) * p.height, cause, causeSize);
}

// All of U is written before any of V, each as `end.cells` floats. A run without both arrays fails
// with a cause instead of writing half a file.
bool closeFields(FILE* stream, const RenderOptions&, const RunEnd& end, char* cause,
                 size_t causeSize) {
  if (end.u == nullptr || end.v == nullptr) {
    std::snprintf(cause, causeSize, "this run has no fields");
    return false;
  }
  return writeFloats(stream, end.u, end.cells, cause, causeSize) &&
         writeFloats(stream, end.v, end.cells, cause, causeSize);
}

// --- The PNG --------------------------------------------------------------

bool pngAvailable(const RenderOptions*, char* error, size_t errorSize) {
  // The options are not consulted: availability depends only on the build.
  if (pngSupported()) return true;
  std::snprintf(error, errorSize, "--png is not available in this build");
  return false;
}

bool closePng(FILE* stream, const RenderOptions& options, const RunEnd& end, char* cause,
              size_t causeSize) {
  return writePicturePng(stream, end.picture, options.scale, cause, causeSize);
}

// --- The clip -------------------------------------------------------------

bool clipAvailable(const RenderOptions* asked, char* error, size_t errorSize) {
  // With no options yet, a null format is passed and the check is left to videoFormatAvailable.
  return videoFormatAvailable(asked != nullptr ? asked->videoFormat : nullptr, error, errorSize);
}

// An option name with no settings row counts as not given.
bool settingGiven(const RenderOptions& options, const char* option) {
  const int row = settingRow(option);
  return row >= 0 && options.settingGiven[row];
}

// Chooses the clip format from the path's extension. When --size was not given, it derives the
// clip size from the picture and --scale. It then checks the size against the format's limits and
// rejects a clip that would get no frame. It fills out.videoFormat, and possibly videoWidth and
// videoHeight, before any later check can fail.
bool checkClip(const char* path, RenderOptions& out, char* error, size_t errorSize) {
  out.videoFormat = clipFormatForPath(path);
  if (out.videoFormat == nullptr) {
    char extensions[96];
    listClipExtensions(extensions, sizeof extensions);
    char format[160];
    std::snprintf(format, sizeof format, "--video: '%%s' does not end in %s", extensions);
    return failQuoted(error, errorSize, format, path);
  }
  const ClipFormat& clip = *out.videoFormat;
  char size[48];
  if (!settingGiven(out, "--size")) {
    // The products are taken in 64 bits, so a large picture side times a scale of 16 cannot wrap
    // before the limit checks.
    const uint64_t w = static_cast<uint64_t>(out.pictureWidth) * out.scale;
    const uint64_t h = static_cast<uint64_t>(out.pictureHeight) * out.scale;
    if (w > kMaxVideoSide || h > kMaxVideoSide || w * h > kMaxVideoPixels) {
      std::snprintf(error, errorSize,
                    "--video: the picture times --scale, %llux%llu, is larger than 7680x4320; "
                    "give a --size",
                    static_cast<unsigned long long>(w), static_cast<unsigned long long>(h));
      return false;
    }
    out.videoWidth = static_cast<uint32_t>(w);
    out.videoHeight = static_cast<uint32_t>(h);
  }
  // Formatted after the default is filled in, so every message below shows the size actually used.
  std::snprintf(size, sizeof size, "%lux%lu", static_cast<unsigned long>(out.videoWidth),
                static_cast<unsigned long>(out.videoHeight));
  char extension[16];
  // The first word of the format's extension list, with a dot in front: a list such as "mp4 m4v"
  // gives ".mp4".
  std::snprintf(extension, sizeof extension, ".%.*s",
                static_cast<int>(std::strcspn(clip.extensions, " ")), clip.extensions);
  if (clip.evenSize && (out.videoWidth % 2 != 0 || out.videoHeight % 2 != 0)) {
    std::snprintf(error, errorSize, "--size: %s (%s) needs an even width and height, got %s",
                  clip.codec, extension, size);
    return false;
  }
  const uint64_t pixels = static_cast<uint64_t>(out.videoWidth) * out.videoHeight;
  // A maxPixels of 0 means the format sets no pixel limit.
  if (clip.maxPixels != 0 && pixels > clip.maxPixels) {
    std::snprintf(error, errorSize,
                  "--size: %s is too large for %s: its %s encoder would need more than 1 GB of "
                  "memory; %s takes up to %llu pixels (%s), %s",
                  size, extension, clip.codec, extension,
                  static_cast<unsigned long long>(clip.maxPixels), clip.largestSizes,
                  clip.forLarger);
    return false;
  }
  if (videoFrameCount(out) == 0) {
    std::snprintf(error, errorSize,
                  "--video: the clip would have no frame (%lu frames, one clip "
                  "frame every %lu)",
                  static_cast<unsigned long>(out.frames), static_cast<unsigned long>(out.every));
    return false;
  }
  return true;
}

bool openClip(FILE* stream, const RenderOptions& options, char* cause, size_t causeSize) {
  return videoOpen(stream, *options.videoFormat, options.videoWidth, options.videoHeight,
                   options.fps, options.pictureWidth, options.pictureHeight, cause, causeSize);
}

// Clip frame n is the picture after frame (n + 1) * every - 1, counted from 0.
bool frameOfClip(const RenderOptions& options, const Picture& picture, uint32_t frame, char* cause,
                 size_t causeSize) {
  // Computed in 64 bits so that frame 4294967295 does not wrap to 0. With every = 3, frames 2, 5,
  // 8 and so on are added to the clip.
  if ((frame + 1ull) % options.every != 0) return true;
  return videoAddFrame(picture, cause, causeSize);
}

// The stream is unused: the clip's data goes through the video writer opened by openClip.
bool closeClip(FILE*, const RenderOptions&, const RunEnd&, char* cause, size_t causeSize) {
  return videoFinish(cause, causeSize);
}

// --- Settings -------------------------------------------------------------

bool takeScale(const char* value, RenderOptions& out, char* error, size_t errorSize) {
  if (parseDecimal(value, 1, 16, out.scale)) return true;
  return failQuoted(error, errorSize, "--scale needs a whole number from 1 to 16, got '%s'", value);
}

// "WxH": two decimal numbers joined by a lower-case x, each side 1..7680 and
// the area within 8K UHD.
bool takeSize(const char* value, RenderOptions& out, char* error, size_t errorSize) {
  // The first 'x' splits width from height. For "1920x1080" the width is the 4 characters before
  // it. A missing x, an empty width, or a width of 16 or more characters is a form error.
  const char* x = std::strchr(value, 'x');
  char digits[16];
  const size_t n = x == nullptr ? 0 : static_cast<size_t>(x - value);
  uint32_t w = 0;
  uint32_t h = 0;
  // Each side is read in full range first, so that a side of 0 or 10000 gets
  // a message about its size rather than about its form.
  bool ok = x != nullptr && n > 0 && n < sizeof digits;
  if (ok) {
    std::memcpy(digits, value, n);
    digits[n] = '\0';
    ok = parseDecimal(digits, 0, 4294967295u, w) && parseDecimal(x + 1, 0, 4294967295u, h);
  }
  if (!ok) {
    return failQuoted(error, errorSize, "--size needs WIDTHxHEIGHT, e.g. 1920x1080, got '%s'",
                      value);
  }
  if (w == 0 || h == 0) {
    return failQuoted(error, errorSize,
                      "--size: a clip needs at least one pixel each way, got '%s'", value);
  }
  if (w > kMaxVideoSide) {
    return failQuoted(error, errorSize, "--size: the width in '%s' is more than 7680", value);
  }
  if (h > kMaxVideoSide) {
    return failQuoted(error, errorSize, "--size: the height in '%s' is more than 7680", value);
  }
  // Widened to 64 bits, since two sides of up to 7680 multiply past what their own type may hold.
  if (static_cast<uint64_t>(w) * h > kMaxVideoPixels) {
    return failQuoted(error, errorSize, "--size: '%s' has more pixels than 7680x4320 (33177600)",
                      value);
  }
  out.videoWidth = w;
  out.videoHeight = h;
  return true;
}

bool takeEvery(const char* value, RenderOptions& out, char* error, size_t errorSize) {
  if (parseDecimal(value, 1, 4294967295u, out.every)) return true;
  return failQuoted(error, errorSize, "--every needs a whole number from 1 to 4294967295, got '%s'",
                    value);
}

bool takeFps(const char* value, RenderOptions& out, char* error, size_t errorSize) {
  if (parseDecimal(value, 1, 240, out.fps)) return true;
  return failQuoted(error, errorSize, "--fps needs a whole number from 1 to 240, got '%s'", value);
}

}  // namespace

// The row order is the index that outputRow returns and options.paths uses. The `{}` settings
// lists leave their unused entries null, which outputTakesSetting skips. Only --video fills the
// stdout refusal, the check, open, frame and abandon columns.
const OutputRow kOutputs[] = {
    {"--surface",
     "FILE",
     "final surface: 65536 little-endian 32-bit words (262144 bytes)",
     {},
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     closeSurface,
     nullptr},
    {"--fields",
     "FILE",
     "final U then V: 65536 little-endian float32 each",
     {},
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     closeFields,
     nullptr},
    {"--png",
     "FILE",
     "final picture as an RGB PNG",
     {"--scale"},
     nullptr,
     pngAvailable,
     nullptr,
     nullptr,
     nullptr,
     closePng,
     nullptr},
    {"--video",
     "FILE",
     "the run as a clip, one frame per --every K frames; the format\n"
     "follows the extension: .mp4 (H.264), .webm (VP9), .mkv (FFV1,\n"
     "lossless RGB), .apng or .png (animated PNG, lossless); not -",
     {"--scale", "--size", "--every", "--fps"},
     "standard output cannot take a clip, whose format follows its file's extension; name a "
     "file or a FIFO",
     clipAvailable,
     checkClip,
     openClip,
     frameOfClip,
     closeClip,
     videoAbandon},
};
// Counted from the array, so rows can be added without touching the count; the assertion keeps it
// within the fixed arrays sized by kMaxOutputRows.
const int kOutputCount = sizeof kOutputs / sizeof kOutputs[0];
static_assert(sizeof kOutputs / sizeof kOutputs[0] <= kMaxOutputRows, "kMaxOutputRows");

const SettingRow kSettings[] = {
    {"--scale", "K",
     "enlarge the picture K times (1..16, default 1): the PNG, and\n"
     "the clip's default size",
     takeScale},
    {"--size", "WxH",
     "clip size, up to 7680 pixels a side and 7680x4320 in all\n"
     "(default: the picture times --scale); the picture is\n"
     "stretched over it as the toy stretches it over a screen;\n"
     ".mp4 needs an even width and height; .mkv takes up to\n"
     "5000000 pixels in all, .webm 11000000 (more would need over\n"
     "1 GB of memory)",
     takeSize},
    {"--every", "K", "clip frame n is the picture after (n+1)*K frames (default 1)", takeEvery},
    {"--fps", "N", "the clip's frame rate, 1..240 (default 60)", takeFps},
};
// Same rule as for outputs, against kMaxSettingRows.
const int kSettingCount = sizeof kSettings / sizeof kSettings[0];
static_assert(sizeof kSettings / sizeof kSettings[0] <= kMaxSettingRows, "kMaxSettingRows");

// Exact, case-sensitive match; -1 for an unknown option.
int outputRow(const char* option) {
  for (int i = 0; i < kOutputCount; ++i) {
    if (std::strcmp(kOutputs[i].option, option) == 0) return i;
  }
  return -1;
}

int settingRow(const char* option) {
  for (int i = 0; i < kSettingCount; ++i) {
    if (std::strcmp(kSettings[i].option, option) == 0) return i;
  }
  return -1;
}

// Null entries are empty slots of a row's fixed-size settings list.
bool outputTakesSetting(int output, int setting) {
  for (const char* name : kOutputs[output].settings) {
    if (name != nullptr && std::strcmp(name, kSettings[setting].option) == 0) return true;
  }
  return false;
}

// Null when the option names no output row; otherwise that row's path as stored in the options.
const char* outputPath(const RenderOptions& options, const char* option) {
  const int row = outputRow(option);
  return row >= 0 ? options.paths[row] : nullptr;
}

// Joins the kept rows' options as "a, b or c": with all four rows it gives "--surface, --fields,
// --png or --video", and a null `keep` keeps every row. The total is counted first so the last
// joint can be " or ".
void listOutputs(char* out, size_t outSize, bool (*keep)(const OutputRow& row)) {
  int total = 0;
  for (const OutputRow& row : kOutputs) total += keep == nullptr || keep(row) ? 1 : 0;
  size_t o = 0;
  int written = 0;
  if (outSize > 0) out[0] = '\0';
  for (const OutputRow& row : kOutputs) {
    if (keep != nullptr && !keep(row)) continue;
    const char* joint = written == 0 ? "" : written + 1 == total ? " or " : ", ";
    const int n = std::snprintf(out + o, outSize - o, "%s%s", joint, row.option);
    // A piece that does not fit is cut by snprintf and ends the list there. With outSize 0 nothing
    // is written.
    if (n < 0 || o + static_cast<size_t>(n) >= outSize) return;
    o += static_cast<size_t>(n);
    ++written;
  }
}
