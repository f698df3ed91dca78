// A picture as an RGB PNG, each pixel enlarged to scale x scale pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "render_cli/outputs.h"

// False (with `error` filled with the cause, such as the system's reason for
// a failed write) if this build has no PNG support or libpng reports a
// failure; the caller names the file and discards it.
bool writePicturePng(FILE* stream, const Picture& picture, uint32_t scale, char* error,
                     size_t errorSize);

// Whether this build can write PNG files at all.
bool pngSupported();
