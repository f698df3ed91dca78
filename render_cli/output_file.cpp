#include "render_cli/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/quoted.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

OutputFile table[kMaxOutputs];
int tableCount = 0;

void describe(char* error, size_t errorSize, const char* path, const char* cause) {
  char shown[quotedSize(kQuotedNameMax)];
  quoteText(shown, sizeof shown, path, kQuotedNameMax);
  std::snprintf(error, errorSize, "cannot write '%s': %s", shown, cause);
}

void describe(char* error, size_t errorSize, const OutputFile& o, const char* cause) {
  if (o.toStdout) {
    std::snprintf(error, errorSize, "cannot write to standard output: %s", cause);
  } else {
    describe(error, errorSize, o.path, cause);
  }
}

void sameFile(char* error, size_t errorSize, const char* first, const char* second) {
  char a[quotedSize(40)];
  char b[quotedSize(40)];
  quoteText(a, sizeof a, first, 40);
  quoteText(b, sizeof b, second, 40);
  std::snprintf(error, errorSize, kSameFileMessage, a, b);
}

#ifndef _WIN32

// The last component of `path` and, in `folder`, everything before it
// ("." when there is none). False when the name can only be a folder.
bool splitPath(const char* path, char (&folder)[kMaxPathLength + 1], const char*& base) {
  const size_t length = std::strlen(path);
  if (length == 0 || path[length - 1] == '/') return false;
  const char* slash = std::strrchr(path, '/');
  base = slash == nullptr ? path : slash + 1;
  if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
  if (slash == nullptr) {
    std::snprintf(folder, sizeof folder, ".");
  } else if (slash == path) {
    std::snprintf(folder, sizeof folder, "/");
  } else {
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - path), path);
  }
  return true;
}

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

bool stdoutClosedAtStart = false;

// Read by the signal handler: which slots hold a temporary file right now.
// Set and cleared with the signals blocked, so that a temporary is never
// created or renamed without the handler knowing.
volatile sig_atomic_t tempLive[kMaxOutputs];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
sigset_t handledSignals;

#define TARNEL_STOPPED(name, why) "tarnel-render: stopped by " name why "; no file was replaced\n"
const char kStoppedInt[] = TARNEL_STOPPED("SIGINT", " (interrupted)");
const char kStoppedTerm[] = TARNEL_STOPPED("SIGTERM", "");
const char kStoppedHup[] = TARNEL_STOPPED("SIGHUP", " (hang-up)");
const char kStoppedPipe[] = TARNEL_STOPPED("SIGPIPE", " (broken pipe: the reader went away)");
#undef TARNEL_STOPPED

// Only async-signal-safe calls: unlinkat, write, _exit.
void onSignal(int sig) {
  for (int i = 0; i < kMaxOutputs; ++i) {
    if (tempLive[i]) unlinkat(table[i].file.dirFd, table[i].file.temp, 0);
  }
  const char* text = kStoppedTerm;
  size_t length = sizeof kStoppedTerm - 1;
  if (sig == SIGINT) {
    text = kStoppedInt;
    length = sizeof kStoppedInt - 1;
  } else if (sig == SIGHUP) {
    text = kStoppedHup;
    length = sizeof kStoppedHup - 1;
  } else if (sig == SIGPIPE) {
    text = kStoppedPipe;
    length = sizeof kStoppedPipe - 1;
  }
  const ssize_t written = write(2, text, length);
  (void)written;
  _exit(128 + sig);
}

void blockSignals(sigset_t& old) { sigprocmask(SIG_BLOCK, &handledSignals, &old); }
void restoreSignals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

int failWith(char* error, size_t errorSize, const OutputFile& o, int err) {
  describe(error, errorSize, o, std::strerror(err));
  return 1;
}

void closeFolder(OutputFile& o) {
  if (o.file.dirFd >= 0) close(o.file.dirFd);
  o.file.dirFd = -1;
}

bool copyName(OutputFile& o, const char* base) {
  if (std::strlen(base) >= sizeof o.file.name) return false;
  std::snprintf(o.file.name, sizeof o.file.name, "%s", base);
  return true;
}

// Finds what `o.path` names without creating or opening it: the folder
// (o.file.dirFd) and final name the data must reach after following symbolic
// links, and whether a file is there and of what kind. Returns 0 or 1.
int resolve(OutputFile& o, char* error, size_t errorSize) {
  static char folder[kMaxPathLength + 1];
  static char link[kMaxPathLength + 1];
  if (o.toStdout) {
    if (stdoutClosedAtStart) {
      std::snprintf(error, errorSize, "cannot write to standard output: it is closed");
      return 1;
    }
    struct stat info;
    if (fstat(1, &info) != 0) return failWith(error, errorSize, o, errno);
    o.direct = true;
    o.exists = true;
    o.dev = info.st_dev;
    o.ino = info.st_ino;
    return 0;
  }
  const char* base = nullptr;
  if (!splitPath(o.path, folder, base)) {
    struct stat info;
    return failWith(error, errorSize, o, stat(o.path, &info) == 0 ? EISDIR : errno);
  }
  // What the system reaches by this name, links followed by the kernel: a
  // link in /proc to a pipe or a terminal has no path of its own to walk.
  struct stat reached;
  if (stat(o.path, &reached) == 0) {
    if (S_ISDIR(reached.st_mode)) return failWith(error, errorSize, o, EISDIR);
    if (!S_ISREG(reached.st_mode)) {
      o.direct = true;  // opened by its name, dirFd stays -1
      o.exists = true;
      o.mode = reached.st_mode;
      o.dev = reached.st_dev;
      o.ino = reached.st_ino;
      return 0;
    }
  } else if (errno != ENOENT) {
    return failWith(error, errorSize, o, errno);
  }
  // A regular file or none: find the folder it is (to be) replaced in.
  o.file.dirFd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (o.file.dirFd < 0) return failWith(error, errorSize, o, errno);
  if (!copyName(o, base)) return failWith(error, errorSize, o, ENAMETOOLONG);

  for (int hops = 0;; ++hops) {
    struct stat info;
    if (fstatat(o.file.dirFd, o.file.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err == ENOENT && hops > 0) {
        describe(error, errorSize, o.path, "it is a symbolic link to a missing file");
        return 1;
      }
      if (err != ENOENT) return failWith(error, errorSize, o, err);
      // A new file: it is known by its folder and name.
      struct stat here;
      if (fstat(o.file.dirFd, &here) != 0) return failWith(error, errorSize, o, errno);
      o.exists = false;
      o.dev = here.st_dev;
      o.ino = here.st_ino;
      return 0;
    }
    if (S_ISLNK(info.st_mode)) {
      if (hops >= 40) return failWith(error, errorSize, o, ELOOP);
      const ssize_t n = readlinkat(o.file.dirFd, o.file.name, link, sizeof link);
      if (n < 0) return failWith(error, errorSize, o, errno);
      if (static_cast<size_t>(n) >= sizeof link) return failWith(error, errorSize, o, ENAMETOOLONG);
      link[n] = '\0';
      if (!splitPath(link, folder, base)) {
        struct stat target;
        const int err =
            fstatat(o.file.dirFd, link, &target, 0) == 0 ? EISDIR : errno;
        if (err == ENOENT) {
          describe(error, errorSize, o.path, "it is a symbolic link to a missing file");
          return 1;
        }
        return failWith(error, errorSize, o, err);
      }
      // The link's text is read from the link's own folder.
      const int next = openat(o.file.dirFd, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) {
        const int err = errno;
        if (err == ENOENT) {
          describe(error, errorSize, o.path, "it is a symbolic link to a missing file");
          return 1;
        }
        return failWith(error, errorSize, o, err);
      }
      closeFolder(o);
      o.file.dirFd = next;
      if (!copyName(o, base)) return failWith(error, errorSize, o, ENAMETOOLONG);
      continue;
    }
    if (S_ISDIR(info.st_mode)) return failWith(error, errorSize, o, EISDIR);
    o.exists = true;
    o.direct = !S_ISREG(info.st_mode);
    o.mode = info.st_mode;
    o.dev = info.st_dev;
    o.ino = info.st_ino;
    return 0;
  }
}

bool sameTarget(const OutputFile& a, const OutputFile& b) {
  if (a.exists != b.exists || a.dev != b.dev || a.ino != b.ino) return false;
  return a.exists || std::strcmp(a.file.name, b.file.name) == 0;
}

// A socket cannot be opened, only connected to.
int connectSocket(const OutputFile& o) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const int n = o.file.dirFd >= 0
                    ? std::snprintf(address.sun_path, sizeof address.sun_path,
                                    "/proc/self/fd/%d/%s", o.file.dirFd, o.file.name)
                    : std::snprintf(address.sun_path, sizeof address.sun_path, "%s", o.path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int openDirect(OutputFile& o, char* error, size_t errorSize) {
  if (o.toStdout) {
    o.fd = 1;
    o.stream = stdout;
    return 0;
  }
  int fd = o.file.dirFd >= 0
               ? openat(o.file.dirFd, o.file.name, O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
               : open(o.path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO && S_ISSOCK(o.mode)) fd = connectSocket(o);
  if (fd < 0) return failWith(error, errorSize, o, errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISREG(info.st_mode) ||
      (!S_ISSOCK(o.mode) && (info.st_dev != o.dev || info.st_ino != o.ino))) {
    close(fd);
    describe(error, errorSize, o.path, "it changed while being opened");
    return 1;
  }
  o.fd = fd;
  o.stream = fdopen(fd, "wb");
  if (o.stream == nullptr) return failWith(error, errorSize, o, errno);
  return 0;
}

// The temporary beside the target; the handler knows of it from the moment
// it exists.
int createTemp(int slot, char* error, size_t errorSize) {
  OutputFile& o = table[slot];
  sigset_t old;
  blockSignals(old);
  // 0666 less the umask: the mode a plain create gives a new file. Open for
  // reading too: a clip's muxer may read back what it wrote (an .mp4 moves
  // its frames up behind the index it writes last).
  const int fd = replacementCreate(&o.file, 0666);
  const int err = errno;
  if (fd >= 0) tempLive[slot] = 1;
  restoreSignals(old);
  if (fd < 0) return failWith(error, errorSize, o, err);
  o.fd = fd;
  // A replaced file keeps its permission bits, from the start, so that the
  // data is never readable by more users than the target's is. The
  // set-user-ID, set-group-ID and sticky bits follow once the data is in
  // (completeStreams): a write by a user without CAP_FSETID clears them.
  if (o.exists && fchmod(fd, static_cast<mode_t>(o.mode & 0777)) != 0) {
    return failWith(error, errorSize, o, errno);
  }
  o.stream = fdopen(fd, "wb");
  if (o.stream == nullptr) return failWith(error, errorSize, o, errno);
  return 0;
}

void removeTemp(int slot) {
  sigset_t old;
  blockSignals(old);
  if (tempLive[slot]) replacementDiscard(&table[slot].file);
  tempLive[slot] = 0;
  restoreSignals(old);
}

#endif  // !_WIN32

}  // namespace

int outputAdd(const char* path) {
  if (tableCount >= kMaxOutputs || std::strlen(path) > kMaxPathLength) return -1;
  OutputFile& o = table[tableCount];
  std::memset(&o, 0, sizeof o);
  o.fd = -1;
#ifdef _WIN32
  o.file.target = o.path;
#else
  o.file.dirFd = -1;
#endif
  std::snprintf(o.path, sizeof o.path, "%s", path);
  o.toStdout = std::strcmp(path, "-") == 0;
  return tableCount++;
}

OutputFile& outputAt(int slot) { return table[slot]; }

void outputDescribe(int slot, const char* cause, char* error, size_t errorSize) {
  describe(error, errorSize, table[slot], cause);
}

bool outputWrite(int slot, const void* data, size_t size, char* error, size_t errorSize) {
  OutputFile& o = table[slot];
  errno = 0;
  if (std::fwrite(data, 1, size, o.stream) == size) return true;
  outputDescribe(slot, std::strerror(errno != 0 ? errno : EIO), error, errorSize);
  return false;
}

namespace {

// Writes out and closes every output's stream (standard output stays open),
// before any target is replaced: a single failure keeps every target as it
// was. Temporaries reach the disk first, so a crash cannot leave a target
// replaced by an empty file. On failure describes it and discards all.
bool completeStreams(char* error, size_t errorSize) {
  for (int i = 0; i < tableCount; ++i) {
    OutputFile& o = table[i];
    if (o.stream == nullptr) continue;
    errno = 0;
    bool ok = std::fflush(o.stream) == 0 && !std::ferror(o.stream);
    int err = errno;
#ifndef _WIN32
    if (ok && !o.direct && o.exists && (o.mode & 07000) != 0 &&
        fchmod(o.fd, static_cast<mode_t>(o.mode & 07777)) != 0) {
      ok = false;
      err = errno;
    }
#endif
    if (ok && !o.direct && !replacementSync(o.fd)) {
      ok = false;
      err = errno;
    }
    if (!o.toStdout && std::fclose(o.stream) != 0 && ok) {
      ok = false;
      err = errno;
    }
    o.stream = nullptr;
    o.fd = -1;
    if (!ok) {
      outputDescribe(i, std::strerror(err != 0 ? err : EIO), error, errorSize);
      outputsDiscard();
      return false;
    }
  }
  return true;
}

}  // namespace

#ifndef _WIN32

void outputsInit() {
  // A closed standard stream would hand its number to the next file we
  // open, and bytes meant for it would land in that file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int spare = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (spare < 0) spare = open("/", O_RDONLY | O_DIRECTORY);  // a chroot without /dev
    if (spare >= 0 && spare != fd) {
      dup2(spare, fd);
      close(spare);
    }
    if (fd == 1) stdoutClosedAtStart = true;
  }
  sigemptyset(&handledSignals);
  for (int sig : kSignals) sigaddset(&handledSignals, sig);
  for (int sig : kSignals) {
    struct sigaction old;
    // An ignored signal stays ignored (nohup, background jobs); an ignored
    // SIGPIPE turns a broken pipe into a write error with its own message.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    action.sa_mask = handledSignals;
    sigaction(sig, &action, nullptr);
  }
}

int outputsPrepare(char* error, size_t errorSize) {
  for (int i = 0; i < tableCount; ++i) {
    if (resolve(table[i], error, errorSize) != 0) {
      outputsDiscard();
      return 1;
    }
  }
  for (int a = 0; a < tableCount; ++a) {
    for (int b = a + 1; b < tableCount; ++b) {
      if (!sameTarget(table[a], table[b])) continue;
      sameFile(error, errorSize, table[a].path, table[b].path);
      outputsDiscard();
      return 2;
    }
  }
  for (int i = 0; i < tableCount; ++i) {
    const int rc = table[i].direct ? openDirect(table[i], error, errorSize)
                                   : createTemp(i, error, errorSize);
    if (rc != 0) {
      outputsDiscard();
      return rc;
    }
  }
  return 0;
}

#else  // _WIN32

namespace {

// Windows reserves these names in every folder, with any extension and in
// any case ("nul.png", "Con"): they are devices, written directly.
bool isDeviceName(const char* path) {
  if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0) return true;
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  }
  size_t n = 0;
  while (base[n] != '\0' && base[n] != '.') ++n;
  while (n > 0 && base[n - 1] == ' ') --n;  // Windows drops trailing spaces too
  char stem[8];
  if (n < 3 || n >= sizeof stem) return false;
  for (size_t k = 0; k < n; ++k) {
    const char c = base[k];
    stem[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  stem[n] = '\0';
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (std::strcmp(stem, device) == 0) return true;
  }
  return n == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

void removeTemp(int slot) { replacementDiscard(&table[slot].file); }

}  // namespace

void outputsInit() {}

int outputsPrepare(char* error, size_t errorSize) {
  // Windows compares names without case and reads "\\" as "/": two names
  // whose full forms match are one file.
  static char fullNames[kMaxOutputs][kMaxPathLength + 1];
  for (int i = 0; i < tableCount; ++i) {
    const DWORD n = table[i].toStdout ? 0
                                      : GetFullPathNameA(table[i].path, sizeof fullNames[i],
                                                         fullNames[i], nullptr);
    if (n == 0 || n >= sizeof fullNames[i]) fullNames[i][0] = '\0';
    for (int j = 0; j < i && fullNames[i][0] != '\0'; ++j) {
      if (_stricmp(fullNames[i], fullNames[j]) != 0 || isDeviceName(table[i].path)) continue;
      sameFile(error, errorSize, table[j].path, table[i].path);
      return 2;
    }
  }
  for (int i = 0; i < tableCount; ++i) {
    OutputFile& o = table[i];
    if (o.toStdout) {
      _setmode(_fileno(stdout), _O_BINARY);  // no newline translation of binary data
      o.direct = true;
      o.fd = 1;
      o.stream = stdout;
      continue;
    }
    const DWORD attributes = GetFileAttributesA(o.path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      describe(error, errorSize, o.path, std::strerror(EISDIR));
      outputsDiscard();
      return 1;
    }
    if (isDeviceName(o.path)) {
      o.direct = true;
      o.fd = _open(o.path, _O_WRONLY | _O_BINARY);
    } else {
      o.fd = replacementCreate(&o.file, 0);
    }
    if (o.fd < 0) {
      describe(error, errorSize, o.path, std::strerror(errno));
      outputsDiscard();
      return 1;
    }
    o.stream = _fdopen(o.fd, "wb");
    if (o.stream == nullptr) {
      describe(error, errorSize, o.path, std::strerror(errno));
      outputsDiscard();
      return 1;
    }
  }
  return 0;
}

#endif  // _WIN32

bool outputsCommit(char* error, size_t errorSize) {
  if (!completeStreams(error, errorSize)) return false;
  FileReplacement* files[kMaxOutputs];
  int slots[kMaxOutputs];
  int count = 0;
  for (int i = 0; i < tableCount; ++i) {
    if (table[i].file.temp[0] == '\0') continue;
    files[count] = &table[i].file;
    slots[count++] = i;
  }
#ifndef _WIN32
  // The stop signals wait from the first rename on, and once every target
  // is replaced they stay blocked (see output_file.h).
  sigset_t old;
  blockSignals(old);
#endif
  int failed = 0;
  const bool replaced = replaceFiles(files, count, &failed);
  const int err = errno;
#ifndef _WIN32
  for (int i = 0; i < tableCount; ++i) tempLive[i] = 0;  // renamed or removed
  if (!replaced) restoreSignals(old);
#endif
  if (!replaced) outputDescribe(slots[failed], std::strerror(err), error, errorSize);
  outputsDiscard();  // closes the folders; no temporary is left to remove
  return replaced;
}

void outputsDiscard() {
  for (int i = 0; i < tableCount; ++i) {
    OutputFile& o = table[i];
    if (o.stream != nullptr && !o.toStdout) std::fclose(o.stream);
    o.stream = nullptr;
    o.fd = -1;
    removeTemp(i);
#ifndef _WIN32
    closeFolder(o);
#endif
  }
}
