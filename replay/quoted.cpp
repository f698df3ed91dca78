#include "replay/quoted.h"

#include <cstdio>
#include <cstring>

void quoteText(char* out, size_t outSize, const char* text, size_t maxChars) {
  quoteBytes(out, outSize, text, std::strlen(text), maxChars);
}

void quoteBytes(char* out, size_t outSize, const char* text, size_t length, size_t maxChars) {
  if (outSize == 0) return;
  size_t o = 0;
  size_t n = 0;
  out[0] = '\0';
  for (; n < length && n < maxChars; ++n) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    const int w = (c < 0x20 || c == 0x7F)
                      ? std::snprintf(out + o, outSize - o, "\\x%02x", static_cast<unsigned>(c))
                      : std::snprintf(out + o, outSize - o, "%c", static_cast<char>(c));
    if (w < 0 || static_cast<size_t>(w) >= outSize - o) {
      out[o] = '\0';  // full: keep what fits whole
      return;
    }
    o += static_cast<size_t>(w);
  }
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
