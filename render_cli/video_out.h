// Clips of a run: each surface handed in is stretched over the clip's size
// the way the toy stretches it over a screen, and encoded with FFmpeg's
// libraries into a stream the caller opened. The encoder never opens or
// names files itself: whoever owns the stream decides where the bytes land
// and whether they are kept. One clip at a time per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "render_cli/render_options.h"

// Whether this build can write clips at all (it needs FFmpeg's libraries),
// and whether it has the encoder for `format`. On false, `error` says why.
bool videoFormatAvailable(VideoFormat format, char* error, size_t errorSize);

// Starts a clip of width x height pixels at `fps` frames per second into
// `stream`, which must be empty and positioned at its start; the stream
// stays the caller's. A stream that cannot seek (a pipe) still gets a
// playable clip where the container allows one.
bool videoOpen(FILE* stream, VideoFormat format, uint32_t width, uint32_t height, uint32_t fps,
               char* error, size_t errorSize);

// Adds the 256 x 256 surface as the next frame.
bool videoAddFrame(const uint32_t* surface, char* error, size_t errorSize);

// Drains the encoder and writes the container's end; the stream then holds
// the whole clip (the caller still flushes and closes it). Frees the clip
// whether or not it succeeds.
bool videoFinish(char* error, size_t errorSize);

// Frees an unfinished clip without writing anything more.
void videoAbandon();
