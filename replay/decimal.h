// Reaction values as text: a decimal read as the single-precision number
// nearest to it, and a single-precision number written as the shortest
// decimal that reads back to it (0.06, not 0.0599999987). Both are exact and
// use integers only, so every build, the page's two modules included, reads
// and writes the same bits; neither goes through a double, which would round
// twice.
//
// A value is DIGITS[.DIGITS] or .DIGITS, optionally followed by an exponent
// e or E, an optional sign and DIGITS (1e-5, 6E-2), with no sign of its own
// and nothing else: no spaces, no "inf" or "nan". Its exact value must lie
// from 0 to 1, both included; it is then rounded to the nearest float, ties
// to the even one. So "1.0000001" is refused though it would round to 1, and
// "0.99999999" is taken as 1. Any number of digits is read exactly: past the
// 128th significant digit only whether any more are non-zero matters, which
// cannot change the rounding, since every point where the rounding changes
// has fewer significant digits than that.
#pragma once

#include <cstddef>

enum DecimalResult {
  kDecimalOk,
  kDecimalMalformed,  // not a number in the form above
  kDecimalNegative,   // starts with '-'
  kDecimalAboveOne,   // a number, larger than 1
};

// Reads all of text[0..n) as a value from 0 to 1 into `value`.
DecimalResult parseUnitDecimal(const char* text, size_t n, float& value);

// The length of the number at the start of text[0..n): digits, '.', and an
// exponent (e or E, a sign, digits) where one follows digits. What a
// schedule entry takes as the value before the next part of the entry.
size_t unitDecimalLength(const char* text, size_t n);

// Writes the shortest decimal that reads back to `value` (from +0 to 1),
// without exponent, terminated: "0", "1", "0.06", "0.0000001". Of two
// shortest, the nearer to `value`; of two as near, the one ending in an even
// digit. Returns the length, or 0 when `value` is outside +0..1 or `out` is
// smaller than kMaxUnitDecimalLength + 1 (then `out` holds "" if it has
// room).
constexpr size_t kMaxUnitDecimalLength = 56;  // "0." 44 zeros, 9 digits and room
size_t formatUnitDecimal(float value, char* out, size_t outSize);
