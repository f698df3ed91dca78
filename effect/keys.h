// Preset and reset keys, polled once per frame.
#pragma once

#include "common/grid.h"

// The polled keys in polling order: a later key held at the same time wins.
extern const char presetKeys[19];  // "QWERTYASDFGHZXCVBP"

struct Preset {
  char key;
  ReactionParams params;
};
constexpr int kPresetCount = 17;
extern const Preset presetTable[kPresetCount];

// Looks up the row of an upper-case letter; nullptr for P and for letters
// without a row.
const ReactionParams* findPreset(int key);

// Sets pendingKey to the last key of presetKeys that is down now.
void pollKeys();
// Applies pendingKey (a preset, or P: new noise and the weight table built
// again), then clears it.
void applyPendingKey();
