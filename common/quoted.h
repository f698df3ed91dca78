// Text from outside (the command line, the file system, a decoded link, the
// environment) made safe to echo inside a one-line message: whatever it
// holds, the message stays one line and the terminal shows it without
// acting on any of it. Every program quotes such text here, by one set of
// rules:
//
//   - printable ASCII (0x20 to 0x7E) is copied;
//   - a well-formed UTF-8 sequence of a character from U+00A0 up is copied
//     whole, so that names in any script stay readable;
//   - every other byte is shown as \xNN (two lower-case hex digits): the
//     control bytes 0x00 to 0x1F (NUL, a newline, the ESC that starts an
//     escape sequence), DEL, the two bytes of each C1 control U+0080 to
//     U+009F (one of them, CSI, starts an escape sequence in many
//     terminals), and each byte that is no part of a well-formed sequence
//     (a stray continuation byte, an overlong form, a surrogate, a code
//     beyond U+10FFFF, a sequence cut short) -- as a Latin-1 or code-page
//     name from Windows is;
//   - at most `maxChars` characters are shown, a copied character or a \xNN
//     counting one each; a longer text is cut, never inside a character, and
//     "..." follows.
#pragma once

#include <cstddef>

// How much of a file name messages show: enough for any sensible name, and
// a hostile one cannot flood the terminal.
constexpr size_t kQuotedNameMax = 300;

// Copies `text` into `out` by the rules above. Always terminated; stops
// early, never past `outSize`, when `out` is too small.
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
