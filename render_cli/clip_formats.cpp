#include "render_cli/clip_formats.h"

#include <cstdio>
#include <cstring>

namespace {

// veryfast with the cheapest motion search and no sub-block partitions: the
// picture moves little and its blocks are large, so this costs nothing in
// size (smaller files than plain veryfast, measured) and halves the encoding
// time. Threads work on slices of one frame and no frames are queued for
// them (sync-lookahead); the look-ahead, and the B-frames inside it, are
// sized to the picture when the encoder opens (kClipLookaheadBySize).
const char* const kX264[] = {"preset", "veryfast", "crf", "20", nullptr};

// libvpx's real-time mode at its fastest setting, rows in parallel: its
// "good" modes are several times slower at 1080p. Constant quality.
// Real-time mode makes the same stream without frames held back
// (lag-in-frames), and each held frame would cost its full size.
const char* const kVp9[] = {"crf",           "32",       "b",    "0",      "deadline",
                            "realtime",      "cpu-used", "8",    "row-mt", "1",
                            "lag-in-frames", "0",        nullptr};

// Version 3 in slices lets the encoder use every core, and each slice
// carries a CRC so damage is found on reading. The range coder makes files
// about a third smaller than Golomb codes, for about a quarter more time.
// The number of slices is the encoder's to accept (kClipSliceLayouts).
const char* const kFfv1[] = {"slicecrc", "1", "coder", "range_def", nullptr};

// Paeth prediction: files two thirds the size of unfiltered ones, as small
// as choosing the filter row by row and faster. The clip loops for ever.
const char* const kApng[] = {"pred", "paeth", nullptr};
const char* const kApngMuxer[] = {"plays", "0", nullptr};

const char* const kNone[] = {nullptr};

}  // namespace

// The lossy formats trade a little exactness for files that play
// everywhere; the lossless ones keep every pixel. FFmpeg 5.1's FFV1 encoder
// sets aside 148 bytes a pixel for its output and libvpx 1.12's VP9 encoder
// 48 for its tokens, zeroed when they start, which makes all of it resident
// whatever the picture (measured peaks: .mkv 165 bytes a pixel, .webm 75,
// plus about 50 MB); .mp4 and .apng stay under 1 GB at every size.
const ClipFormat kClipFormats[] = {
    {"mp4", "H.264", "mp4", "libx264", kClipYuv420, kX264, kNone,
     kClipLookaheadBySize | kClipIndexFirst, true, 0, nullptr, nullptr},
    {"webm", "VP9", "webm", "libvpx-vp9", kClipYuv420, kVp9, kNone, 0, false, 11000000,
     "3840x2160, 4096x2560", ".mp4 goes up to 7680x4320"},
    // The picture's own word layout: no conversion at all.
    {"mkv", "FFV1", "matroska", "ffv1", kClipWords, kFfv1, kNone, kClipSliceLayouts, false, 5000000,
     "3440x1440, 2560x1600", ".apng is lossless up to 7680x4320"},
    {"apng png", "animated PNG", "apng", "apng", kClipRgb24, kApng, kApngMuxer, 0, false, 0,
     nullptr, nullptr},
};
const int kClipFormatCount = sizeof kClipFormats / sizeof kClipFormats[0];

const ClipFormat* clipFormatForPath(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash) || dot[1] == '\0') return nullptr;
  char ext[8];
  size_t n = 0;
  for (const char* p = dot + 1; *p != '\0'; ++p) {
    if (n + 1 >= sizeof ext) return nullptr;
    const char c = *p;
    ext[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  ext[n] = '\0';
  for (const ClipFormat& format : kClipFormats) {
    for (const char* e = format.extensions; *e != '\0';) {
      const size_t length = std::strcspn(e, " ");
      if (length == n && std::memcmp(e, ext, n) == 0) return &format;
      e += length;
      while (*e == ' ') ++e;
    }
  }
  return nullptr;
}

void listClipExtensions(char* out, size_t outSize) {
  int total = 0;
  for (const ClipFormat& format : kClipFormats) {
    for (const char* e = format.extensions; *e != '\0';) {
      const size_t length = std::strcspn(e, " ");
      ++total;
      e += length;
      while (*e == ' ') ++e;
    }
  }
  size_t o = 0;
  int written = 0;
  if (outSize > 0) out[0] = '\0';
  for (const ClipFormat& format : kClipFormats) {
    for (const char* e = format.extensions; *e != '\0';) {
      const size_t length = std::strcspn(e, " ");
      const char* joint = written == 0 ? "" : written + 1 == total ? " or " : ", ";
      const int n =
          std::snprintf(out + o, outSize - o, "%s.%.*s", joint, static_cast<int>(length), e);
      if (n < 0 || o + static_cast<size_t>(n) >= outSize) return;
      o += static_cast<size_t>(n);
      ++written;
      e += length;
      while (*e == ' ') ++e;
    }
  }
}
