// Lag-3 multiply-with-carry generator, multiplier 916905990. The noise of
// every (re)start of the fields comes from here.
#pragma once

#include <cstdint>

struct RandomState {
  uint32_t s0;  // the carry (the seed lands here too)
  uint32_t s1;  // the last three outputs, oldest first
  uint32_t s2;
  uint32_t s3;
};

extern RandomState randomState;

void rngSeed(uint32_t seed);
// Seeds from the calendar time; runs once by itself before main/WinMain.
void rngSeedFromTime();
uint32_t rngNext();
// One output read as a signed integer and mapped to [0, 1): x * 2^-32 + 0.5.
double rngUniform01();
