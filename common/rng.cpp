#include "common/rng.h"

#include <ctime>

#include "common/arith.h"

RandomState randomState;  // all zero until seeded

void rngSeed(uint32_t seed) {
  uint32_t s[4];
  s[0] = seed;
  for (uint32_t i = 1; i < 4; ++i) {
    s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + i;  // wraps mod 2^32
  }
  randomState.s0 = s[0];
  randomState.s1 = s[1];
  randomState.s2 = s[2];
  randomState.s3 = s[3];
}

void rngSeedFromTime() {
  // time_t may be 64-bit and negative before 1970; the seed is its low 32 bits.
  const std::time_t now = std::time(nullptr);
  rngSeed(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(now))));
}

uint32_t rngNext() {
  const uint64_t t = 916905990ull * randomState.s1 + randomState.s0;
  randomState.s0 = static_cast<uint32_t>(t >> 32);
  randomState.s1 = randomState.s2;
  randomState.s2 = randomState.s3;
  randomState.s3 = static_cast<uint32_t>(t);
  return randomState.s3;
}

double rngUniform01() {
  // Exact in double: a 32-bit integer times a power of two, plus one half.
  return static_cast<double>(asSigned(rngNext())) * (1.0 / 4294967296.0) + 0.5;
}

namespace {
// The generator is seeded during static initialisation, before anything can
// draw from it. Harnesses that want a fixed sequence call rngSeed afterwards.
[[maybe_unused]] const bool seededAtStartup = (rngSeedFromTime(), true);
}  // namespace
