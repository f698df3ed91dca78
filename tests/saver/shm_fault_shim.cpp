// Preloaded into tarnel-saver and x_pixels by shm_fallback.sh: makes every
// call of one step of getting a shared-memory image fail, as it fails on a
// real machine whose segments are used up (shmget: ENOSPC), whose address
// space is (shmat: ENOMEM), whose Xlib cannot make the image
// (XShmCreateImage: NULL) or whose X server cannot attach our segment (a
// server on another machine: XShmAttach of an id it does not know, which the
// server refuses with an error). None of these can be had on demand from a
// real system.
//
//   TARNEL_SHM_FAIL=shmget | shmat | XShmCreateImage | XShmAttach
//   TARNEL_SHM_TRACE=FILE    appends one "NAME failed" line per failed call
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

bool failing(const char* name) {
  const char* wanted = getenv("TARNEL_SHM_FAIL");
  if (wanted == nullptr || strcmp(wanted, name) != 0) return false;
  const char* path = getenv("TARNEL_SHM_TRACE");
  if (path != nullptr) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dprintf(fd, "%s failed\n", name);
      close(fd);
    }
  }
  return true;
}

template <typename F>
F next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int shmget(key_t key, size_t size, int flags) {
  static auto real = next<int (*)(key_t, size_t, int)>("shmget");
  if (failing("shmget")) {
    errno = ENOSPC;
    return -1;
  }
  return real(key, size, flags);
}

extern "C" void* shmat(int id, const void* address, int flags) {
  static auto real = next<void* (*)(int, const void*, int)>("shmat");
  if (failing("shmat")) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  return real(id, address, flags);
}

extern "C" XImage* XShmCreateImage(Display* display, Visual* visual, unsigned int depth,
                                   int format, char* data, XShmSegmentInfo* info,
                                   unsigned int width, unsigned int height) {
  static auto real = next<XImage* (*)(Display*, Visual*, unsigned int, int, char*,
                                      XShmSegmentInfo*, unsigned int, unsigned int)>(
      "XShmCreateImage");
  if (failing("XShmCreateImage")) return nullptr;
  return real(display, visual, depth, format, data, info, width, height);
}

// The server is asked to attach a segment id that names no segment, so it
// answers with an error, as a server that cannot reach our memory does.
extern "C" Bool XShmAttach(Display* display, XShmSegmentInfo* info) {
  static auto real = next<Bool (*)(Display*, XShmSegmentInfo*)>("XShmAttach");
  if (!failing("XShmAttach")) return real(display, info);
  XShmSegmentInfo unknown = *info;
  unknown.shmid = 0x7FFFFFFF;
  const Bool sent = real(display, &unknown);
  info->shmseg = unknown.shmseg;
  return sent;
}
