// Reads a screenshot (binary PPM) and tells whether it shows a 256 x 256
// picture enlarged without smoothing, however the enlargement rounds: the
// columns fall into at most 256 runs of identical columns, none narrower
// than width / 256 pixels (rounded down), at least 32 of them (a picture,
// not a flat screen), and likewise the rows. Windows' StretchBlt, as Wine does it,
// places the block edges differently from our own scaler, so the exact
// check of picture_check does not apply there. Prints
//   blocks=ok|wrong columns=N rows=N
// Exit code 0 when the blocks are right, 1 when not, 2 when unreadable.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool readNumber(FILE* f, long* out) {
  int c = std::fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(f);
  if (c < '0' || c > '9') return false;
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > 100000) return false;
    c = std::fgetc(f);
  }
  *out = v;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: block_check SCREENSHOT.ppm\n");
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
      !readNumber(f, &height) || !readNumber(f, &maxValue) || maxValue != 255 || width < 256 ||
      height < 256) {
    std::fprintf(stderr, "%s: not an 8-bit binary PPM of at least 256 x 256\n", argv[1]);
    std::fclose(f);
    return 2;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  const size_t got = std::fread(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  if (got != rgb.size()) {
    std::fprintf(stderr, "%s: truncated\n", argv[1]);
    return 2;
  }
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
  const bool ok = columns >= 32 && columns <= 256 && rows >= 32 && rows <= 256 &&
                  narrowColumn >= width / 256 && narrowRow >= height / 256;
  std::printf("blocks=%s columns=%ld rows=%ld\n", ok ? "ok" : "wrong", columns, rows);
  return ok ? 0 : 1;
}
