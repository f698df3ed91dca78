// Replays files through the command-line fuzz target without libFuzzer, so
// the committed corpus and every crash once found run in each ordinary build
// (and under its sanitizers). Arguments: files or folders of files.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

unsigned char input[1 << 16];
char path[4096];
int replayed = 0;

bool replayFile(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "fuzz_replay: cannot read '%s'\n", name);
    return false;
  }
  const size_t size = std::fread(input, 1, sizeof input, f);
  const bool whole = std::feof(f) != 0 && std::ferror(f) == 0;
  std::fclose(f);
  if (!whole) {
    std::fprintf(stderr, "fuzz_replay: '%s' is too large or unreadable\n", name);
    return false;
  }
  LLVMFuzzerTestOneInput(input, size);
  ++replayed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  for (int a = 1; a < argc; ++a) {
    struct stat info;
    if (stat(argv[a], &info) != 0) {
      std::fprintf(stderr, "fuzz_replay: no such file or folder '%s'\n", argv[a]);
      ok = false;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      ok = replayFile(argv[a]) && ok;
      continue;
    }
    DIR* dir = opendir(argv[a]);
    if (dir == nullptr) {
      std::fprintf(stderr, "fuzz_replay: cannot list '%s'\n", argv[a]);
      ok = false;
      continue;
    }
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::snprintf(path, sizeof path, "%s/%s", argv[a], entry->d_name);
      ok = replayFile(path) && ok;
    }
    closedir(dir);
  }
  std::printf("fuzz_replay: %d inputs replayed\n", replayed);
  return ok && replayed > 0 ? 0 : 1;
}
