#include "common/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// How the old file is kept while the others are replaced.
enum KeptHow { kNothingThere = 0, kLinked = 1, kMovedAside = 2 };

// Names are tried until one is free; an attacker who fills the folder with
// guesses gets a failure, not a file of theirs used.
constexpr int kAttempts = 100;

#ifndef _WIN32

// `.tarnel-` and six letters. The state starts from the clock and the
// process: two runs in one folder do not walk the same names.
void freshName(const FileReplacement*, char (&name)[32]) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long long state = 0;
  if (state == 0) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<unsigned long long>(now.tv_nsec) ^
            (static_cast<unsigned long long>(getpid()) << 32) ^ 1u;
  }
  char suffix[7];
  for (int k = 0; k < 6; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    suffix[k] = kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  suffix[6] = '\0';
  std::snprintf(name, sizeof name, ".tarnel-%s", suffix);
}

bool keepOld(FileReplacement* r) {
  r->keptHow = kNothingThere;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    freshName(r, r->kept);
    if (linkat(r->dirFd, r->name, r->dirFd, r->kept, 0) == 0) {
      r->keptHow = kLinked;
      return true;
    }
    if (errno != EEXIST) break;
  }
  if (errno == ENOENT) {
    r->kept[0] = '\0';
    r->keptHow = kNothingThere;
    return true;
  }
  // No hard link here: the old file itself steps aside. rename() would
  // replace a file of that name, so only a free one is taken.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    freshName(r, r->kept);
    struct stat info;
    if (fstatat(r->dirFd, r->kept, &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (renameat(r->dirFd, r->name, r->dirFd, r->kept) == 0) {
      r->keptHow = kMovedAside;
      return true;
    }
    const int err = errno;
    r->kept[0] = '\0';
    if (err == ENOENT) {
      r->keptHow = kNothingThere;
      return true;
    }
    errno = err;
    return false;
  }
  r->kept[0] = '\0';
  errno = EEXIST;
  return false;
}

bool moveIntoPlace(FileReplacement* r) {
  return renameat(r->dirFd, r->temp, r->dirFd, r->name) == 0;
}

// The old file back under its name, over the new one; or, where there was
// none, the new one gone.
bool putBack(FileReplacement* r) {
  if (r->keptHow == kNothingThere) return unlinkat(r->dirFd, r->name, 0) == 0 || errno == ENOENT;
  return renameat(r->dirFd, r->kept, r->dirFd, r->name) == 0;
}

int openExclusive(const FileReplacement* r, unsigned mode) {
  return openat(r->dirFd, r->temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                static_cast<mode_t>(mode));
}

bool syncToDisk(int fd) { return fsync(fd) == 0; }

void removeName(const FileReplacement* r, const char* name) { unlinkat(r->dirFd, name, 0); }

// The renames reach the disk. Best effort: some file systems cannot sync a
// folder, and the renames are done by now whatever this says.
void syncFolder(FileReplacement* r) {
  const int dir = openat(r->dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

#else  // _WIN32

// The target's folder as written in its path, then `.tarnel-`, the process
// and a count.
void freshName(const FileReplacement* r, char (&name)[kReplacementPathRoom]) {
  static unsigned count = 0;
  const char* base = r->target;
  for (const char* p = r->target; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  }
  std::snprintf(name, sizeof name, "%.*s.tarnel-%lu-%u", static_cast<int>(base - r->target),
                r->target, static_cast<unsigned long>(GetCurrentProcessId()), count++);
}

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool keepOld(FileReplacement* r) {
  r->keptHow = kNothingThere;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    freshName(r, r->kept);
    if (CreateHardLinkA(r->kept, r->target, nullptr)) {
      r->keptHow = kLinked;
      return true;
    }
    const DWORD error = GetLastError();
    if (missing(error)) {
      r->kept[0] = '\0';
      r->keptHow = kNothingThere;
      return true;
    }
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    freshName(r, r->kept);
    if (MoveFileExA(r->target, r->kept, MOVEFILE_WRITE_THROUGH)) {
      r->keptHow = kMovedAside;
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) continue;
    r->kept[0] = '\0';
    if (missing(error)) {
      r->keptHow = kNothingThere;
      return true;
    }
    break;
  }
  r->kept[0] = '\0';
  errno = EACCES;
  return false;
}

// rename() in the Windows C runtime refuses to replace an existing file;
// MOVEFILE_WRITE_THROUGH returns once the move is on the disk, which stands
// for the folder's sync.
bool moveIntoPlace(FileReplacement* r) {
  if (MoveFileExA(r->temp, r->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = EACCES;
  return false;
}

bool putBack(FileReplacement* r) {
  if (r->keptHow == kNothingThere) {
    return DeleteFileA(r->target) || missing(GetLastError());
  }
  return MoveFileExA(r->kept, r->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

int openExclusive(const FileReplacement* r, unsigned) {
  return _open(r->temp, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool syncToDisk(int fd) { return _commit(fd) == 0; }

void removeName(const FileReplacement*, const char* name) { DeleteFileA(name); }

void syncFolder(FileReplacement*) {}

#endif  // _WIN32

void removeKept(FileReplacement* r) { removeName(r, r->kept); }

// Ends the keeping of an old file whose target was never replaced: a link
// goes, a file moved aside comes back.
void unkeep(FileReplacement* r) {
  if (r->keptHow == kMovedAside) {
    putBack(r);
  } else if (r->keptHow == kLinked) {
    removeKept(r);
  }
  r->kept[0] = '\0';
  r->keptHow = kNothingThere;
}

}  // namespace

int replacementCreate(FileReplacement* r, unsigned mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    freshName(r, r->temp);
    const int fd = openExclusive(r, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  r->temp[0] = '\0';
  return -1;
}

bool replacementSync(int fd) { return syncToDisk(fd); }

void replacementDiscard(FileReplacement* r) {
  if (r->temp[0] != '\0') removeName(r, r->temp);
  r->temp[0] = '\0';
}

bool replaceFiles(FileReplacement* const* files, int count, int* failed) {
  // The last one needs no keeping: if its rename fails, it was never
  // replaced; if it succeeds, every rename has.
  int kept = 0;
  for (; kept < count - 1; ++kept) {
    if (!keepOld(files[kept])) break;
  }
  int renamed = 0;
  if (kept == count - 1 || count == 0) {
    for (; renamed < count; ++renamed) {
      if (!moveIntoPlace(files[renamed])) break;
      files[renamed]->temp[0] = '\0';
    }
  }
  const bool ok = renamed == count;
  const int err = errno;
  for (int i = 0; i < count; ++i) {
    FileReplacement* r = files[i];
    if (i < kept) {
      if (ok) {
        if (r->keptHow != kNothingThere) removeKept(r);
      } else if (i < renamed) {
        // If even this fails, the old file stays under its second name
        // rather than be lost.
        if (putBack(r) || r->keptHow == kNothingThere) r->kept[0] = '\0';
      } else {
        unkeep(r);
      }
    }
    r->keptHow = kNothingThere;
    replacementDiscard(r);
  }
  if (ok) {
    for (int i = 0; i < count; ++i) syncFolder(files[i]);
    return true;
  }
  *failed = kept < count - 1 ? kept : renamed;
  errno = err;
  return false;
}
