// Preloaded into tarnel-render by render_commit_test.sh: makes one call of
// the last step of a run fail as a disk would (EIO), and logs the order in
// which temporaries are synced and renamed. The failures these stand for
// (a write-back error reported only at fflush, fsync or fclose, a rename
// refused half way through the outputs) cannot be produced on demand by a
// real file system.
//
//   TARNEL_FAIL=fflush:N | fsync:N | fclose:N | renameat:N
//                            the Nth call (from 1) on a temporary fails;
//                            renames count those from a `.tarnel-` name
//   TARNEL_NO_LINKS=1        every linkat fails with EPERM, as on a file
//                            system without hard links
//   TARNEL_TRACE=FILE        appends "fsync NAME" (NAME: a file's or a
//                            folder's own name) and "rename NAME" lines
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int callsSoFar[4];

// The file name behind `fd`, without its folder; "" when unknown.
void nameOf(int fd, char* name, size_t size) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = fd < 0 ? -1 : readlink(link, path, sizeof path - 1);
  path[n < 0 ? 0 : n] = '\0';
  const char* base = strrchr(path, '/');
  base = base == nullptr ? path : base + 1;
  const size_t len = strnlen(base, size - 1);
  memcpy(name, base, len);
  name[len] = '\0';
}

// Only the run's own temporaries count: the libraries that tarnel-render
// loads open and close files of their own before main.
bool isTemporary(const char* name) { return strncmp(name, ".tarnel-", 8) == 0; }

bool isTemporary(FILE* stream) {
  char name[256];
  nameOf(stream == nullptr ? -1 : fileno(stream), name, sizeof name);
  return isTemporary(name);
}

// True when this is the call of `kind` that TARNEL_FAIL names.
bool shouldFail(int kind, const char* name) {
  const int n = ++callsSoFar[kind];
  const char* wanted = getenv("TARNEL_FAIL");
  if (wanted == nullptr) return false;
  const size_t len = strlen(name);
  return strncmp(wanted, name, len) == 0 && wanted[len] == ':' && atoi(wanted + len + 1) == n;
}

void trace(const char* what, const char* name) {
  const char* path = getenv("TARNEL_TRACE");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  dprintf(fd, "%s %s\n", what, name);
  close(fd);
}

template <typename F>
F next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int fflush(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fflush");
  const bool temporary = isTemporary(stream);
  const int rc = real(stream);
  if (temporary && shouldFail(0, "fflush")) {
    errno = EIO;
    return EOF;
  }
  return rc;
}

extern "C" int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  char name[256];
  nameOf(fd, name, sizeof name);
  trace("fsync", name);
  if (isTemporary(name) && shouldFail(1, "fsync")) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int fclose(FILE* stream) {
  static auto real = next<int (*)(FILE*)>("fclose");
  const bool fails = isTemporary(stream) && shouldFail(2, "fclose");
  const int rc = real(stream);
  if (fails) {
    errno = EIO;
    return EOF;
  }
  return rc;
}

extern "C" int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  trace("rename", oldpath);
  if (isTemporary(oldpath) && shouldFail(3, "renameat")) {
    errno = EIO;
    return -1;
  }
  return real(olddirfd, oldpath, newdirfd, newpath);
}

extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                      int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (getenv("TARNEL_NO_LINKS") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}
