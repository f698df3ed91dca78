#include "effect/keys.h"

#include "effect/effect.h"
#include "render/weights.h"
#include "platform/win32.h"

const char presetKeys[19] = "QWERTYASDFGHZXCVBP";

const Preset presetTable[kPresetCount] = {
    {'A', {0.06f, 0.03f, 0.02f, 0.055f}},
    {'B', {0.077f, 0.025f, 0.014f, 0.055f}},
    {'C', {0.029f, 0.04f, 0.022f, 0.0495f}},
    {'D', {0.06f, 0.02f, 0.01f, 0.033f}},
    {'E', {0.06f, 0.04f, 0.025f, 0.055f}},
    {'F', {0.06f, 0.02f, 0.02f, 0.061f}},
    {'G', {0.05f, 0.02f, 0.018f, 0.048f}},
    {'H', {0.06f, 0.015f, 0.02f, 0.055f}},
    {'Q', {0.06f, 0.04f, 0.016f, 0.04325f}},
    {'R', {0.02f, 0.04f, 0.02f, 0.047f}},
    {'S', {0.06f, 0.03f, 0.025f, 0.056f}},
    {'T', {0.02f, 0.04f, 0.023f, 0.0495f}},
    {'V', {0.0465f, 0.05f, 0.023f, 0.051f}},
    {'W', {0.06f, 0.04f, 0.02f, 0.05f}},
    {'X', {0.06f, 0.015f, 0.025f, 0.048f}},
    {'Y', {0.06f, 0.03f, 0.015f, 0.05f}},
    {'Z', {0.06f, 0.015f, 0.025f, 0.05f}},
};

const ReactionParams* findPreset(int key) {
  for (const Preset& row : presetTable) {
    if (row.key == key) return &row.params;
  }
  return nullptr;
}

void pollKeys() {
  for (const char* c = presetKeys; *c != '\0'; ++c) {
    // Bit 15: down at the moment of the call. The "pressed since the last
    // call" bit is deliberately ignored.
    if (static_cast<uint16_t>(GetAsyncKeyState(*c)) & 0x8000u) {
      pendingKey = *c;
    }
  }
}

void applyPendingKey() {
  if (pendingKey >= 'A' && pendingKey <= 'Z') {
    if (pendingKey == 'P') {
      resetFields();
      buildWeightTable();
    } else if (const ReactionParams* row = findPreset(pendingKey)) {
      params = *row;
    }
  }
  pendingKey = 0;
}
