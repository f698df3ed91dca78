// How long a Share link gets: a ten-minute session of the live page (36 000
// frames at 60 a second) with 50 changes of the held letters and 20 strokes
// of three seconds each, made through the page's recorder from pointer paths
// like a finger's: drags at a few hundred cells a second that curve and
// change speed, pauses, a few fast flicks, sampled at 120 Hz (two samples a
// frame, as a phone's touch screen gives them). Prints the link's length.
//
//   link_length [--check BYTES] [--seed N] [--print]
//
// With --check, exits 1 when the link is longer than BYTES; --print shows
// the whole link.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effect/paint.h"
#include "replay/recorder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kFrames = 36000;
constexpr double kFramesPerSecond = 60.0;
constexpr int kSamplesPerFrame = 2;
constexpr int kStrokes = 20;
constexpr uint32_t kStrokeFrames = 180;
constexpr int kKeyPresses = 25;  // each a change down and a change up

uint32_t state = 1;
double uniform() {
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / 16777216.0;
}
double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// A finger on the grid, in cells, moving through phases.
struct Finger {
  double x;
  double y;
  double heading;  // radians
  double speed;    // cells a second
  double turn;     // radians a second
  double phaseLeft;
  int phase;       // 0 drag, 1 pause, 2 flick
};

void nextPhase(Finger& f) {
  const double pick = uniform();
  if (pick < 0.08) {  // a fast flick across a good part of the grid
    f.phase = 2;
    f.speed = between(1500.0, 2500.0);
    f.turn = 0.0;
    f.phaseLeft = between(0.04, 0.09);
  } else if (pick < 0.25) {  // the finger rests
    f.phase = 1;
    f.speed = 0.0;
    f.phaseLeft = between(0.2, 0.8);
  } else {  // a drag along a curve
    f.phase = 0;
    f.speed = between(60.0, 400.0);
    f.turn = between(-3.0, 3.0);
    f.phaseLeft = between(0.3, 1.2);
  }
}

void move(Finger& f, double seconds) {
  f.phaseLeft -= seconds;
  if (f.phaseLeft <= 0.0) nextPhase(f);
  if (f.phase == 0) {
    // Speed drifts as a hand's does.
    f.speed += between(-30.0, 30.0);
    if (f.speed < 40.0) f.speed = 40.0;
    f.heading += f.turn * seconds;
  }
  f.x += std::cos(f.heading) * f.speed * seconds;
  f.y += std::sin(f.heading) * f.speed * seconds;
  // The edge of the picture: the finger comes back in.
  if (f.x < 0.0 || f.x > 255.99) {
    f.x = f.x < 0.0 ? -f.x : 2 * 255.99 - f.x;
    f.heading = kPi - f.heading;
  }
  if (f.y < 0.0 || f.y > 255.99) {
    f.y = f.y < 0.0 ? -f.y : 2 * 255.99 - f.y;
    f.heading = -f.heading;
  }
  f.x = f.x < 0.0 ? 0.0 : f.x > 255.99 ? 255.99 : f.x;
  f.y = f.y < 0.0 ? 0.0 : f.y > 255.99 ? 255.99 : f.y;
}

}  // namespace

int main(int argc, char** argv) {
  long check = -1;
  bool print = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
      check = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--print") == 0) {
      print = true;
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      state = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: link_length [--check BYTES] [--seed N] [--print]\n");
      return 2;
    }
  }

  // Strokes and key presses spread over the session, apart from each other.
  uint32_t strokeStart[kStrokes];
  for (int s = 0; s < kStrokes; ++s) {
    strokeStart[s] = 600 + static_cast<uint32_t>(s) * 1700 + static_cast<uint32_t>(between(0, 800));
  }
  uint32_t pressStart[kKeyPresses];
  uint32_t pressEnd[kKeyPresses];
  char pressLetter[kKeyPresses];
  static const char kLetters[] = "QWERTYASDFGHZXCVBP";
  for (int k = 0; k < kKeyPresses; ++k) {
    pressStart[k] = 300 + static_cast<uint32_t>(k) * 1400 + static_cast<uint32_t>(between(0, 900));
    pressEnd[k] = pressStart[k] + static_cast<uint32_t>(between(5, 90));
    pressLetter[k] = kLetters[static_cast<int>(between(0, 18))];
  }

  recorderStart(1797186736u);
  Finger finger = {};
  int stroke = -1;
  uint32_t samples = 0;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    // The pointer between the previous frame and this one.
    for (int s = 0; s < kStrokes; ++s) {
      if (frame == strokeStart[s]) {
        stroke = s;
        finger = {between(20, 236), between(20, 236), between(0, 2 * kPi), 0, 0, 0, 0};
        nextPhase(finger);
        recorderPaintBegin(uniform() < 0.2 ? kPaintErase : kPaintGrow, static_cast<int>(between(2, 12)),
                           static_cast<int>(finger.x), static_cast<int>(finger.y));
      }
    }
    if (stroke >= 0) {
      if (frame == strokeStart[stroke] + kStrokeFrames) {
        recorderPaintEnd();
        stroke = -1;
      } else if (frame > strokeStart[stroke]) {
        for (int k = 0; k < kSamplesPerFrame; ++k) {
          move(finger, 1.0 / (kFramesPerSecond * kSamplesPerFrame));
          recorderPaintTo(static_cast<int>(finger.x), static_cast<int>(finger.y));
          ++samples;
        }
      }
    }
    uint32_t letters = 0;
    for (int k = 0; k < kKeyPresses; ++k) {
      if (frame >= pressStart[k] && frame < pressEnd[k]) letters |= 1u << (pressLetter[k] - 'A');
    }
    recorderFrame(letters);
    discardPaint();  // only the link is wanted here
  }

  const char* fragment = recorderShareLink();
  const char* origin = "https://example.org/tarnel/index.html";
  const size_t length = std::strlen(origin) + std::strlen(fragment);
  std::printf("frames %lu, %d key changes, %d strokes of %lu frames, %lu pointer samples\n",
              static_cast<unsigned long>(kFrames), 2 * kKeyPresses, kStrokes,
              static_cast<unsigned long>(kStrokeFrames), static_cast<unsigned long>(samples));
  std::printf("link: %lu characters (%lu in the fragment)\n", static_cast<unsigned long>(length),
              static_cast<unsigned long>(std::strlen(fragment)));
  if (print) std::printf("%s%s\n", origin, fragment);
  if (check >= 0 && length > static_cast<size_t>(check)) {
    std::fprintf(stderr, "link_length: %lu characters, more than %ld\n",
                 static_cast<unsigned long>(length), check);
    return 1;
  }
  return 0;
}
