// Runs the real tarnel-render and checks its first frame against facts that
// follow from the rules by hand: the first frame applies preset Q before its
// step, and the colour stage halves into a zero surface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/step.h"
#include "fixture.h"
#include "render/colour.h"
#include "tests/lib/scratch_dir.h"

namespace {

bool readFile(const std::string& path, unsigned char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const size_t got = std::fread(data, 1, size, f);
  const bool atEnd = std::fgetc(f) == EOF;
  std::fclose(f);
  return got == size && atEnd;
}

uint32_t littleEndian(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int runRender(const std::string& args) {
  const std::string command = std::string("\"") + TARNEL_RENDER_PATH + "\" " + args;
  return std::system(command.c_str());
}

TEST_F(EffectTest, FirstRenderedFrameAppliesQAndHalvesIntoAZeroSurface) {
  const std::string dir = scratch::makeDir("tarnel-render-tool");
  ASSERT_FALSE(dir.empty());
  const std::string surfacePath = dir + "/surface.bin";
  const std::string fieldsPath = dir + "/fields.bin";
  const int status =
      runRender("--seed 1 --frames 1 --surface " + surfacePath + " --fields " + fieldsPath);
  static unsigned char surfaceBytes[kSurfaceBytes];
  static unsigned char fieldBytes[2 * kSurfaceBytes];
  const bool readSurface = readFile(surfacePath, surfaceBytes, sizeof surfaceBytes);
  const bool readFields = readFile(fieldsPath, fieldBytes, sizeof fieldBytes);
  EXPECT_TRUE(scratch::removeDir(dir)) << dir;
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(readSurface);
  ASSERT_TRUE(readFields);

  // Seed 1 noise, one step under row Q.
  rngSeed(1);
  resetFields();
  reactionStep(U, V, dU, dV, *findPreset('Q'));
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(littleEndian(fieldBytes + 4 * i), bitsOf(U[i])) << i;
    ASSERT_EQ(littleEndian(fieldBytes + 4 * (kGridCells + i)), bitsOf(V[i])) << i;
  }
  for (int i = 0; i < kGridCells; ++i) {
    const uint32_t half = (cellColour(U[i], V[i]) >> 1) & 0x7F7F7F7Fu;
    const uint32_t got = littleEndian(surfaceBytes + 4 * i);
    // The glow touches neither blue nor the fourth byte, and only adds to
    // green and red.
    ASSERT_EQ(got & 0xFF0000FFu, half & 0xFF0000FFu) << i;
    ASSERT_GE((got >> 8) & 0xFFu, (half >> 8) & 0xFFu) << i;
    ASSERT_GE((got >> 16) & 0xFFu, (half >> 16) & 0xFFu) << i;
  }
}

TEST(RenderTool, KeyScheduleMatchesTheSameKeysHeldInProcess) {
  const std::string dir = scratch::makeDir("tarnel-render-tool");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/fields.bin";
  const int status = runRender("--seed 77 --frames 40 --keys 30:A,10:P,30:Z,5:QX --fields " + path);
  static unsigned char bytes[2 * kSurfaceBytes];
  const bool read = readFile(path, bytes, sizeof bytes);
  EXPECT_TRUE(scratch::removeDir(dir)) << dir;
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(read);

  static uint32_t surface[kGridCells] = {};
  effectRestoreStartState();
  rngSeed(77);
  startEffect(surface);
  for (int frame = 0; frame < 40; ++frame) {
    scriptedKeysReleaseAll();
    const char* held = frame == 5 ? "QX" : frame == 10 ? "P" : frame == 30 ? "AZ" : "";
    for (const char* k = held; *k != '\0'; ++k) scriptedKeyDown(*k, true);
    effectFrame(0.0);
  }
  scriptedKeysReleaseAll();
  for (int i = 0; i < kGridCells; ++i) {
    ASSERT_EQ(littleEndian(bytes + 4 * i), bitsOf(U[i])) << i;
  }
}

}  // namespace
