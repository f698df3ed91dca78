// A folder of one test's own, for the files it writes: made fresh with
// mkdtemp under $TMPDIR (else /tmp), so that two runs of the suite on one
// machine, or of the same test, never share or delete each other's files.
#pragma once

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace scratch {

// The new folder's path, without a trailing slash; "" if none could be made.
inline std::string makeDir(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" +
                        tag + ".XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::perror(("mkdtemp " + pattern).c_str());
    return "";
  }
  return pattern;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return std::remove(path);
}

// Removes the folder and everything in it (links are removed, not followed);
// true if it is gone.
inline bool removeDir(const std::string& dir) {
  if (dir.empty()) return true;
  return nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace scratch
