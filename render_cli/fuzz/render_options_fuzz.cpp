// Fuzz target for tarnel-render's command line: the input is split at NUL
// bytes into arguments, which go through parseRenderOptions (and with --keys
// through the schedule parser, strokes included, with --link and
// --link-file through the link parser). Besides crashes and undefined behaviour, which the
// sanitizers catch, it checks what a user is promised: a rejected command
// line gives one printable line, and an accepted one gives a consistent
// record (sorted, disjoint, in-range schedule; strokes in painting order,
// inside the run, painting in-range segments and no more in a frame than
// its queue takes, and written back in a form that reads as the same
// strokes; valid file names; scale within 1..16; no option that shapes an
// output without one).
//
// The same function is replayed over the committed corpus by an ordinary
// test program, so crashes found once stay fixed in every build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render_cli/output_file.h"  // kMaxPathLength
#include "render_cli/render_options.h"

namespace {

constexpr int kMaxArgs = 64;
constexpr size_t kMaxInput = 1 << 16;

char text[kMaxInput + 1];
const char* args[kMaxArgs + 1];
RenderOptions options;
RenderOptions again;
RunOptions reread;
char linkText[kMaxLinkLength + 1];
StrokeWalk walk;

void check(bool ok, const char* what, const char* detail) {
  if (ok) return;
  std::fprintf(stderr, "render_options_fuzz: %s: %s\n", what, detail);
  std::abort();
}

// One line, not empty, nothing that a terminal would act on.
void checkOneLine(const char* error, size_t errorSize) {
  const size_t n = strnlen(error, errorSize);
  check(n < errorSize, "error message not terminated", "");
  check(n > 0, "rejected without a message", "");
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(error[i]);
    check(c >= 0x20 && c != 0x7F, "error message holds a control byte", error);
  }
}

bool isStdout(const char* path) { return path != nullptr && std::strcmp(path, "-") == 0; }

// What a walk of the strokes paints: every segment checked, and a digest of
// all of them, so that two records can be compared.
struct Painted {
  uint64_t segments;
  uint64_t digest;
  int inFrame;
};

void takeSegment(const PaintSegment& g, void* context) {
  Painted& p = *static_cast<Painted*>(context);
  check(g.radius >= kMinPaintRadius && g.radius <= kMaxPaintRadius, "segment radius out of range", "");
  check(g.dx >= -kMaxPaintMove && g.dx <= kMaxPaintMove && g.dy >= -kMaxPaintMove &&
            g.dy <= kMaxPaintMove,
        "segment move out of range", "");
  check(g.mode == kPaintGrow || g.mode == kPaintErase, "segment mode unknown", "");
  ++p.segments;
  ++p.inFrame;
  const uint64_t word = static_cast<uint64_t>(g.x0) | static_cast<uint64_t>(g.y0) << 8 |
                        static_cast<uint64_t>(static_cast<uint16_t>(g.dx)) << 16 |
                        static_cast<uint64_t>(static_cast<uint16_t>(g.dy)) << 32 |
                        static_cast<uint64_t>(g.radius) << 48 | static_cast<uint64_t>(g.mode) << 56;
  p.digest = (p.digest ^ word) * 1099511628211ull;
}

// Walks every frame in which a stroke paints, as a replay would, up to a
// bound on the frames walked; false when the bound cut it short.
bool walkAll(const Strokes& strokes, uint32_t frames, Painted& p) {
  p = {0, 14695981039346656037ull, 0};
  startStrokeWalk(walk);
  uint64_t frame = 0;
  for (int walked = 0;; ++walked) {
    if (walk.painting == 0) {
      if (walk.next == strokes.count) return true;
      frame = strokes.list[walk.next].frame;
    }
    if (walked == (1 << 16)) return false;
    check(frame < frames || walk.painting > 0, "a stroke paints past the run", "");
    p.inFrame = 0;
    walkStrokes(strokes, static_cast<uint32_t>(frame), walk, takeSegment, &p);
    check(p.inFrame <= kPaintQueueSize, "a frame paints more than its queue takes", "");
    check(frame < frames || p.inFrame == 0, "a stroke paints past the run", "");
    ++frame;
  }
}

void checkStrokes(const RunOptions& o) {
  const Strokes& s = o.strokes;
  check(s.count >= 0 && s.count <= kMaxStrokes, "stroke count out of range", "");
  uint64_t points = 0;
  for (int i = 0; i < s.count; ++i) {
    const Stroke& k = s.list[i];
    check(i == 0 || s.list[i - 1].frame <= k.frame, "strokes not in painting order", "");
    check(k.radius >= kMinPaintRadius && k.radius <= kMaxPaintRadius, "stroke radius out of range", "");
    check(k.mode == kPaintGrow || k.mode == kPaintErase, "stroke mode unknown", "");
    check(k.frame < o.frames, "stroke starts past the run", "");
    check(static_cast<uint64_t>(k.firstStep) + k.stepCount <= s.stepCount, "stroke path out of range", "");
    uint64_t last = k.frame;
    for (uint32_t j = 0; j < k.stepCount; ++j) {
      const PathStep step = s.steps[k.firstStep + j];
      check(stepDx(step) >= -kMaxPaintMove && stepDx(step) <= kMaxPaintMove &&
                stepDy(step) >= -kMaxPaintMove && stepDy(step) <= kMaxPaintMove,
            "move out of range", "");
      if (!stepSameFrame(step)) ++last;
    }
    check(last < o.frames, "stroke runs past the run", "");
    points += 1 + k.stepCount;
  }
  check(points <= kMaxStrokePoints, "more points than a schedule takes", "");
  Painted painted;
  if (!walkAll(s, o.frames, painted)) return;
  check(painted.segments == points, "a walk paints other than one segment a point", "");
  // Written back (as the page's Share writes it) and read again: the same
  // strokes, the same keys. Overlapping entries may make more spans than a
  // schedule of entries takes; those are not written back.
  if (o.keySpanCount > kMaxKeyEntries) return;
  const size_t n = formatLinkFragment(o.seed, o.frames, o.keySpans, o.keySpanCount, &s, linkText,
                                      sizeof linkText);
  if (n == 0) return;  // more than a link holds
  RunOptionsSeen seen;
  defaultRunOptions(reread, seen);
  char error[512];
  int parameters = 0;
  const bool readBack = takeLinkOptions(linkText, n, reread, seen, parameters, error, sizeof error) &&
                        finishRunOptions(reread, seen, error, sizeof error);
  check(readBack, "a written link does not read back", error);
  check(reread.frames == o.frames && reread.keySpanCount == o.keySpanCount &&
            std::memcmp(reread.keySpans, o.keySpans, sizeof o.keySpans[0] * o.keySpanCount) == 0,
        "a written link reads back other keys", linkText);
  Painted again;
  check(walkAll(reread.strokes, reread.frames, again) && again.segments == painted.segments &&
            again.digest == painted.digest,
        "a written link reads back other strokes", linkText);
}

void checkAccepted(const RenderOptions& o) {
  if (o.help || o.version) return;
  check(o.scale >= 1 && o.scale <= 16, "scale out of range", "");
  check(o.keySpanCount >= 0 && o.keySpanCount <= kMaxKeySpans, "span count out of range", "");
  int toStdout = 0;
  for (int a = 0; a < kOutputCount; ++a) {
    const char* path = o.paths[a];
    if (path == nullptr) continue;
    check(path[0] != '\0', "empty file name accepted", "");
    check(std::strlen(path) <= kMaxPathLength, "over-long file name accepted", path);
    if (isStdout(path)) {
      ++toStdout;
      check(kOutputs[a].notToStdout == nullptr, "standard output taken for an output it cannot take",
            kOutputs[a].option);
    }
    for (int b = a + 1; b < kOutputCount; ++b) {
      check(o.paths[b] == nullptr || isStdout(path) || std::strcmp(path, o.paths[b]) != 0,
            "two outputs share a file", path);
    }
  }
  check(toStdout <= 1, "more than one output on stdout", "");
  // Every option that shapes outputs shapes one that was asked for.
  for (int s = 0; s < kSettingCount; ++s) {
    if (!o.settingGiven[s]) continue;
    bool shapes = false;
    for (int a = 0; a < kOutputCount; ++a) {
      shapes = shapes || (o.paths[a] != nullptr && outputTakesSetting(a, s));
    }
    check(shapes, "a setting accepted without an output it shapes", kSettings[s].option);
  }

  // A clip that is accepted can be made: a known format, a size within
  // bounds that its codec takes, at least one frame, a sane rate; and none of
  // it without a clip.
  const char* video = outputPath(o, "--video");
  if (video != nullptr) {
    const ClipFormat* format = o.videoFormat;
    check(format != nullptr && format == clipFormatForPath(video),
          "clip format does not follow the extension", video);
    check(o.videoWidth >= 1 && o.videoHeight >= 1 && o.videoWidth <= kMaxVideoSide &&
              o.videoHeight <= kMaxVideoSide &&
              static_cast<uint64_t>(o.videoWidth) * o.videoHeight <= kMaxVideoPixels,
          "clip size out of range", "");
    check(!format->evenSize || (o.videoWidth % 2 == 0 && o.videoHeight % 2 == 0),
          "odd size accepted for a codec that needs an even one", "");
    const uint64_t pixels = static_cast<uint64_t>(o.videoWidth) * o.videoHeight;
    check(format->maxPixels == 0 || pixels <= format->maxPixels,
          "clip too large for its encoder's memory accepted", "");
    check(o.every >= 1 && videoFrameCount(o) >= 1, "clip without frames accepted", "");
    check(o.fps >= 1 && o.fps <= 240, "clip rate out of range", "");
  } else {
    check(o.videoFormat == nullptr && o.every == 1 && o.fps == 60,
          "clip settings accepted without a clip", "");
  }

  for (int e = 0; e < o.keySpanCount; ++e) {
    const KeySpan& k = o.keySpans[e];
    check(k.first <= k.last && k.last < o.frames, "span beyond the run", "");
    check(e == 0 || k.first > o.keySpans[e - 1].last, "spans not sorted and disjoint", "");
    check(k.letters != 0 && (k.letters >> 26) == 0, "span letters outside A-Z", "");
  }
  // Walking the frames in order, keysForFrame gives each span's letters at
  // both of its ends and nothing just before or after it.
  int cursor = 0;
  for (int e = 0; e < o.keySpanCount; ++e) {
    const KeySpan& k = o.keySpans[e];
    const bool gapBefore = k.first > 0 && (e == 0 || o.keySpans[e - 1].last + 1 < k.first);
    if (gapBefore) check(keysForFrame(o, k.first - 1, cursor) == 0, "letters before a span", "");
    check(keysForFrame(o, k.first, cursor) == k.letters, "keysForFrame lost letters", "");
    check(keysForFrame(o, k.last, cursor) == k.letters, "keysForFrame lost letters", "");
  }
  check(cursor <= o.keySpanCount, "keysForFrame ran past the end", "");
  checkStrokes(o);
}

// --link - and --link-file read nothing here: standard input gives a fixed
// link with a newline, and a file "holds" its own name, so that what the
// fuzzer puts there is read as a link, with or without newlines at its end.
bool fakeLinkInput(const char* name, char* buffer, size_t capacity, size_t& length, bool& more,
                   char*, size_t) {
  const char* text = name != nullptr ? name : "#seed=5&frames=3&keys=0:P,1:p2.2.2.Y\r\n";
  const size_t n = std::strlen(text);
  length = n < capacity ? n : capacity;
  more = n > capacity;
  std::memcpy(buffer, text, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::memcpy(text, data, size);
  text[size] = '\0';
  int argc = 0;
  args[argc++] = "tarnel-render";
  // Arguments end at NUL bytes; a trailing NUL does not add an empty one.
  for (size_t start = 0; start < size && argc < kMaxArgs;) {
    args[argc++] = text + start;
    start += std::strlen(text + start) + 1;
  }
  args[argc] = nullptr;

  char error[512];
  std::memset(error, 0x55, sizeof error);
  const bool ok = parseRenderOptions(argc, args, options, error, sizeof error, fakeLinkInput);
  if (ok) {
    checkAccepted(options);
  } else {
    checkOneLine(error, sizeof error);
  }

  // Same verdict again, with a buffer far too small for the message: the
  // message must be cut, never written past the end.
  char small[12];
  const bool okAgain = parseRenderOptions(argc, args, again, small, sizeof small, fakeLinkInput);
  check(ok == okAgain, "second parse disagrees", "");
  if (!okAgain) checkOneLine(small, sizeof small);
  return 0;
}
