#include "saver/autopilot.h"

#include "common/grid.h"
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

bool isFlat(const uint32_t* surface) {
  const uint32_t first = surface[0] & 0x00FFFFFFu;
  for (int i = 1; i < kGridCells; ++i) {
    if ((surface[i] & 0x00FFFFFFu) != first) return false;
  }
  return true;
}

}  // namespace

void autopilotStart(Autopilot* pilot, double cycleSeconds, uint32_t seed) {
  pilot->cycleSeconds = cycleSeconds > 0.0 ? cycleSeconds : 0.0;
  pilot->nextChange = pilot->cycleSeconds;
  pilot->flatSince = -1.0;
  pilot->reseedDue = false;
  pilot->preset = 'Q';
  pilot->random = seed != 0 ? seed : 0x9E3779B9u;
}

char autopilotKey(Autopilot* pilot, double seconds) {
  if (pilot->reseedDue) {
    pilot->reseedDue = false;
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

void autopilotWatch(Autopilot* pilot, const uint32_t* surface, double seconds) {
  if (!isFlat(surface)) {
    pilot->flatSince = -1.0;
    return;
  }
  if (pilot->flatSince < 0.0) pilot->flatSince = seconds;
  if (seconds - pilot->flatSince >= kFlatSeconds) {
    pilot->reseedDue = true;
    pilot->flatSince = -1.0;
  }
}
