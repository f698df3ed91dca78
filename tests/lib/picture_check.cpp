// Reads a screenshot (binary PPM) of the toy covering the screen and checks
// that it is the 256 x 256 picture enlarged without smoothing: every screen
// pixel equals the first pixel of its cell, where screen column x belongs to
// cell column floor(x * 256 / width), and likewise for rows. Prints the
// cell picture's statistics for the caller's own checks:
//   blocks=ok meanR=... meanG=... meanB=... distinct=N edges=N
//
// With --any-rounding the block edges may fall anywhere: Windows' StretchBlt,
// as Wine does it, places them differently from our own scaler, so the exact
// test above does not apply there. Then the columns must fall into at most
// 256 runs of identical columns, none narrower than width / 256 pixels
// (rounded down), at least 32 of them (a picture, not a flat screen), and
// likewise the rows. Prints
//   blocks=ok|wrong columns=N rows=N
//
// Exit code 0 when the blocks are right, 1 when not, 2 when unreadable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int kCells = 256;

// Next header number, skipping white space and comments.
bool readNumber(FILE* f, long* out) {
  int c = std::fgetc(f);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(f);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  long value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 100000) return false;
    c = std::fgetc(f);
  }
  *out = value;
  return true;  // the single white-space byte after the number is consumed
}

struct Screenshot {
  long width;
  long height;
  std::vector<unsigned char> rgb;
};

// Returns false, having said why, when the file is not a whole 8-bit binary
// PPM of at least one screen pixel per cell.
bool readScreenshot(const char* path, Screenshot* shot) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::perror(path);
    return false;
  }
  long maxValue = 0;
  if (std::fgetc(f) != 'P' || std::fgetc(f) != '6' || !readNumber(f, &shot->width) ||
      !readNumber(f, &shot->height) || !readNumber(f, &maxValue) || maxValue != 255 ||
      shot->width < kCells || shot->height < kCells) {
    std::fprintf(stderr, "%s: not an 8-bit binary PPM of at least 256 x 256\n", path);
    std::fclose(f);
    return false;
  }
  shot->rgb.resize(static_cast<size_t>(shot->width) * shot->height * 3);
  const size_t got = std::fread(shot->rgb.data(), 1, shot->rgb.size(), f);
  std::fclose(f);
  if (got != shot->rgb.size()) {
    std::fprintf(stderr, "%s: short pixel data\n", path);
    return false;
  }
  return true;
}

// Runs of identical lines along one axis: `same(i)` says whether line i
// equals line i + 1. Returns the run count; sets the narrowest run.
template <typename Same>
long runs(long count, Same same, long* narrowest) {
  long n = 0;
  long length = 1;
  *narrowest = count;
  for (long i = 0; i + 1 < count; ++i) {
    if (same(i)) {
      ++length;
      continue;
    }
    ++n;
    if (length < *narrowest) *narrowest = length;
    length = 1;
  }
  ++n;
  if (length < *narrowest) *narrowest = length;
  return n;
}

int checkAnyRounding(const Screenshot& shot) {
  const long width = shot.width;
  const long height = shot.height;
  const std::vector<unsigned char>& rgb = shot.rgb;
  const size_t stride = static_cast<size_t>(width) * 3;
  auto sameColumns = [&](long x) {
    for (long y = 0; y < height; ++y) {
      const unsigned char* p = &rgb[y * stride + x * 3];
      if (std::memcmp(p, p + 3, 3) != 0) return false;
    }
    return true;
  };
  auto sameRows = [&](long y) {
    return std::memcmp(&rgb[y * stride], &rgb[(y + 1) * stride], stride) == 0;
  };
  long narrowColumn = 0;
  long narrowRow = 0;
  const long columns = runs(width, sameColumns, &narrowColumn);
  const long rows = runs(height, sameRows, &narrowRow);
  const bool ok = columns >= 32 && columns <= kCells && rows >= 32 && rows <= kCells &&
                  narrowColumn >= width / kCells && narrowRow >= height / kCells;
  std::printf("blocks=%s columns=%ld rows=%ld\n", ok ? "ok" : "wrong", columns, rows);
  return ok ? 0 : 1;
}

int checkExact(const Screenshot& shot) {
  const long width = shot.width;
  const long height = shot.height;
  auto pixel = [&](long x, long y) {
    const unsigned char* p = &shot.rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
  };

  // First screen column and row of each cell: the smallest x with
  // floor(x * 256 / width) == cell.
  long firstX[kCells];
  long firstY[kCells];
  for (int c = 0; c < kCells; ++c) {
    firstX[c] = (static_cast<long>(c) * width + kCells - 1) / kCells;
    firstY[c] = (static_cast<long>(c) * height + kCells - 1) / kCells;
  }

  long wrong = 0;
  for (long y = 0; y < height; ++y) {
    const long cy = y * kCells / height;
    for (long x = 0; x < width; ++x) {
      const long cx = x * kCells / width;
      if (pixel(x, y) != pixel(firstX[cx], firstY[cy])) {
        if (wrong < 5) {
          std::fprintf(stderr, "pixel (%ld, %ld) differs from its cell (%ld, %ld)\n", x, y, cx,
                       cy);
        }
        ++wrong;
      }
    }
  }

  double sum[3] = {0, 0, 0};
  std::set<unsigned> colours;
  long edges = 0;
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells; ++cx) {
      const unsigned v = pixel(firstX[cx], firstY[cy]);
      sum[0] += v >> 16;
      sum[1] += (v >> 8) & 0xFF;
      sum[2] += v & 0xFF;
      colours.insert(v);
      if (cx > 0 && v != pixel(firstX[cx - 1], firstY[cy])) ++edges;
    }
  }
  const double n = kCells * kCells;
  std::printf("blocks=%s meanR=%.1f meanG=%.1f meanB=%.1f distinct=%zu edges=%ld\n",
              wrong == 0 ? "ok" : "wrong", sum[0] / n, sum[1] / n, sum[2] / n, colours.size(),
              edges);
  if (wrong != 0) std::fprintf(stderr, "%ld pixels outside their blocks\n", wrong);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool anyRounding = argc == 3 && std::strcmp(argv[1], "--any-rounding") == 0;
  if (argc != 2 && !anyRounding) {
    std::fprintf(stderr, "usage: picture_check [--any-rounding] SCREENSHOT.ppm\n");
    return 2;
  }
  Screenshot shot;
  if (!readScreenshot(argv[argc - 1], &shot)) return 2;
  return anyRounding ? checkAnyRounding(shot) : checkExact(shot);
}
