// Reads a screenshot (binary PPM) of the toy covering the screen and checks
// that it is the 256 x 256 picture enlarged without smoothing: every screen
// pixel equals the first pixel of its cell, where screen column x belongs to
// cell column floor(x * 256 / width), and likewise for rows. Prints the
// cell picture's statistics for the caller's own checks:
//   blocks=ok meanR=... meanG=... meanB=... distinct=N edges=N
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_check SCREENSHOT.ppm\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  long width = 0;
  long height = 0;
  long maxValue = 0;
  if (std::fgetc(f) != 'P' || std::fgetc(f) != '6' || !readNumber(f, &width) ||
      !readNumber(f, &height) || !readNumber(f, &maxValue) || maxValue != 255 ||
      width < kCells || height < kCells) {
    std::fprintf(stderr, "%s: not an 8-bit binary PPM of at least 256 x 256\n", argv[1]);
    return 2;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  const size_t got = std::fread(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  if (got != rgb.size()) {
    std::fprintf(stderr, "%s: short pixel data\n", argv[1]);
    return 2;
  }
  auto pixel = [&](long x, long y) {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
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
