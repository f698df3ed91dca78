#include "replay/decimal.h"

#include <cstdint>
#include <cstring>

namespace {

// Significant digits read exactly; see the header for why more cannot
// change the rounding (every tie or boundary between floats from 2^-150 to
// 1 has at most 113 significant digits).
constexpr int kKeptDigits = 128;

// Unsigned integers of up to kWords 32-bit words, least significant first,
// `used` of them in use (the rest zero): 10^174 shifted by 24 bits (the
// largest divisor) needs 603 bits.
constexpr int kWords = 24;
struct Big {
  uint32_t w[kWords];
  int used;
};

void setSmall(Big& a, uint32_t v) {
  std::memset(a.w, 0, sizeof a.w);
  a.w[0] = v;
  a.used = v != 0 ? 1 : 0;
}

// a = a * m + add; the values here never overflow kWords words.
void mulAdd(Big& a, uint32_t m, uint32_t add) {
  uint64_t carry = add;
  for (int i = 0; i < a.used; ++i) {
    const uint64_t t = static_cast<uint64_t>(a.w[i]) * m + carry;
    a.w[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0 && a.used < kWords) a.w[a.used++] = static_cast<uint32_t>(carry);
}

void shiftLeft(Big& a, int bits) {
  if (a.used == 0) return;
  const int words = bits / 32;
  const int rest = bits % 32;
  int top = a.used + words + 1;
  if (top > kWords) top = kWords;
  for (int i = top - 1; i >= 0; --i) {
    uint32_t v = 0;
    if (i - words >= 0) {
      v = rest == 0 ? a.w[i - words] : a.w[i - words] << rest;
      if (rest != 0 && i - words - 1 >= 0) v |= a.w[i - words - 1] >> (32 - rest);
    }
    a.w[i] = v;
  }
  a.used = top;
  while (a.used > 0 && a.w[a.used - 1] == 0) --a.used;
}

int compare(const Big& a, const Big& b) {
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (int i = a.used - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

void subtract(Big& a, const Big& b) {  // a >= b
  uint64_t borrow = 0;
  for (int i = 0; i < a.used; ++i) {
    const uint64_t t = static_cast<uint64_t>(a.w[i]) - (i < b.used ? b.w[i] : 0u) - borrow;
    a.w[i] = static_cast<uint32_t>(t);
    borrow = (t >> 32) & 1u;
  }
  while (a.used > 0 && a.w[a.used - 1] == 0) --a.used;
}

int bitLength(const Big& a) {
  if (a.used == 0) return 0;
  const uint32_t top = a.w[a.used - 1];
  int n = 32;
  while (((top >> (n - 1)) & 1u) == 0) --n;
  return (a.used - 1) * 32 + n;
}

// a = a / d for a small d; returns the remainder.
uint32_t divideSmall(Big& a, uint32_t d) {
  uint64_t rest = 0;
  for (int i = a.used - 1; i >= 0; --i) {
    const uint64_t t = (rest << 32) | a.w[i];
    a.w[i] = static_cast<uint32_t>(t / d);
    rest = t % d;
  }
  while (a.used > 0 && a.w[a.used - 1] == 0) --a.used;
  return static_cast<uint32_t>(rest);
}

bool isZero(const Big& a) { return a.used == 0; }

float floatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t bitsOfFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// a = a 10^k, nine digits a pass.
void timesPowerOf10(Big& a, int k) {
  for (; k >= 9; k -= 9) mulAdd(a, 1000000000u, 0);
  for (; k > 0; --k) mulAdd(a, 10, 0);
}

// The sign of d 10^e 2^twos - x.
int compareScaled(uint32_t d, int e, int twos, uint32_t x) {
  Big a;
  setSmall(a, d);
  if (e > 0) timesPowerOf10(a, e);
  shiftLeft(a, twos);
  Big b;
  setSmall(b, x);
  if (e < 0) timesPowerOf10(b, -e);
  return compare(a, b);
}

// 0.D1 D2 ... Dn x 10^point, with `sticky` when non-zero digits were dropped
// after the kept ones, rounded to the nearest float (ties to even). The
// value is at most 1 and D1 is not 0.
float roundToFloat(const char* digits, int n, int64_t point, bool sticky) {
  // Below 10^-46 every value lies under half the smallest float, 2^-150.
  if (point < -45) return 0.0f;
  // V = M / 10^k with M the digits as an integer.
  Big m;
  setSmall(m, 0);
  for (int i = 0; i < n; ++i) mulAdd(m, 10, static_cast<uint32_t>(digits[i] - '0'));
  const int k = n - static_cast<int>(point);  // point <= 1 and n >= 1, so k >= 0
  Big d;
  setSmall(d, 1);
  timesPowerOf10(d, k);
  // b = floor(log2 V) is lm - ld or one less.
  const int lm = bitLength(m);
  const int ld = bitLength(d);
  int b = lm - ld;
  {
    Big a = m;
    Big c = d;
    if (b >= 0) {
      shiftLeft(c, b);
    } else {
      shiftLeft(a, -b);
    }
    if (compare(a, c) < 0) --b;
  }
  // q = floor(V 2^s) has 24 bits, or fewer below the normal range where
  // the float's last bit is 2^-149.
  int s = 23 - b;
  if (s > 149) s = 149;
  Big a = m;
  shiftLeft(a, s);  // s >= 23: V <= 1
  uint32_t q = 0;
  for (int j = 24; j >= 0; --j) {
    Big t = d;
    shiftLeft(t, j);
    if (compare(a, t) >= 0) {
      subtract(a, t);
      q |= 1u << j;
    }
  }
  // a is the remainder: up when it is more than half of d, or half exactly
  // and either more digits follow or q is odd.
  shiftLeft(a, 1);
  const int half = compare(a, d);
  if (half > 0 || (half == 0 && (sticky || (q & 1u) != 0))) ++q;
  // q 2^-s as a float: exponent field 150 - s with q's leading bit the
  // implicit one, which adds up to (149 - s) << 23 plus q, denormals and a
  // carry into the next power of two included.
  return floatFromBits((static_cast<uint32_t>(149 - s) << 23) + q);
}

}  // namespace

size_t unitDecimalLength(const char* text, size_t n) {
  size_t p = 0;
  bool digits = false;
  while (p < n && isDigit(text[p])) {
    ++p;
    digits = true;
  }
  if (p < n && text[p] == '.') {
    ++p;
    while (p < n && isDigit(text[p])) {
      ++p;
      digits = true;
    }
  }
  if (digits && p < n && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < n && (text[p] == '-' || text[p] == '+')) ++p;
    while (p < n && isDigit(text[p])) ++p;
  }
  return p;
}

DecimalResult parseUnitDecimal(const char* text, size_t n, float& value) {
  if (n > 0 && text[0] == '-') return kDecimalNegative;
  if (n == 0 || unitDecimalLength(text, n) != n) return kDecimalMalformed;
  char kept[kKeptDigits];
  int keptCount = 0;
  bool sticky = false;
  // The decimal point's place after the first significant digit, counted as
  // in 0.D1 D2 ... x 10^point; held within +-2^40, far beyond any value that
  // is not 0 or refused.
  int64_t point = 0;
  bool seenDigit = false;
  bool seenPoint = false;
  bool seenSignificant = false;
  size_t p = 0;
  for (; p < n && (isDigit(text[p]) || text[p] == '.'); ++p) {
    const char c = text[p];
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    seenDigit = true;
    if (!seenSignificant && c == '0') {
      if (seenPoint && point > -(int64_t{1} << 40)) --point;  // 0.00D: the point moves
      continue;
    }
    if (!seenSignificant) seenSignificant = true;
    if (!seenPoint && point < (int64_t{1} << 40)) ++point;
    if (keptCount < kKeptDigits) {
      kept[keptCount++] = c;
    } else if (c != '0') {
      sticky = true;
    }
  }
  if (!seenDigit) return kDecimalMalformed;
  if (p < n) {  // the exponent
    ++p;
    const bool negative = p < n && text[p] == '-';
    if (p < n && (text[p] == '-' || text[p] == '+')) ++p;
    if (p == n) return kDecimalMalformed;
    int64_t exponent = 0;
    for (; p < n; ++p) {
      if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (text[p] - '0');
    }
    point += negative ? -exponent : exponent;
  }
  // Trailing zeros of the kept digits change nothing.
  while (keptCount > 0 && kept[keptCount - 1] == '0') --keptCount;
  if (keptCount == 0 && !sticky) {
    value = 0.0f;
    return kDecimalOk;
  }
  // 0.D x 10^point: at least 1 from point 1 on, 1 itself only as "1".
  if (point > 1 || (point == 1 && (keptCount > 1 || kept[0] != '1' || sticky))) {
    return kDecimalAboveOne;
  }
  value = roundToFloat(kept, keptCount, point, sticky);
  return kDecimalOk;
}

size_t formatUnitDecimal(float value, char* out, size_t outSize) {
  if (outSize > 0) out[0] = '\0';
  const uint32_t bits = bitsOfFloat(value);
  if (outSize < kMaxUnitDecimalLength + 1 || bits > 0x3F800000u) return 0;  // -0, negatives, > 1, NaN
  if (bits == 0) {
    std::memcpy(out, "0", 2);
    return 1;
  }
  // value = m 2^-s exactly, so its decimal expansion is m 5^s / 10^s.
  const uint32_t field = bits >> 23;
  const uint32_t m = field == 0 ? (bits & 0x7FFFFFu) : ((bits & 0x7FFFFFu) | 0x800000u);
  const int s = field == 0 ? 149 : 150 - static_cast<int>(field);
  Big n;
  setSmall(n, m);
  int fives = s;
  for (; fives >= 13; fives -= 13) mulAdd(n, 1220703125u, 0);  // 5^13
  for (; fives > 0; --fives) mulAdd(n, 5, 0);
  // Its digits, most significant first: at most 113 of them, nine at a time
  // from the least significant.
  char all[160];
  int count = 0;
  while (!isZero(n)) {
    uint32_t nine = divideSmall(n, 1000000000u);
    const bool more = !isZero(n);
    for (int i = 0; i < 9 && (more || nine != 0); ++i) {
      all[count++] = static_cast<char>('0' + nine % 10);
      nine /= 10;
    }
  }
  for (int i = 0; i < count / 2; ++i) {
    const char t = all[i];
    all[i] = all[count - 1 - i];
    all[count - 1 - i] = t;
  }
  const int point = count - s;  // value = 0.all x 10^point
  // The midpoints to the floats below and above, in units of 2^-(s + 2):
  // the one below is nearer where the value is a power of two with a
  // coarser float below it.
  const bool even = (m & 1u) == 0;
  const uint32_t low = field >= 2 && (bits & 0x7FFFFFu) == 0 ? 4 * m - 1 : 4 * m - 2;
  const uint32_t high = 4 * m + 2;
  // The fewest digits that read back: the p-digit decimals on either side
  // of the value, tried with the reader itself.
  char best[16];
  int bestCount = 0;
  int bestPoint = 0;
  for (int p = 1; p <= 9 && bestCount == 0; ++p) {
    bool exact = true;
    for (int i = p; i < count; ++i) exact = exact && all[i] == '0';
    char below[16];
    const int take = p < count ? p : count;
    std::memcpy(below, all, static_cast<size_t>(take));
    for (int i = take; i < p; ++i) below[i] = '0';
    char above[16];
    std::memcpy(above, below, static_cast<size_t>(p));
    int abovePoint = point;
    int i = p - 1;
    for (; i >= 0 && above[i] == '9'; --i) above[i] = '0';
    if (i >= 0) {
      ++above[i];
    } else {  // 99..9 + 1: one more digit in front
      above[0] = '1';
      for (int j = 1; j < p; ++j) above[j] = '0';
      ++abovePoint;
    }
    // A decimal reads back to `value` when it lies within its rounding
    // interval: between the midpoints to the floats on either side, a
    // midpoint included when `value` is the even one of the two, which a
    // tie goes to.
    auto readsBack = [&](const char* digits, int dp) {
      uint32_t d = 0;
      for (int z = 0; z < p; ++z) d = d * 10 + static_cast<uint32_t>(digits[z] - '0');
      const int e = dp - p;  // the decimal is d x 10^e
      const int lowSign = compareScaled(d, e, s + 2, low);
      const int highSign = compareScaled(d, e, s + 2, high);
      return even ? lowSign >= 0 && highSign <= 0 : lowSign > 0 && highSign < 0;
    };
    const bool belowOk = readsBack(below, point);
    const bool aboveOk = !exact && readsBack(above, abovePoint);
    if (!belowOk && !aboveOk) continue;
    bool takeAbove = aboveOk && !belowOk;
    if (belowOk && aboveOk) {
      // The nearer: the dropped digits against one half of the last unit.
      int order = 0;
      if (p < count) order = all[p] < '5' ? -1 : all[p] > '5' ? 1 : 0;
      for (int j = p + 1; j < count && order == 0; ++j) order = all[j] != '0' ? 1 : 0;
      takeAbove = order > 0 || (order == 0 && ((below[p - 1] - '0') % 2 != 0));
    }
    std::memcpy(best, takeAbove ? above : below, static_cast<size_t>(p));
    bestCount = p;
    bestPoint = takeAbove ? abovePoint : point;
  }
  // Nine significant digits always read back (a float's decimal needs at
  // most nine), so a form was found.
  while (bestCount > 1 && best[bestCount - 1] == '0') --bestCount;
  size_t o = 0;
  if (bestPoint >= 1) {  // 1 itself
    out[o++] = '1';
  } else {
    out[o++] = '0';
    out[o++] = '.';
    for (int z = 0; z < -bestPoint; ++z) out[o++] = '0';
    for (int z = 0; z < bestCount; ++z) out[o++] = best[z];
  }
  out[o] = '\0';
  return o;
}
