// The page's entry. A page without link parameters is the toy: the same
// WinMain, window procedure and paint cycle as on the desktop, over our Win32
// layer and the browser backend (platform_web.cpp); the entry records the
// seed, every change of the held letters and the strokes painted with the
// pointer (replay/recorder.h), so that the moment on screen can be shared as
// a link. A page with them (index.html#seed=N&frames=N&keys=...,
// or the same in the query) replays a run: tarnel-render's options under the
// same names, read by the same grammar (replay/run_options.h) and run the
// way tarnel-render runs them, so the canvas ends up holding the surface
// that tarnel-render writes for the same options.
//
// A link with a map (map=F0,F1,K0,K1) replays the map of that range instead:
// the same steps tarnel-render --link runs for it (startMap below). The live
// page runs its own map beside the toy when the page's Map view asks.
//
// The page (web/page.js) hands over its address's query and fragment as they
// stand, still percent-encoded.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/grid.h"
#include "common/quoted.h"
#include "common/rng.h"
#include "effect/effect.h"
#include "effect/keys.h"
#include "effect/map_step.h"
#include "effect/paint.h"
#include "effect/reaction.h"
#include "platform/platform.h"
#include "platform/platform_web.h"
#include "platform/win32.h"
#include "replay/decimal.h"
#include "replay/reactions.h"
#include "replay/recorder.h"
#include "replay/replay_loop.h"
#include "replay/run_options.h"
#include "shell/window.h"
#include "web/page_bridge.h"

namespace {

RunOptions options;
// Zeroed, like the bitmap the window creates and tarnel-render's surface.
uint32_t surface[kGridCells];

// The query and fragment as the page passes them.
char linkText[kMaxLinkLength + 1];

// The map of the (F, k) plane (effect/map_step.h), for the live page's Map
// view and for a map link's replay: fixed storage for the largest grid the
// page runs, 5 MiB in all. A larger grid is tarnel-render's.
constexpr int kPageMapSideMax = 512;
constexpr int kPageMapCells = kPageMapSideMax * kPageMapSideMax;
float mapU[kPageMapCells];
float mapV[kPageMapCells];
float mapDU[kPageMapCells];
float mapDV[kPageMapCells];
float mapFeed[kPageMapSideMax];
float mapKill[kPageMapSideMax];
// The picture as the canvas takes it: red, green, blue and alpha bytes.
uint32_t mapPixels[kPageMapCells];
MapGrid mapGrid = {0, mapU, mapV, mapDU, mapDV, mapFeed, mapKill, 0.0f, 0.0f};
// The map under way: its range as given, its seed, the steps run.
float mapRange[4];
uint32_t mapSeedUsed;
uint32_t mapSteps;
// Share gives the map's link rather than the toy's while the page shows it.
bool mapShown;

// A new map: the range's cells (mapAxes, from the floats of the range), the
// noise drawn from `seed` as the toy's is (rngSeed, then mapSeed), no step
// yet. The toy's generator is left where it was, so that its next P draws
// what a replay of its link draws.
void startMap(int side, const float range[4], float du, float dv, uint32_t seed) {
  mapGrid.side = side;
  mapGrid.du = du;
  mapGrid.dv = dv;
  for (int i = 0; i < 4; ++i) mapRange[i] = range[i];
  mapAxes(mapFeed, mapKill, side, range[0], range[1], range[2], range[3]);
  const RandomState toy = randomState;
  rngSeed(seed);
  mapSeed(mapGrid);
  randomState = toy;
  mapSeedUsed = seed;
  mapSteps = 0;
}

// The map's picture into mapPixels: the toy's colours, as 0x00RRGGBB words,
// turned into the canvas's bytes.
void drawMap() {
  mapPicture(mapGrid, mapPixels);
  const ptrdiff_t cells = static_cast<ptrdiff_t>(mapGrid.side) * mapGrid.side;
  for (ptrdiff_t i = 0; i < cells; ++i) {
    const uint32_t p = mapPixels[i];
    mapPixels[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
}

// Frames run between two looks at the clock and the picture shown after
// each slice: the page stays responsive while a long replay runs.
constexpr double kSliceMilliseconds = 12.0;
// A replay expected to take longer than this waits for the user's word
// before it runs on, showing how long it will take.
constexpr double kAskAboveSeconds = 60.0;

// A replay's pace, judged over blocks of slices holding at least
// kPaceBlockMilliseconds of effect time each. The first frames run slower
// than the rest while the browser compiles the effect's hot code again with
// its optimising tier, and the page waits on the question as long as the user
// likes. So whether to ask is judged only after kJudgeAfterMilliseconds of
// effect time, by the fastest block's effect time per frame: no wait counted,
// so that a replay that takes less than kAskAboveSeconds never asks. The time
// shown is that of the latest kShownBlocks blocks begun after
// kWarmUpMilliseconds of effect time, each from its first slice to the slice
// after its last: with the waits for animation frames between slices, which
// the rest of the replay has too, and without the question's.
constexpr double kPaceBlockMilliseconds = 100.0;
constexpr double kWarmUpMilliseconds = 250.0;
constexpr double kJudgeAfterMilliseconds = 1500.0;
constexpr int kShownBlocks = 16;
struct ReplayPace {
  double blockStart;     // clock at the block's first slice; < 0 before it
  double blockEffect;    // effect time of the block so far
  uint32_t blockFrames;
  bool blockWarm;        // begun after the warm-up
  double effect;         // effect time of every slice
  double fastestEffect;  // per frame, of the fastest whole block; < 0 none yet
  // The latest warm blocks, the oldest overwritten first.
  double shownWall[kShownBlocks];
  uint32_t shownFrames[kShownBlocks];
  int shownNext;
  int shownCount;
};

// At the start of a slice: closes the block once it holds enough.
void startSlice(ReplayPace& pace, double now) {
  if (pace.blockStart >= 0.0 && pace.blockEffect >= kPaceBlockMilliseconds &&
      pace.blockFrames > 0) {
    const double effect = pace.blockEffect / pace.blockFrames;
    if (pace.fastestEffect < 0.0 || effect < pace.fastestEffect) pace.fastestEffect = effect;
    if (pace.blockWarm) {
      pace.shownWall[pace.shownNext] = now - pace.blockStart;
      pace.shownFrames[pace.shownNext] = pace.blockFrames;
      pace.shownNext = (pace.shownNext + 1) % kShownBlocks;
      if (pace.shownCount < kShownBlocks) ++pace.shownCount;
    }
    pace.blockStart = -1.0;
  }
  if (pace.blockStart < 0.0) {
    pace.blockStart = now;
    pace.blockEffect = 0.0;
    pace.blockFrames = 0;
    pace.blockWarm = pace.effect >= kWarmUpMilliseconds;
  }
}

void endSlice(ReplayPace& pace, double milliseconds, uint32_t frames) {
  pace.effect += milliseconds;
  pace.blockEffect += milliseconds;
  pace.blockFrames += frames;
}

// The block under way holds a wait that no replay has: it is dropped.
void dropBlock(ReplayPace& pace) { pace.blockStart = -1.0; }

// Seconds that `frames` more take at the pace shown; -1 before it is known.
double secondsFor(const ReplayPace& pace, double frames) {
  double wall = 0.0;
  double counted = 0.0;
  for (int i = 0; i < pace.shownCount; ++i) {
    wall += pace.shownWall[i];
    counted += pace.shownFrames[i];
  }
  return counted > 0.0 ? wall / counted * frames / 1000.0 : -1.0;
}

// At the start of every live frame, before the effect polls the same keys:
// only the polled letters matter to the run, so only they are recorded.
void recordFrame(double /*seconds*/) {
  uint32_t letters = 0;
  for (const char* k = presetKeys; *k != '\0'; ++k) {
    if ((GetAsyncKeyState(*k) & 0x8000) != 0) letters |= 1u << (*k - 'A');
  }
  recorderFrame(letters);
}

// The keyboard of a replay: the layer's key state, as if the keys were held.
void holdLayerKey(int virtualKey, bool down) { layerKeyEvent(virtualKey, down, false); }

// The page's pause: a held frame shows the picture again and runs nothing,
// so nothing is recorded either; a step lets one frame through.
bool holdLiveFrame() {
  if (!webHoldFrame()) return false;
  webFrameHeld();
  return true;
}

void showReplay(uint32_t seed, uint32_t frame, bool stopped) {
  if (options.haveMap) {
    drawMap();
    webMapShown();
  } else {
    platformPresent(surface, kGridSide, kGridSide, kGridSide, 0, 0, kGridSide, kGridSide);
  }
  char title[112];
  std::snprintf(title, sizeof title, "Tarnel%s [seed %lu, frame %lu of %lu%s]",
                options.haveMap ? " map" : "", static_cast<unsigned long>(seed),
                static_cast<unsigned long>(frame), static_cast<unsigned long>(options.frames),
                stopped ? ", stopped" : "");
  platformSetTitle(title);
}

// A map link's du and dv: those of its params, else those of the preset the
// toy's first frame chooses (Q), as its reaction would be without them.
void linkDiffusion(const RunOptions& run, float& du, float& dv) {
  const ReactionParams* first = findPreset(pendingKey);
  const ReactionParams p = run.haveParams ? run.startReaction : first != nullptr ? *first : params;
  du = p.du;
  dv = p.dv;
}

// What a map link may not hold, as tarnel-render says it: a map's frames are
// its steps, and keys, strokes and changes of the reaction are the toy's.
// And what the page cannot run of a link that tarnel-render can: a map
// larger than its storage.
bool pageRuns(const RunOptions& run, const RunOptionsSeen& seen, char* error, size_t errorSize) {
  if (!run.haveMap) return true;
  if (seen.keysText != nullptr) {
    std::snprintf(error, errorSize,
                  "--keys cannot be given with --map: a map has no keys, strokes or changes of "
                  "the reaction");
    return false;
  }
  if (run.grid > static_cast<uint32_t>(kPageMapSideMax)) {
    std::snprintf(error, errorSize,
                  "the page runs maps of up to %d cells a side, and this link's has %lu: "
                  "tarnel-render --link renders it",
                  kPageMapSideMax, static_cast<unsigned long>(run.grid));
    return false;
  }
  return true;
}

int replay(const RunOptions& run) {
  // Without a seed the generator keeps the clock's, as in tarnel-render; it
  // is still in the first word of the state, since nothing has drawn from it
  // yet, and the title shows it so that the run can be linked again.
  if (run.haveSeed) rngSeed(run.seed);
  const uint32_t seed = randomState.s0;

  // The keyboard of a replay is the schedule: the layer's key state takes
  // its letters, and nothing from the real keyboard is pumped in.
  platformOpen();
  platformCreateWindow("Tarnel", 0, 0, kGridSide, kGridSide, false);
  if (run.haveMap) {
    const float range[4] = {run.mapFeed0, run.mapFeed1, run.mapKill0, run.mapKill1};
    float du = 0.0f;
    float dv = 0.0f;
    linkDiffusion(run, du, dv);
    startMap(static_cast<int>(run.grid), range, du, dv, seed);
  } else {
    startEffect(surface);
  }
  webReplayStarted(seed, run.frames);
  static ReplayCursor cursor;
  startReplay(cursor);
  uint32_t frame = 0;
  bool asked = false;
  bool stopped = false;
  static ReplayPace pace;
  pace.blockStart = -1.0;
  pace.fastestEffect = -1.0;
  double bestSlice = -1.0;  // the fastest whole slice's time per frame
  for (;;) {
    // Timed per slice, not per frame: the browser's clock is coarse.
    const double sliceStart = emscripten_get_now();
    startSlice(pace, sliceStart);
    const double sliceEnd = sliceStart + kSliceMilliseconds;
    const uint32_t sliceFirst = frame;
    while (frame < run.frames && emscripten_get_now() < sliceEnd) {
      if (run.haveMap) {
        mapStep(mapGrid);
        ++mapSteps;
      } else {
        prepareFrame(run, frame, cursor, holdLayerKey);
        effectFrame(0.0);
      }
      ++frame;
    }
    const double sliceMilliseconds = emscripten_get_now() - sliceStart;
    endSlice(pace, sliceMilliseconds, frame - sliceFirst);
    if (frame < run.frames && frame > sliceFirst) {
      const double perFrame = sliceMilliseconds / (frame - sliceFirst);
      if (bestSlice < 0.0 || perFrame < bestSlice) bestSlice = perFrame;
    }
    showReplay(seed, frame, false);
    if (frame == run.frames) break;
    const double framesLeft = run.frames - frame;
    const double secondsLeft = secondsFor(pace, framesLeft);
    webReplayProgress(frame, secondsLeft);
    if (!asked && pace.effect >= kJudgeAfterMilliseconds && pace.fastestEffect >= 0.0 &&
        pace.fastestEffect * framesLeft / 1000.0 > kAskAboveSeconds) {
      asked = true;
      webReplayAsk(secondsLeft >= 0.0 ? secondsLeft : pace.fastestEffect * framesLeft / 1000.0);
      int answer = 0;
      while ((answer = webReplayAnswer()) == 0) webWaitFrame();
      if (answer < 0) {
        stopped = true;
        break;
      }
      dropBlock(pace);
    }
    webWaitFrame();
    if (webStopRequested()) {
      stopped = true;
      break;
    }
  }
  for (int k = 0; k < 26; ++k) layerKeyEvent('A' + k, false, false);
  if (stopped) showReplay(seed, frame, true);
  webFlushTitle();
  webReplayDone(frame, stopped, frame > 0 ? pace.effect / frame : 0.0, bestSlice);
  return 0;
}

}  // namespace

// The page's Share control: a link (its fragment) to the frame on screen,
// or "" when the session cannot be put into one.
// While the page shows the map, the link of the map on screen.
const char* mapShareLink();
extern "C" EMSCRIPTEN_KEEPALIVE const char* tarnelShareLink() {
  if (mapShown && mapGrid.side > 0) return mapShareLink();
  return recorderShareLink();
}

// The live session's seed and the frames it has run, for names the page
// gives what it saves. Doubles, which JavaScript reads whole for any 32-bit
// value.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelLiveSeed() { return recorderSeed(); }
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelLiveFrames() { return recorderFrames(); }

// The pointer on the live toy, in cells of the grid (0..255 each way, from
// the top left): a stroke begins (mode 1 erases, 0 paints; radius 1..64),
// the pointer reaches a cell, the stroke ends. Taken between frames; the
// next frame paints what came since the previous one.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnelPaintBegin(int mode, int radius, int x, int y) {
  recorderPaintBegin(mode, radius, x, y);
}
extern "C" EMSCRIPTEN_KEEPALIVE void tarnelPaintTo(int x, int y) { recorderPaintTo(x, y); }
extern "C" EMSCRIPTEN_KEEPALIVE void tarnelPaintEnd() { recorderPaintEnd(); }

// The reaction on the live page. Parameters are numbered 0 du, 1 dv, 2 F
// (feed), 3 k (kill); a change is taken between frames and applied by the
// next frame after its keys, and recorded for Share.
namespace {
// Text from the page's number fields: the page writes its UTF-8 bytes here
// (tarnelTextBuffer) and hands over their count.
char textIn[256];
char reactionMessage[320];
char reactionText[kMaxUnitDecimalLength + 1];
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* tarnelTextBuffer() { return textIn; }

// A value typed for `parameter`: the textIn[0..length) read as replay/'s
// decimals are read (the float nearest to it, from 0 to 1). Returns 1 when
// taken; 0 when refused, with the reason in tarnelReactionMessage().
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelReactionType(int parameter, int length) {
  static const char* const kNames[kReactionParameters] = {"du", "dv", "F", "k"};
  reactionMessage[0] = '\0';
  if (parameter < 0 || parameter >= kReactionParameters || length < 0 ||
      length > static_cast<int>(sizeof textIn)) {
    return 0;
  }
  float value = 0.0f;
  if (parseUnitDecimal(textIn, static_cast<size_t>(length), value) != kDecimalOk) {
    char format[96];
    std::snprintf(format, sizeof format, "%s needs a number from 0 to 1, got '%%s'", kNames[parameter]);
    failQuotedBytes(reactionMessage, sizeof reactionMessage, format, textIn,
                    static_cast<size_t>(length));
    return 0;
  }
  ReactionChange change = {static_cast<uint8_t>(1u << parameter), {0.0f, 0.0f, 0.0f, 0.0f}};
  reactionParameter(change.values, parameter) = value;
  return recorderReaction(change) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* tarnelReactionMessage() { return reactionMessage; }

// Values picked (a point of the map: F and k): bit i of `mask` sets
// parameter i. Each value must be a float from +0 to 1 exactly (as
// Math.fround gives one), or nothing is taken: no value is rounded here.
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelReactionSet(int mask, double du, double dv, double feed,
                                                      double kill) {
  const double given[kReactionParameters] = {du, dv, feed, kill};
  ReactionChange change = {static_cast<uint8_t>(mask & kReactAll), {0.0f, 0.0f, 0.0f, 0.0f}};
  if (mask != change.mask) return 0;
  for (int i = 0; i < kReactionParameters; ++i) {
    if (((mask >> i) & 1) == 0) continue;
    // Checked before the conversion, which is undefined for a double
    // beyond a float's range.
    if (!(given[i] >= 0.0 && given[i] <= 1.0)) return 0;
    const float value = static_cast<float>(given[i]);
    if (static_cast<double>(value) != given[i]) return 0;
    reactionParameter(change.values, i) = value;
  }
  return recorderReaction(change) ? 1 : 0;
}

// A slider moved to `position` of its scale; the scale: what 0 gives its
// lowest value, 1 its highest, 2 its steps (positions 0..steps);
// tarnelSliderValue the value of a position, tarnelSliderPosition the
// position nearest a value.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnelReactionSlider(int parameter, int position) {
  recorderSlider(parameter, position);
}
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelSliderScale(int parameter, int what) {
  if (parameter < 0 || parameter >= kReactionParameters) return 0.0;
  const SliderScale& s = kSliderScales[parameter];
  return what == 0 ? s.lo : what == 1 ? s.hi : s.steps;
}
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelSliderValue(int parameter, int position) {
  if (parameter < 0 || parameter >= kReactionParameters) return 0.0;
  return sliderValue(parameter, position < 0 ? 0u : static_cast<uint32_t>(position));
}
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelSliderPosition(int parameter, double value) {
  if (parameter < 0 || parameter >= kReactionParameters) return 0;
  const float v = value >= 0.0 && value <= 1.0 ? static_cast<float>(value) : value > 1.0 ? 1.0f : 0.0f;
  return static_cast<int>(sliderPosition(parameter, v));
}

// The reaction in force (after the latest frame), parameter by parameter.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelReactionValue(int parameter) {
  if (parameter < 0 || parameter >= kReactionParameters) return 0.0;
  return reactionParameter(params, parameter);
}
// Whether a reaction keeps the step stable (effect/reaction.h: du up to
// (2 - 3F)/24, dv up to (2 - 3(F + k))/24, never above tarnelStableLimit(),
// the float nearest 1/12 and the top of the du and dv sliders); 0 for any
// value that is not a float from 0 to 1. Unstable reactions are marked, and
// run all the same.
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelReactionStable(double du, double dv, double feed,
                                                         double kill) {
  const double given[kReactionParameters] = {du, dv, feed, kill};
  ReactionParams p = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kReactionParameters; ++i) {
    if (!(given[i] >= 0.0 && given[i] <= 1.0)) return 0;  // before the conversion
    reactionParameter(p, i) = static_cast<float>(given[i]);
  }
  return reactionStable(p) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelStableLimit() { return kStableDiffusionLimit; }

// The shortest decimal that reads back to `value` (a float from +0 to 1),
// as the fields show it and links write it; "" for any other value.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tarnelReactionText(double value) {
  reactionText[0] = '\0';
  if (!(value >= 0.0 && value <= 1.0)) return reactionText;
  const float f = static_cast<float>(value);
  if (static_cast<double>(f) != value) return reactionText;
  formatUnitDecimal(f, reactionText, sizeof reactionText);
  return reactionText;
}

// The live page's map (the Map view, web/map.js). The page starts a map for
// a range and the du and dv in force, then runs it a slice at a time between
// the toy's frames; the picture is tarnelMapPixels(), side x side words of
// red, green, blue and alpha bytes, as of the latest slice. The noise comes
// from the toy's seed, so a map link's seed is the session's.
namespace {
// A float from +0 to 1, exactly (as Math.fround gives one); checked before
// any conversion, which is undefined for a double beyond a float's range.
bool unitFloat(double given, float& out) {
  if (!(given >= 0.0 && given <= 1.0)) return false;
  out = static_cast<float>(given);
  return static_cast<double>(out) == given;
}
char mapLink[512];
}  // namespace

const char* mapShareLink() {
  const float values[8] = {mapGrid.du, mapGrid.dv, params.feed, params.kill,
                            mapRange[0], mapRange[1], mapRange[2], mapRange[3]};
  char text[8][kMaxUnitDecimalLength + 1];
  for (int i = 0; i < 8; ++i) formatUnitDecimal(values[i], text[i], sizeof text[i]);
  std::snprintf(mapLink, sizeof mapLink, "#seed=%lu&frames=%lu&params=%s,%s,%s,%s&map=%s,%s,%s,%s&grid=%d",
                static_cast<unsigned long>(mapSeedUsed), static_cast<unsigned long>(mapSteps), text[0],
                text[1], text[2], text[3], text[4], text[5], text[6], text[7], mapGrid.side);
  return mapLink;
}

// A new map of side x side cells (64 .. the page's largest) over F0..F1,
// K0..K1 under du and dv, each a float from 0 to 1 with F0 < F1, K0 < K1.
// Returns 1 when started, 0 (the map as it was) for anything else.
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelMapStart(int side, double F0, double F1, double K0, double K1,
                                                   double du, double dv) {
  float range[4];
  float diffusion[2];
  if (side < kMapSideMin || side > kPageMapSideMax || !unitFloat(F0, range[0]) ||
      !unitFloat(F1, range[1]) || !unitFloat(K0, range[2]) || !unitFloat(K1, range[3]) ||
      !unitFloat(du, diffusion[0]) || !unitFloat(dv, diffusion[1]) || !(range[0] < range[1]) ||
      !(range[2] < range[3])) {
    return 0;
  }
  startMap(side, range, diffusion[0], diffusion[1], recorderSeed());
  drawMap();
  return 1;
}

// Steps the map for about `milliseconds` (one step at least), never beyond
// `lastStep` steps in all, and draws it; returns the steps run in all.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelMapRun(double milliseconds, double lastStep) {
  if (mapGrid.side == 0 || !(mapSteps < lastStep)) return mapSteps;
  const double end = emscripten_get_now() + milliseconds;
  do {
    mapStep(mapGrid);
    ++mapSteps;
  } while (mapSteps < lastStep && emscripten_get_now() < end);
  drawMap();
  return mapSteps;
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* tarnelMapPixels() { return mapPixels; }
extern "C" EMSCRIPTEN_KEEPALIVE int tarnelMapSide() { return mapGrid.side; }
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelMapSteps() { return mapSteps; }
// The map's range (0 F0, 1 F1, 2 K0, 3 K1), du and dv (4, 5) and seed (6),
// as it runs.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelMapValue(int what) {
  if (what >= 0 && what < 4) return mapRange[what];
  return what == 4 ? mapGrid.du : what == 5 ? mapGrid.dv : what == 6 ? mapSeedUsed : 0.0;
}
// The F of column x (axis 0) or the k of row y (axis 1), counted from the
// top left, as the map's cells have them: what a pick there sets.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelMapAxis(int axis, int index) {
  if (index < 0 || index >= mapGrid.side) return 0.0;
  return axis == 0 ? mapFeed[index] : mapKill[index];
}
// Whether the page shows the map: Share then links to it.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnelMapShown(int shown) { mapShown = shown != 0; }

// Parameter `parameter` (0 du, 1 dv, 2 F, 3 k) of the preset of letter `key`;
// -1 for a letter with no preset.
extern "C" EMSCRIPTEN_KEEPALIVE double tarnelPresetValue(int key, int parameter) {
  const ReactionParams* p = findPreset(key);
  if (p == nullptr || parameter < 0 || parameter >= kReactionParameters) return -1.0;
  return reactionParameter(*p, parameter);
}

// What the page builds its controls from rather than repeat: the polled
// keys (the presets in the bar's order, and the others: new noise), the
// brush's radii, the most changes of the held keys a link holds. JSON,
// made once; more ranges join it as controls come that need them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tarnelLimits() {
  static char text[256];
  if (text[0] != '\0') return text;
  char presets[sizeof presetKeys] = {};
  char others[sizeof presetKeys] = {};
  int presetCount = 0;
  int otherCount = 0;
  for (const char* k = presetKeys; *k != '\0'; ++k) {
    if (findPreset(*k) != nullptr) presets[presetCount++] = *k;
    else others[otherCount++] = *k;
  }
  std::snprintf(text, sizeof text,
                "{\"presets\":\"%s\",\"newNoise\":\"%s\",\"brushRadius\":{\"min\":%d,\"max\":%d},"
                "\"linkKeyChanges\":%d,\"mapSide\":{\"min\":%d,\"max\":%d}}",
                presets, others, kMinPaintRadius, kMaxPaintRadius, kMaxKeyEntries, kMapSideMin,
                kPageMapSideMax);
  return text;
}

int main() {
  const size_t length = webLinkText(linkText, sizeof linkText);
  RunOptionsSeen seen;
  defaultRunOptions(options, seen);
  char error[512];
  int parameters = 0;
  if (!takeLinkOptions(linkText, length, options, seen, parameters, error, sizeof error) ||
      !finishRunOptions(options, seen, error, sizeof error) ||
      (parameters > 0 && !pageRuns(options, seen, error, sizeof error))) {
    webShowMessage(error);
    return 2;
  }
  if (parameters > 0) return replay(options);

  // The toy. Its seed is the clock's, still whole in the generator's first
  // word; every frame is recorded as it starts.
  recorderStart(randomState.s0);
  steerFrames({recordFrame, nullptr, 0, holdLiveFrame});
  webLiveStarted();
  static char emptyCommandLine[] = "";
  return WinMain(nullptr, nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}
