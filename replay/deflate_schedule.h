// The compressed form of a schedule, made natively with zlib as the page
// makes it with the browser's CompressionStream("deflate-raw"): '~' and the
// base64url text of the raw DEFLATE stream (replay/inflate.h reads it back).
// For the benchmark and the tests; no program needs it, and the programs
// themselves carry no compressor.
#pragma once

#include <cstddef>

// Writes "~" and the base64url text (no padding) of `text`[0..n) deflated at
// `level` (zlib's 0..9; 6 is its default and the browser's), terminated.
// Returns the length, or 0 when `out` is too small or zlib fails.
size_t compressSchedule(const char* text, size_t n, char* out, size_t outSize, int level = 6);

// Writes `fragment` (as formatLinkFragment gives it) with its keys
// compressed where that is shorter, and as it is otherwise. Returns the
// length, or 0 when `out` is too small.
size_t compressLinkFragment(const char* fragment, size_t n, char* out, size_t outSize,
                            int level = 6);
