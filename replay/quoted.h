// Text from the command line or the file system, made safe to echo inside a
// one-line message.
#pragma once

#include <cstddef>

// Copies at most `maxChars` characters of `text` into `out`, control bytes
// shown as \xNN (a name holding a newline or an escape sequence must neither
// split the message nor drive the terminal), "..." appended when cut. Always
// terminated; stops early, never past `outSize`, when `out` is too small.
void quoteText(char* out, size_t outSize, const char* text, size_t maxChars);
// The same for `length` bytes, NUL bytes among them (shown as \x00): a
// decoded link can hold them where a command line cannot.
void quoteBytes(char* out, size_t outSize, const char* text, size_t length, size_t maxChars);

// Room for the longest quote of `maxChars` characters.
constexpr size_t quotedSize(size_t maxChars) { return maxChars * 4 + sizeof "..."; }

// Writes a one-line message into `error`: `format` with its two %s filled by
// the quotes of `a` and `b`, each cut at 40 characters. Always returns false,
// so that a parser can `return failQuoted(...)`.
bool failQuoted(char* error, size_t errorSize, const char* format, const char* a = "",
                const char* b = "");
// The same with `a` and `b` given as `aLength` and `bLength` bytes, as
// quoteBytes takes them.
bool failQuotedBytes(char* error, size_t errorSize, const char* format, const char* a,
                     size_t aLength, const char* b = "", size_t bLength = 0);
