#include "replay/quoted.h"

#include <cstdio>

void quoteText(char* out, size_t outSize, const char* text, size_t maxChars) {
  if (outSize == 0) return;
  size_t o = 0;
  size_t n = 0;
  out[0] = '\0';
  for (; text[n] != '\0' && n < maxChars; ++n) {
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
  if (text[n] != '\0') std::snprintf(out + o, outSize - o, "...");
}

bool failQuoted(char* error, size_t errorSize, const char* format, const char* a, const char* b) {
  // A huge argument must not make the one-line error unreadable.
  constexpr size_t kQuoteMax = 40;
  char qa[quotedSize(kQuoteMax)];
  char qb[quotedSize(kQuoteMax)];
  quoteText(qa, sizeof qa, a, kQuoteMax);
  quoteText(qb, sizeof qb, b, kQuoteMax);
  std::snprintf(error, errorSize, format, qa, qb);
  return false;
}
