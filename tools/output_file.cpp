/*
 * Sends output either to standard output, for the name "-", or to a temporary file beside the
 * named one, so that the named file is replaced only once all writing has worked. outputOpen fills
 * an OutputFile and makes the temporary. The caller writes to out.stream and then calls
 * outputCommit, which flushes, syncs (except on Windows), closes and renames the temporary over
 * the target, or outputDiscard, which closes and deletes it. Failures leave a one-line "cannot
 * write 'NAME': reason" message in the caller's buffer.
 */
#include "tools/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// At most `max` characters of a file name for a message, control bytes shown
// as \xNN, so that a name holding a newline still gives a one-line message.
constexpr size_t kShownMax = 300;
// Holds the worst case: every shown character as a four-byte \xNN escape, then "..." and its
// terminating null. For example, 300 control bytes take 1200 bytes.
constexpr size_t kShownSize = kShownMax * 4 + sizeof "...";
void showName(char (&shown)[kShownSize], const char* path, size_t max) {
  size_t o = 0;
  size_t n = 0;
  // The loop stops at the end of the name, at max or at kShownMax characters. If path[n] is not
  // the terminator afterwards, the name was cut and "..." is appended; with max 40, a 50-character
  // name shows 40 characters and then "...".
  for (; path[n] != '\0' && n < max && n < kShownMax; ++n) {
    const unsigned char c = static_cast<unsigned char>(path[n]);
    if (c < 0x20 || c == 0x7F) {
      o += static_cast<size_t>(
          std::snprintf(shown + o, sizeof shown - o, "\\x%02x", static_cast<unsigned>(c)));
    } else {
      shown[o++] = static_cast<char>(c);
    }
  }
  std::snprintf(shown + o, sizeof shown - o, "%s", path[n] != '\0' ? "..." : "");
}

void describe(char* error, size_t errorSize, const char* what, const char* path, int err) {
  char shown[kShownSize];
  showName(shown, path, kShownMax);
  std::snprintf(error, errorSize, "cannot %s '%s': %s", what, shown, std::strerror(err));
}

// On success, out.stream and out.tempPath are set. On failure, no temporary is left behind, and
// the message names the target rather than the temporary.
bool createTemp(OutputFile& out, char* error, size_t errorSize) {
#ifdef _WIN32
  // No mkstemp in the Windows C runtime: try a few unique names, created
  // exclusively so that an existing file is never reused.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // _O_EXCL fails with EEXIST when the name is already taken, so the next attempt number is
    // tried. Any other error ends the loop.
    std::snprintf(out.tempPath, sizeof out.tempPath, "%s.tmp%lu-%u", out.path,
                  static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    const int fd = _open(out.tempPath, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      out.stream = _fdopen(fd, "wb");
      if (out.stream != nullptr) return true;
      const int err = errno;
      _close(fd);
      std::remove(out.tempPath);
      describe(error, errorSize, "write", out.path, err);
      return false;
    }
    if (errno != EEXIST) break;
  }
  describe(error, errorSize, "write", out.path, errno);
  return false;
#else
  std::snprintf(out.tempPath, sizeof out.tempPath, "%s.XXXXXX", out.path);
  const int fd = mkstemp(out.tempPath);
  if (fd < 0) {
    describe(error, errorSize, "write", out.path, errno);
    return false;
  }
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
  out.stream = fdopen(fd, "wb");
  if (out.stream == nullptr) {
    const int err = errno;
    close(fd);
    unlink(out.tempPath);
    describe(error, errorSize, "write", out.path, err);
    return false;
  }
  return true;
#endif
}

}  // namespace

bool outputOpen(OutputFile& out, const char* path, char* error, size_t errorSize) {
  // Zeroing leaves stream null after a failed open, so a later commit or discard does nothing.
  std::memset(&out, 0, sizeof out);
  if (std::strcmp(path, "-") == 0) {
    out.toStdout = true;
    out.stream = stdout;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // no newline translation of binary data
#endif
    std::snprintf(out.path, sizeof out.path, "%s", "standard output");
    return true;
  }
  // Names that do not fit in out.path are refused rather than cut short.
  if (std::strlen(path) >= sizeof out.path) {
    char shown[kShownSize];
    showName(shown, path, 40);
    std::snprintf(error, errorSize, "cannot write '%s': file name too long", shown);
    return false;
  }
  std::snprintf(out.path, sizeof out.path, "%s", path);
  return createTemp(out, error, errorSize);
}

bool outputCommit(OutputFile& out, char* error, size_t errorSize) {
  if (out.stream == nullptr) return true;
  if (out.toStdout) {
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    out.stream = nullptr;
    if (!ok) describe(error, errorSize, "write", out.path, errno);
    return ok;
  }
  bool ok = std::fflush(out.stream) == 0 && !std::ferror(out.stream);
  // errno is kept here because the calls that follow may change it.
  int err = errno;
#ifndef _WIN32
  if (ok && fsync(fileno(out.stream)) != 0) {
    ok = false;
    err = errno;
  }
#endif
  // The stream is always closed, even after an earlier failure. Its error is reported only when
  // nothing failed before.
  if (std::fclose(out.stream) != 0 && ok) {
    ok = false;
    err = errno;
  }
  out.stream = nullptr;
  if (ok) {
#ifdef _WIN32
    // rename() in the Windows C runtime refuses to replace an existing file.
    if (!MoveFileExA(out.tempPath, out.path, MOVEFILE_REPLACE_EXISTING)) {
      ok = false;
      // MoveFileExA sets no errno, so EACCES stands in as the reason.
      err = EACCES;
    }
#else
    if (std::rename(out.tempPath, out.path) != 0) {
      ok = false;
      err = errno;
    }
#endif
  }
  // On any failure the temporary is removed, and the target file stays as it was.
  if (!ok) {
    std::remove(out.tempPath);
    describe(error, errorSize, "write", out.path, err);
  }
  return ok;
}

void outputDiscard(OutputFile& out) {
  if (out.stream == nullptr) return;
  // Standard output is never closed; only the temporary file is closed and deleted.
  if (!out.toStdout) {
    std::fclose(out.stream);
    std::remove(out.tempPath);
  }
  out.stream = nullptr;
}
