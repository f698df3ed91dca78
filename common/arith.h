// Integer and conversion helpers whose results are defined on every compiler.
// The picture must come out bit-identical on x86-64 Linux and 32-bit Windows,
// so nothing here may lean on what one CPU or one compiler happens to do.
#pragma once

#include <cstdint>

// Float to int32 truncating toward zero. NaN, infinities and magnitudes of
// 2^31 or more have no int32 truncation; they give INT32_MIN, which is also
// what the x86 truncating conversions produce, so SIMD kernels can use those
// instructions directly and still agree with this.
inline int32_t truncToInt32(float x) {
  // Written as "inside the range" so that NaN, which fails every comparison,
  // takes the out-of-range branch.
  if (x >= -2147483648.0f && x < 2147483648.0f) {
    return static_cast<int32_t>(x);
  }
  return INT32_MIN;
}

// Arithmetic (sign-preserving) right shift by 0..31. For negative x the
// complement is non-negative, so both shifts below are of non-negative values.
inline int32_t shiftRightArith(int32_t x, unsigned n) {
  return x >= 0 ? (x >> n) : ~(~x >> n);
}

// Two's-complement reinterpretation of a wrapped 32-bit result.
inline int32_t asSigned(uint32_t x) {
  return x <= 0x7FFFFFFFu ? static_cast<int32_t>(x)
                          : static_cast<int32_t>(x - 0x80000000u) - 0x7FFFFFFF - 1;
}

// The same rule for a double: truncation toward zero, INT32_MIN where none exists.
inline int32_t truncToInt32(double x) {
  if (x > -2147483649.0 && x < 2147483648.0) {
    return static_cast<int32_t>(x);
  }
  return INT32_MIN;
}
