// Compressed schedules: a schedule in a link may stand as '~' followed by
// the base64url text (RFC 4648, '-' and '_', no padding needed) of its raw
// DEFLATE stream (RFC 1951), as the browser's CompressionStream("deflate-raw")
// and zlib make it. No plain schedule begins with '~' (each begins with a
// frame number), so a link's keys are one or the other, read by one parser,
// and links made before mean what they meant.
//
// The decoder is our own, the same code in every program and both of the
// page's modules, so that all of them take and refuse the same streams. It
// is bounded: the schedule it gives is at most kMaxInflated bytes (a link's
// limit), written into fixed storage, and a stream that would give more is
// refused as soon as it reaches that, however small the stream; each input
// bit is read at most once and each output byte written once, so the work
// is bounded by the two sizes. Every malformed stream is refused with one
// line: a block of type 3, a stored block's length not matching its
// complement, code lengths that over-subscribe or leave a code incomplete
// (a single distance or literal code of one bit excepted, as zlib takes
// it), no end-of-block code, a repeat with nothing to repeat or past the
// lengths, a code that names no symbol, a distance before the start, the
// stream ending early, and bytes after its final block.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kCompressedScheduleMark = '~';
constexpr size_t kMaxInflated = 1u << 20;

// Inflates raw DEFLATE data[0..n) into out[0..outSize); `outLength` is what
// it wrote. On a malformed stream, or one that gives more than outSize
// bytes, returns false with `why` set to a short reason.
bool inflateRaw(const uint8_t* data, size_t n, uint8_t* out, size_t outSize, size_t& outLength,
                const char*& why);

// Decodes base64url text[0..n) (trailing '=' allowed) into out; false when
// a character is outside the alphabet, the length cannot be one, or out is
// too small.
bool decodeBase64Url(const char* text, size_t n, uint8_t* out, size_t outSize, size_t& outLength);

// Turns a compressed schedule, text[0..n) with its leading '~', into the
// plain one: `plain` points into static storage valid until the next call.
// On failure writes one line starting "--keys: " into `error`.
bool inflateSchedule(const char* text, size_t n, const char*& plain, size_t& plainLength,
                     char* error, size_t errorSize);
