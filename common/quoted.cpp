/*
 * Quotes outside text for one-line messages. quoteBytes walks the input a character at a time:
 * printable ASCII is copied, a whole well-formed UTF-8 character measured by printableSequence is
 * copied, and any other byte becomes a four-byte \xNN. It stops at maxChars or when the next piece
 * no longer fits. quoteText and failQuoted measure with strlen; failQuotedBytes quotes both
 * arguments into stack buffers sized by quotedSize.
 */
#include "common/quoted.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at `s` (`available` bytes
// left) when it encodes a character from U+00A0 up; 0 otherwise.
size_t printableSequence(const unsigned char* s, size_t available) {
  size_t length = 0;
  unsigned code = 0;
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
    code = s[0] & 0x1Fu;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    code = s[0] & 0x0Fu;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    code = s[0] & 0x07u;
  } else {
    return 0;
  }
  if (available < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((s[k] & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (s[k] & 0x3Fu);
  }
  // The smallest code each length may encode; below it the form is overlong, e.g. E0 80 80 decodes
  // to 0, under 0x800, and is rejected.
  static const unsigned kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  // C2 80 to C2 9F are well formed but decode to the C1 controls below 0xA0, so 0 comes back and
  // each byte is escaped.
  return code >= 0xA0 ? length : 0;
}

}  // namespace

void quoteText(char* out, size_t outSize, const char* text, size_t maxChars) {
  quoteBytes(out, outSize, text, std::strlen(text), maxChars);
}

void quoteBytes(char* out, size_t outSize, const char* text, size_t length, size_t maxChars) {
  if (outSize == 0) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t o = 0;
  size_t n = 0;
  out[0] = '\0';
  for (size_t shown = 0; n < length && shown < maxChars; ++shown) {
    const unsigned char c = bytes[n];
    const size_t copied = c >= 0x20 && c < 0x7F ? 1 : printableSequence(bytes + n, length - n);
    const size_t width = copied > 0 ? copied : 4;
    // One byte is always left for the terminator: with outSize 5 and o 0 an escape fits (4 < 5),
    // then a one-byte character does not (1 >= 1). Stopping here adds no "...".
    if (width >= outSize - o) {
      out[o] = '\0';  // full: keep what fits whole
      return;
    }
    if (copied > 0) {
      std::memcpy(out + o, bytes + n, copied);
    } else {
      std::snprintf(out + o, outSize - o, "\\x%02x", static_cast<unsigned>(c));
    }
    o += width;
    n += copied > 0 ? copied : 1;
  }
  out[o] = '\0';
  // With out sized by quotedSize(maxChars), at least four bytes remain here for "..." and its
  // terminator.
  if (n < length) std::snprintf(out + o, outSize - o, "...");
}

bool failQuoted(char* error, size_t errorSize, const char* format, const char* a, const char* b) {
  return failQuotedBytes(error, errorSize, format, a, std::strlen(a), b, std::strlen(b));
}

bool failQuotedBytes(char* error, size_t errorSize, const char* format, const char* a,
                     size_t aLength, const char* b, size_t bLength) {
  // A huge argument must not make the one-line error unreadable.
  constexpr size_t kQuoteMax = 40;
  char qa[quotedSize(kQuoteMax)];
  char qb[quotedSize(kQuoteMax)];
  quoteBytes(qa, sizeof qa, a, aLength, kQuoteMax);
  quoteBytes(qb, sizeof qb, b, bLength, kQuoteMax);
  std::snprintf(error, errorSize, format, qa, qb);
  return false;
}
