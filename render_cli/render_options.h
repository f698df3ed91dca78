// Command line of tarnel-render: what to run (replay/'s grammar, shared
// with the page's links) and what to write (the outputs' table, outputs.h),
// parsed into a plain record with fixed storage. Parsing runs nothing and
// writes nothing, so a bad command line is rejected before any work starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "render_cli/clip_formats.h"
#include "render_cli/outputs.h"
#include "replay/run_options.h"

// The run's own options (seed, frames, keys) come from RunOptions.
struct RenderOptions : RunOptions {
  bool help;
  bool version;
  bool quiet;  // no progress line
  // The picture the run hands its outputs: the effect's 256 x 256.
  uint32_t pictureWidth;
  uint32_t pictureHeight;
  // By row of kOutputs: the file named (nullptr when not asked for; "-" is
  // standard output).
  const char* paths[kMaxOutputRows];
  // By row of kSettings: whether the command line gave it.
  bool settingGiven[kMaxSettingRows];
  uint32_t scale;                 // enlargement, 1..16; default 1
  const ClipFormat* videoFormat;  // nullptr without --video
  uint32_t videoWidth;            // default: the picture times --scale
  uint32_t videoHeight;
  uint32_t every;  // a clip frame every K frames; default 1
  uint32_t fps;    // the clip's frame rate; default 60
};

// Where --link - and --link-file read a link: up to `capacity` bytes of the
// input named (`name` is null for standard input) into `buffer`, their count
// in `length`, and whether more followed in `more`. False, with the system's
// reason in `error`, when it cannot be read. Reads at most capacity + 1
// bytes, however long the input.
typedef bool (*LinkReader)(const char* name, char* buffer, size_t capacity, size_t& length,
                           bool& more, char* error, size_t errorSize);
bool readLinkInput(const char* name, char* buffer, size_t capacity, size_t& length, bool& more,
                   char* error, size_t errorSize);

// Fills `out` from argv[1..argc-1]. On failure writes one line (no prefix,
// no newline) into `error` and returns false.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& out, char* error,
                        size_t errorSize, LinkReader readLink = readLinkInput);

// How many outputs the command line asks for.
int outputsAsked(const RenderOptions& options);

// Frames a clip holds: every K-th frame of the run.
uint32_t videoFrameCount(const RenderOptions& options);

// --help, from the tables: usage, options, notes.
void printRenderUsage(FILE* out);
