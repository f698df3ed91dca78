// Only what changed goes: the picture last sent whole or in changed runs is
// kept, and of each row of a frame just the runs of cells that differ from
// it are sent, since the server's time is the pixels it writes. Whenever the
// window may hold something else (the first frame, an exposure, a new size
// or new pixmaps, the blank or image path, an X error) the whole picture
// goes again.
#include <cstring>

#include "platform/x11/backend.h"

namespace {

// The picture last shown, valid while `shownValid` holds, for pictures of up
// to kShownCells pixels (the surface's size); larger ones always go whole.
constexpr int kShownCells = 256 * 256;
uint32_t shown[kShownCells];
bool shownValid = false;
X11Place shownPlace = {};
// After an exposure the window's owner may still paint it (a toolkit's
// background, a moment later): the next frames go whole too.
constexpr int kWholeFramesAfterExposure = 15;
int wholeFramesOwed = 0;
// Gaps between changed runs narrower than this many window pixels are
// filled along with them: the server copies each row of each rectangle with
// a call of its own, which costs it about as much as some tens of pixels.
constexpr int kMergeGap = 64;

// The frame in progress.
X11Place place = {};
bool whole = false;
bool remembered = false;  // its picture is small enough to keep

// Window columns [*xa, *xb) of source cells [c0, c1), clipped to [x0, x1);
// false when none of them shows. Cell c covers the stretched row's columns
// [ceil(c * destWidth / srcWidth), ceil((c + 1) * destWidth / srcWidth)).
bool cellColumns(int c0, int c1, int* xa, int* xb) {
  const int64_t srcWidth = place.srcWidth;
  const int64_t destWidth = place.destWidth;
  int64_t a = place.destX + (c0 * destWidth + srcWidth - 1) / srcWidth;
  int64_t b = place.destX + (c1 * destWidth + srcWidth - 1) / srcWidth;
  if (a < place.x0) a = place.x0;
  if (b > place.x1) b = place.x1;
  if (a >= b) return false;
  *xa = static_cast<int>(a);
  *xb = static_cast<int>(b);
  return true;
}

// The spans of the visible columns where `row` differs from `before`, close
// ones merged; their count.
int changedSpans(const uint32_t* row, const uint32_t* before, XRectangle* spans) {
  const int srcWidth = place.srcWidth;
  int n = 0;
  int c = 0;
  while (c < srcWidth) {
    while (c < srcWidth && row[c] == before[c]) ++c;
    if (c == srcWidth) break;
    const int c0 = c;
    while (c < srcWidth && row[c] != before[c]) ++c;
    int xa = 0;
    int xb = 0;
    if (!cellColumns(c0, c, &xa, &xb)) continue;
    if (n > 0 && xa - (spans[n - 1].x + spans[n - 1].width) < kMergeGap) {
      spans[n - 1].width = static_cast<unsigned short>(xb - spans[n - 1].x);
    } else {
      spans[n].x = static_cast<short>(xa);
      spans[n].width = static_cast<unsigned short>(xb - xa);
      ++n;
    }
  }
  return n;
}

}  // namespace

void x11ForgetShown() { shownValid = false; }

void x11ForgetShownExposed() {
  shownValid = false;
  wholeFramesOwed = kWholeFramesAfterExposure;
}

void x11ResetShown() {
  shownValid = false;
  wholeFramesOwed = 0;
}

bool x11BeginFrame(const X11Place& frame) {
  place = frame;
  remembered = static_cast<int64_t>(place.srcWidth) * place.srcHeight <= kShownCells;
  whole = !remembered || !shownValid || wholeFramesOwed > 0 ||
          std::memcmp(&place, &shownPlace, sizeof place) != 0;
  if (wholeFramesOwed > 0) --wholeFramesOwed;
  return whole;
}

int x11RowSpans(int s, const uint32_t* srcRow, XRectangle* spans) {
  // Only a remembered picture has its rows in `shown` (and a frame that is
  // not whole is one).
  uint32_t* before = remembered ? shown + static_cast<int64_t>(s) * place.srcWidth : nullptr;
  int n = 1;
  if (whole) {
    spans[0].x = static_cast<short>(place.x0);
    spans[0].width = static_cast<unsigned short>(place.x1 - place.x0);
  } else {
    n = changedSpans(srcRow, before, spans);
    if (n == 0) return 0;
  }
  if (before != nullptr) {
    std::memcpy(before, srcRow, sizeof(uint32_t) * static_cast<size_t>(place.srcWidth));
  }
  return n;
}

void x11EndFrame() {
  shownValid = remembered;
  shownPlace = place;
}
