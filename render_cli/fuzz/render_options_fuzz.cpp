// Fuzz target for tarnel-render's command line: the input is split at NUL
// bytes into arguments, which go through parseRenderOptions (and with --keys
// through the key-schedule parser, with --link through the link parser).
// Besides crashes and undefined behaviour, which the sanitizers catch, it
// checks what a user is promised: a rejected command line gives one
// printable line, and an accepted one gives a consistent record (sorted,
// disjoint, in-range schedule; valid file names; scale within 1..16).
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

void checkAccepted(const RenderOptions& o) {
  if (o.help || o.version) return;
  check(o.scale >= 1 && o.scale <= 16, "scale out of range", "");
  check(o.keySpanCount >= 0 && o.keySpanCount <= kMaxKeySpans, "span count out of range", "");
  const char* const paths[3] = {o.surfacePath, o.fieldsPath, o.pngPath};
  int toStdout = 0;
  for (int a = 0; a < 3; ++a) {
    if (paths[a] == nullptr) continue;
    check(paths[a][0] != '\0', "empty file name accepted", "");
    check(std::strlen(paths[a]) <= kMaxPathLength, "over-long file name accepted", paths[a]);
    if (isStdout(paths[a])) ++toStdout;
    for (int b = a + 1; b < 3; ++b) {
      check(paths[b] == nullptr || isStdout(paths[a]) || std::strcmp(paths[a], paths[b]) != 0,
            "two outputs share a file", paths[a]);
    }
  }
  check(toStdout <= 1, "more than one output on stdout", "");

  // A clip that is accepted can be made: a known format, a size within
  // bounds that its codec takes, at least one frame, a sane rate; and none of
  // it without a clip.
  if (o.videoPath != nullptr) {
    check(o.videoFormat != kVideoNone && o.videoFormat == videoFormatForPath(o.videoPath),
          "clip format does not follow the extension", o.videoPath);
    check(o.videoPath[0] != '\0' && !isStdout(o.videoPath), "clip without a file", o.videoPath);
    for (const char* other : paths) {
      check(other == nullptr || std::strcmp(other, o.videoPath) != 0, "clip shares a file",
            o.videoPath);
    }
    check(o.videoWidth >= 1 && o.videoHeight >= 1 && o.videoWidth <= kMaxVideoSide &&
              o.videoHeight <= kMaxVideoSide &&
              static_cast<uint64_t>(o.videoWidth) * o.videoHeight <= kMaxVideoPixels,
          "clip size out of range", "");
    check(o.videoFormat != kVideoMp4 || (o.videoWidth % 2 == 0 && o.videoHeight % 2 == 0),
          "odd H.264 size accepted", "");
    const uint64_t pixels = static_cast<uint64_t>(o.videoWidth) * o.videoHeight;
    check((o.videoFormat != kVideoMkv || pixels <= kMaxMkvPixels) &&
              (o.videoFormat != kVideoWebm || pixels <= kMaxWebmPixels),
          "clip too large for its encoder's memory accepted", "");
    check(o.every >= 1 && videoFrameCount(o) >= 1, "clip without frames accepted", "");
    check(o.fps >= 1 && o.fps <= 240, "clip rate out of range", "");
  } else {
    check(o.videoFormat == kVideoNone && o.every == 1 && o.fps == 60,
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
  const bool ok = parseRenderOptions(argc, args, options, error, sizeof error);
  if (ok) {
    checkAccepted(options);
  } else {
    checkOneLine(error, sizeof error);
  }

  // Same verdict again, with a buffer far too small for the message: the
  // message must be cut, never written past the end.
  char small[12];
  const bool okAgain = parseRenderOptions(argc, args, again, small, sizeof small);
  check(ok == okAgain, "second parse disagrees", "");
  if (!okAgain) checkOneLine(small, sizeof small);
  return 0;
}
