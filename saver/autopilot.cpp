#include "saver/autopilot.h"

#include "effect/keys.h"

namespace {

uint32_t nextRandom(Autopilot* pilot) {
  uint32_t x = pilot->random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  pilot->random = x;
  return x;
}

// A preset other than the one in force, each of the others equally likely.
char pickPreset(Autopilot* pilot) {
  int others = 0;
  char choice[kPresetCount];
  for (const Preset& row : presetTable) {
    if (row.key != pilot->preset) choice[others++] = row.key;
  }
  const uint64_t scaled = static_cast<uint64_t>(nextRandom(pilot)) * static_cast<uint64_t>(others);
  return choice[scaled >> 32];
}

// A NaN is not near zero: such a field is left to the stillness watch.
bool diedOut(const float* v) {
  for (int i = 0; i < kGridCells; ++i) {
    if (!(v[i] < kDeadV && v[i] > -kDeadV)) return false;
  }
  return true;
}

bool channelMoved(uint32_t a, uint32_t b, int shift) {
  const int d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
  return d > kStillTolerance || d < -kStillTolerance;
}

bool moved(const uint32_t* was, const uint32_t* now) {
  for (int i = 0; i < kGridCells; ++i) {
    if (channelMoved(was[i], now[i], 0) || channelMoved(was[i], now[i], 8) ||
        channelMoved(was[i], now[i], 16)) {
      return true;
    }
  }
  return false;
}

void keepStill(Autopilot* pilot, const uint32_t* surface, double seconds) {
  for (int i = 0; i < kGridCells; ++i) pilot->still[i] = surface[i];
  pilot->stillSince = seconds;
  pilot->stillFrames = 0;
}

}  // namespace

void autopilotStart(Autopilot* pilot, double cycleSeconds, uint32_t seed) {
  pilot->cycleSeconds = cycleSeconds > 0.0 ? cycleSeconds : 0.0;
  pilot->nextChange = pilot->cycleSeconds;
  pilot->stillSince = -1.0;
  pilot->stillFrames = 0;
  pilot->reseedDue = false;
  pilot->preset = 'Q';
  pilot->random = seed != 0 ? seed : 0x9E3779B9u;
}

char autopilotKey(Autopilot* pilot, double seconds) {
  if (pilot->reseedDue) {
    pilot->reseedDue = false;
    pilot->stillSince = -1.0;
    return 'P';
  }
  if (pilot->cycleSeconds > 0.0 && seconds >= pilot->nextChange) {
    pilot->nextChange += pilot->cycleSeconds;
    // After a long stall (a stopped process, a suspended machine) the next
    // change is a whole cycle away, not a burst of changes.
    if (pilot->nextChange <= seconds) pilot->nextChange = seconds + pilot->cycleSeconds;
    pilot->preset = pickPreset(pilot);
    return pilot->preset;
  }
  return 0;
}

void autopilotWatch(Autopilot* pilot, const uint32_t* surface, const float* v, double seconds) {
  if (pilot->reseedDue) return;
  if (diedOut(v)) {
    pilot->reseedDue = true;
    return;
  }
  if (pilot->stillSince < 0.0 || moved(pilot->still, surface)) {
    keepStill(pilot, surface, seconds);
    return;
  }
  ++pilot->stillFrames;
  if (seconds - pilot->stillSince >= kStillSeconds && pilot->stillFrames >= kStillFrames) {
    pilot->reseedDue = true;
  }
}
