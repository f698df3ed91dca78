// Runs the real tarnel-render and checks its first frame against facts that
// follow from the rules by hand: the first frame applies preset Q before its
// step, and the colour stage halves into a zero surface. And strokes: the
// same run by --keys and by --link, paint that changes the picture where it
// lands and nowhere else yet, and paint in the frame of a P.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/paint.h"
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

// A run's fields (U then V) and surface, by tarnel-render with `args`.
struct RunOutputs {
  unsigned char fields[2 * kSurfaceBytes];
  unsigned char surface[kSurfaceBytes];
};

bool render(const std::string& args, RunOutputs& run) {
  // A folder of this call's own: these tests run side by side, and other
  // suites share the machine.
  const std::string dir = scratch::makeDir("tarnel-strokes");
  if (dir.empty()) return false;
  const std::string fields = dir + "/fields.bin";
  const std::string surface = dir + "/surface.bin";
  const bool ok = runRender(args + " --fields " + fields + " --surface " + surface) == 0 &&
                  readFile(fields, run.fields, sizeof run.fields) &&
                  readFile(surface, run.surface, sizeof run.surface);
  const bool removed = scratch::removeDir(dir);
  return ok && removed;
}

float fieldAt(const RunOutputs& run, int plane, int cell) {
  const uint32_t bits = littleEndian(run.fields + 4 * (plane * kGridCells + cell));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(RenderTool, StrokesByKeysAndByLinkRunTheSame) {
  // Paint and erase, a tap, edges crossed, moves set and changed, points in
  // one frame, a stroke in the frame of a P, keys around them.
  const std::string keys =
      "0:P,20-59:A,10:p8.128.128.Y5ZZZY20,15:e12.250.3.x9y-7Y6,30:p3.0.0,45:P,45:p20.60.60.zfzfzf,"
      "70:Z,80:e40.128.128";
  static RunOutputs byKeys;
  static RunOutputs byLink;
  static RunOutputs byQuery;
  ASSERT_TRUE(render("--seed 31 --frames 120 --keys " + keys, byKeys));
  ASSERT_TRUE(render("--link 'https://example.org/tarnel/?fbclid=IwAR0x#seed=31&frames=120&keys=" +
                         keys + "'",
                     byLink));
  ASSERT_TRUE(render("--link '?utm_source=chat&seed=31&frames=120&keys=" + keys + "'", byQuery));
  EXPECT_EQ(std::memcmp(byKeys.fields, byLink.fields, sizeof byKeys.fields), 0);
  EXPECT_EQ(std::memcmp(byKeys.surface, byLink.surface, sizeof byKeys.surface), 0);
  EXPECT_EQ(std::memcmp(byKeys.surface, byQuery.surface, sizeof byKeys.surface), 0);
  static RunOutputs withoutStrokes;
  ASSERT_TRUE(render("--seed 31 --frames 120 --keys 0:P,20-59:A,45:P,70:Z", withoutStrokes));
  EXPECT_NE(std::memcmp(byKeys.surface, withoutStrokes.surface, sizeof byKeys.surface), 0);
}

TEST(RenderTool, AStrokeChangesThePictureWhereItLandsAndNowhereElseYet) {
  // A disc at frame 40, 20 frames before the end: a step moves a change one
  // cell, so nothing further than 6 + 20 cells away can have changed.
  static RunOutputs painted;
  static RunOutputs plain;
  ASSERT_TRUE(render("--seed 3 --frames 60 --keys 40:p6.60.190", painted));
  ASSERT_TRUE(render("--seed 3 --frames 60", plain));
  int changed = 0;
  for (int i = 0; i < kGridCells; ++i) {
    const int dx = (i & 255) - 60;
    const int dy = (i >> 8) - 190;
    const bool differs = fieldAt(painted, 0, i) != fieldAt(plain, 0, i) ||
                         fieldAt(painted, 1, i) != fieldAt(plain, 1, i);
    if (!differs) continue;
    ++changed;
    ASSERT_LE(std::abs(dx) + std::abs(dy), 6 + 20) << "cell (" << (i & 255) << ", " << (i >> 8) << ")";
  }
  EXPECT_GT(changed, 100);
  // Where it landed the picture shows it.
  const int centre = 190 * 256 + 60;
  EXPECT_NE(littleEndian(painted.surface + 4 * centre), littleEndian(plain.surface + 4 * centre));
}

TEST(RenderTool, AStrokeInTheFrameOfAPLandsOnTheNewNoise) {
  static RunOutputs run;
  ASSERT_TRUE(render("--seed 8 --frames 6 --keys 5:P,5:e1.1.1,5:p10.128.128", run));
  // Frame 5: new noise, then the disc, then the step under preset Q (applied
  // in frame 0 and kept by P). Inside the disc every cell saw only painted
  // neighbours.
  float u = 0.0f;
  float v = 0.0f;
  paintedCellAfterStep(*findPreset('Q'), u, v);
  int inside = 0;
  for (int y = 120; y <= 136; ++y) {
    for (int x = 120; x <= 136; ++x) {
      if ((x - 128) * (x - 128) + (y - 128) * (y - 128) > 8 * 8) continue;
      ASSERT_EQ(littleEndian(run.fields + 4 * (y * 256 + x)), bitsOf(u)) << x << ", " << y;
      ASSERT_EQ(littleEndian(run.fields + 4 * (kGridCells + y * 256 + x)), bitsOf(v)) << x << ", " << y;
      ++inside;
    }
  }
  EXPECT_GT(inside, 190);
}

}  // namespace
