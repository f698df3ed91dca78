// How long a Share link gets, for sessions of the live page made through
// the page's recorder:
//
// - the budget session: ten minutes (36 000 frames at 60 a second) with 50
//   changes of the held letters, 20 strokes of three seconds each and 20
//   drags of a reaction slider of two seconds each. The strokes follow
//   pointer paths like a finger's: drags at a few hundred cells a second
//   that curve and change speed, pauses, a few fast flicks, sampled at
//   120 Hz (two samples a frame, as a phone's touch screen gives them). The
//   sliders are dragged as a mouse drags them: a 240-pixel slider, the hand
//   speeding up, slowing, stopping and turning back, two samples a frame;
// - dense hatching: seven minutes of a mouse hatching back and forth
//   quickly, three to five strokes a second, in long strokes with short
//   breaks between them.
//
// Prints each link's length as the recorder writes it and with its schedule
// compressed (replay/deflate_schedule.h, zlib at its default level, as the
// browser's CompressionStream makes it), and checks that the compressed
// link reads back as the same run.
//
//   link_length [--check BYTES] [--seed N] [--print]
//
// With --check, exits 1 when the budget session's link is longer than
// BYTES; it always exits 1 when a compressed link reads back as another
// run. --print shows the budget session's link.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effect/paint.h"
#include "effect/reaction.h"
#include "replay/deflate_schedule.h"
#include "replay/recorder.h"
#include "replay/run_options.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kFrames = 36000;
constexpr double kFramesPerSecond = 60.0;
constexpr int kSamplesPerFrame = 2;
constexpr int kStrokes = 20;
constexpr uint32_t kStrokeFrames = 180;
constexpr int kKeyPresses = 25;  // each a change down and a change up
constexpr int kDrags = 20;
constexpr uint32_t kDragFrames = 120;
constexpr double kSliderPixels = 240.0;
constexpr uint32_t kDenseFrames = 7 * 60 * 60;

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

// A mouse dragging a slider, in pixels along it.
struct SliderHand {
  double x;
  double speed;  // pixels a second, signed
  double phaseLeft;
};

void moveSlider(SliderHand& h, double seconds) {
  h.phaseLeft -= seconds;
  if (h.phaseLeft <= 0.0) {
    const double pick = uniform();
    if (pick < 0.25) {
      h.speed = 0.0;  // the hand rests, the button still held
    } else if (pick < 0.45) {
      h.speed = -h.speed + between(-40.0, 40.0);  // back the other way
    } else {
      h.speed = between(-220.0, 220.0);
    }
    h.phaseLeft = between(0.15, 0.6);
  }
  if (h.speed != 0.0) h.speed += between(-15.0, 15.0);
  h.x += h.speed * seconds;
  if (h.x < 0.0 || h.x > kSliderPixels) {
    h.x = h.x < 0.0 ? 0.0 : kSliderPixels;
    h.speed = 0.0;
  }
}

int sliderPosition(const SliderHand& h, int parameter) {
  return static_cast<int>(h.x / kSliderPixels * kSliderScales[parameter].steps + 0.5);
}

// The fragment's keys compressed, and both forms read back as one run.
size_t compressedLength(const char* fragment, bool& same) {
  static char packed[kMaxLinkLength + 1];
  const size_t n = compressLinkFragment(fragment, std::strlen(fragment), packed, sizeof packed);
  static RunOptions plainRun;
  static RunOptions packedRun;
  static char plainAgain[kMaxLinkLength + 1];
  static char packedAgain[kMaxLinkLength + 1];
  char error[512] = "";
  same = n > 0;
  const char* links[2] = {fragment, packed};
  RunOptions* runs[2] = {&plainRun, &packedRun};
  char* again[2] = {plainAgain, packedAgain};
  for (int k = 0; k < 2 && same; ++k) {
    RunOptionsSeen seen;
    defaultRunOptions(*runs[k], seen);
    int parameters = 0;
    same = takeLinkOptions(links[k], std::strlen(links[k]), *runs[k], seen, parameters, error,
                           sizeof error) &&
           finishRunOptions(*runs[k], seen, error, sizeof error) &&
           formatLinkFragment(runs[k]->seed, runs[k]->frames, runs[k]->keySpans,
                              runs[k]->keySpanCount, &runs[k]->strokes, &runs[k]->reactions,
                              again[k], kMaxLinkLength + 1) > 0;
    if (!same) std::fprintf(stderr, "link_length: %s\n", error);
  }
  same = same && std::strcmp(plainAgain, packedAgain) == 0;
  return n;
}

// Seven minutes of hatching: the button held for two to ten seconds at a
// time, the mouse going back and forth across 80 to 200 cells four to six
// times a second (up to 60 cells a frame) while it drifts across the
// picture, sampled as a 125 Hz mouse is (two samples a frame).
void denseSession() {
  recorderStart(2024u);
  bool down = false;
  uint32_t phaseEnd = 60;
  double centreX = 0.0;
  double centreY = 0.0;
  double amplitude = 0.0;
  double hertz = 0.0;
  double angle = 0.0;
  double driftX = 0.0;
  double driftY = 0.0;
  double t = 0.0;
  for (uint32_t frame = 0; frame < kDenseFrames; ++frame) {
    if (frame == phaseEnd) {
      if (down) {
        recorderPaintEnd();
        down = false;
        phaseEnd = frame + static_cast<uint32_t>(between(15, 60));
      } else {
        down = true;
        phaseEnd = frame + static_cast<uint32_t>(between(120, 600));
        centreX = between(40, 216);
        centreY = between(40, 216);
        amplitude = between(40, 100);
        hertz = between(4.0, 6.0);
        angle = between(0, 2 * kPi);
        driftX = between(-20, 20);
        driftY = between(-20, 20);
        t = 0.0;
        recorderPaintBegin(kPaintGrow, static_cast<int>(between(2, 8)), static_cast<int>(centreX),
                           static_cast<int>(centreY));
      }
    }
    if (down) {
      for (int k = 0; k < kSamplesPerFrame; ++k) {
        t += 1.0 / (kFramesPerSecond * kSamplesPerFrame);
        // A hand's tremor on top of the swing.
        const double swing = amplitude * std::sin(2 * kPi * hertz * t) + between(-0.2, 0.2);
        double x = centreX + driftX * t + swing * std::cos(angle);
        double y = centreY + driftY * t + swing * std::sin(angle);
        x = x < 0.0 ? 0.0 : x > 255.99 ? 255.99 : x;
        y = y < 0.0 ? 0.0 : y > 255.99 ? 255.99 : y;
        recorderPaintTo(static_cast<int>(x), static_cast<int>(y));
      }
    }
    recorderFrame(0);
    discardPaint();
    discardReaction();
  }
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

  // Slider drags between them, each on one of the four parameters.
  uint32_t dragStart[kDrags];
  int dragParameter[kDrags];
  for (int d = 0; d < kDrags; ++d) {
    dragStart[d] = 1200 + static_cast<uint32_t>(d) * 1700 + static_cast<uint32_t>(between(0, 300));
    dragParameter[d] = static_cast<int>(between(0, 4));
  }

  recorderStart(1797186736u);
  Finger finger = {};
  SliderHand hand = {};
  int drag = -1;
  uint32_t sliderSamples = 0;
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
    for (int d = 0; d < kDrags; ++d) {
      if (frame == dragStart[d]) {
        drag = d;
        hand = {between(0, kSliderPixels), between(-200.0, 200.0), between(0.1, 0.5)};
        recorderSlider(dragParameter[d], sliderPosition(hand, dragParameter[d]));
        ++sliderSamples;
      }
    }
    if (drag >= 0) {
      if (frame == dragStart[drag] + kDragFrames) {
        drag = -1;
      } else if (frame > dragStart[drag]) {
        for (int k = 0; k < kSamplesPerFrame; ++k) {
          moveSlider(hand, 1.0 / (kFramesPerSecond * kSamplesPerFrame));
          recorderSlider(dragParameter[drag], sliderPosition(hand, dragParameter[drag]));
          ++sliderSamples;
        }
      }
    }
    uint32_t letters = 0;
    for (int k = 0; k < kKeyPresses; ++k) {
      if (frame >= pressStart[k] && frame < pressEnd[k]) letters |= 1u << (pressLetter[k] - 'A');
    }
    recorderFrame(letters);
    discardPaint();  // only the link is wanted here
    discardReaction();
  }

  static char fragment[kMaxLinkLength + 1];
  std::snprintf(fragment, sizeof fragment, "%s", recorderShareLink());
  const char* origin = "https://example.org/tarnel/index.html";
  const size_t length = std::strlen(origin) + std::strlen(fragment);
  bool same = false;
  const size_t packed = std::strlen(origin) + compressedLength(fragment, same);
  std::printf("budget session: %lu frames, %d key changes, %d strokes of %lu frames (%lu pointer "
              "samples), %d slider drags of %lu frames (%lu slider samples)\n",
              static_cast<unsigned long>(kFrames), 2 * kKeyPresses, kStrokes,
              static_cast<unsigned long>(kStrokeFrames), static_cast<unsigned long>(samples),
              kDrags, static_cast<unsigned long>(kDragFrames),
              static_cast<unsigned long>(sliderSamples));
  std::printf("link: %lu characters (%lu in the fragment); keys compressed: %lu\n",
              static_cast<unsigned long>(length), static_cast<unsigned long>(std::strlen(fragment)),
              static_cast<unsigned long>(packed));
  if (print) std::printf("%s%s\n", origin, fragment);
  bool ok = same;
  if (!same) std::fprintf(stderr, "link_length: the compressed link reads back as another run\n");
  if (check >= 0 && length > static_cast<size_t>(check)) {
    std::fprintf(stderr, "link_length: %lu characters, more than %ld\n",
                 static_cast<unsigned long>(length), check);
    ok = false;
  }

  denseSession();
  std::snprintf(fragment, sizeof fragment, "%s", recorderShareLink());
  const size_t denseLength = std::strlen(origin) + std::strlen(fragment);
  const size_t densePacked = std::strlen(origin) + compressedLength(fragment, same);
  std::printf("dense hatching, %lu frames (7 minutes): link %lu characters; keys compressed: %lu "
              "(%.1f%%)\n",
              static_cast<unsigned long>(kDenseFrames), static_cast<unsigned long>(denseLength),
              static_cast<unsigned long>(densePacked), 100.0 * densePacked / denseLength);
  if (!same) {
    std::fprintf(stderr, "link_length: the dense session's compressed link reads back as another "
                         "run\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
