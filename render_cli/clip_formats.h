// The clip formats of --video, one row each: the extensions that choose it,
// what FFmpeg makes it with, how its encoder is set up and the sizes it
// takes. Plain data: the command line reads the extensions and the sizes,
// the encoder (video_out.cpp) the rest, and neither names a format itself.
// A new format is a new row.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest clip accepted: 8K UHD, either way round.
constexpr uint32_t kMaxVideoSide = 7680;
constexpr uint64_t kMaxVideoPixels = 7680ull * 4320ull;

// The pixels an encoder is handed.
enum ClipPixels {
  kClipYuv420,  // 4:2:0 YUV, BT.709's matrix in limited range (yuv420.h)
  kClipWords,   // the picture's own 0x00RRGGBB words, unconverted
  kClipRgb24,   // R, G, B bytes
};

// What the encoder does beyond its settings, for the formats that need it.
enum ClipSteps : unsigned {
  kClipLookaheadBySize = 1u << 0,  // x264: a look-ahead sized to the picture (video_out.cpp)
  kClipSliceLayouts = 1u << 1,     // FFV1: slice layouts tried until one is taken
  kClipIndexFirst = 1u << 2,       // MP4: the index before the frames, or fragments in a pipe
};

struct ClipFormat {
  const char* extensions;  // lower case, space-separated; the first names the format
  const char* codec;       // for messages: "H.264"
  const char* muxer;       // FFmpeg's names
  const char* encoder;
  ClipPixels pixels;
  // NAME, VALUE, ... then nullptr: the encoder's and the muxer's options.
  const char* const* encoderSettings;
  const char* const* muxerSettings;
  unsigned steps;  // ClipSteps
  bool evenSize;   // 4:2:0 codecs need an even width and height
  // The most pixels whose encoder stays under 1 GB of memory (0: any size
  // up to kMaxVideoPixels); for a refusal, sizes it takes and what to use
  // for larger ones.
  uint64_t maxPixels;
  const char* largestSizes;
  const char* forLarger;
};

extern const ClipFormat kClipFormats[];
extern const int kClipFormatCount;

// The format for a file name, from its extension (any case); nullptr for an
// extension no row claims.
const ClipFormat* clipFormatForPath(const char* path);

// ".mp4, .webm, .mkv, .apng or .png": every extension, for messages.
void listClipExtensions(char* out, size_t outSize);
