// Clips of a run: each picture handed in is stretched over the clip's size
// the way the toy stretches the surface over a screen, and encoded with
// FFmpeg's libraries, as its row of clip_formats.h says, into a stream the
// caller opened. The encoder never opens or names files itself: whoever owns
// the stream decides where the bytes land and whether they are kept. One
// clip at a time per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "render_cli/clip_formats.h"
#include "render_cli/outputs.h"

// Whether this build can write clips at all (it needs FFmpeg's libraries;
// `format` null), and whether it has the muxer and encoder of `format`. On
// false, `error` says why.
bool videoFormatAvailable(const ClipFormat* format, char* error, size_t errorSize);

// Starts a clip of width x height pixels at `fps` frames per second into
// `stream`, which must be empty and positioned at its start; the stream
// stays the caller's. Its frames will be pictures of pictureWidth x
// pictureHeight. A stream that cannot seek (a pipe) still gets a playable
// clip where the container allows one.
bool videoOpen(FILE* stream, const ClipFormat& format, uint32_t width, uint32_t height,
               uint32_t fps, uint32_t pictureWidth, uint32_t pictureHeight, char* error,
               size_t errorSize);

// Adds the picture (of the size videoOpen was given) as the next frame.
bool videoAddFrame(const Picture& picture, char* error, size_t errorSize);

// Drains the encoder and writes the container's end; the stream then holds
// the whole clip (the caller still flushes and closes it). Frees the clip
// whether or not it succeeds.
bool videoFinish(char* error, size_t errorSize);

// Frees an unfinished clip without writing anything more.
void videoAbandon();
