#include "saver/listing.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/quoted.h"
#include "common/replace_file.h"

const char kListedName[] = "Tarnel";

namespace {

// Where Debian's daemon looks for hacks by their bare names.
constexpr char kHackFolder[] = "/usr/libexec/xscreensaver/";
constexpr char kHackName[] = "tarnel-saver";

// Settings files are a few kilobytes; anything this large is not one.
constexpr size_t kMaxSettingsBytes = 1u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t lineEnd(const char* text, size_t length, size_t i) {
  while (i < length && text[i] != '\n') ++i;
  return i;
}

// A physical line ending in an odd number of backslashes goes on in the next.
bool continues(const char* text, size_t begin, size_t end) {
  size_t backslashes = 0;
  while (end > begin && text[end - 1] == '\\') {
    ++backslashes;
    --end;
  }
  return backslashes % 2 == 1;
}

// Skips blanks and line continuations (a backslash and a newline).
size_t skipSpace(const char* text, size_t i, size_t end) {
  while (i < end) {
    if (isBlank(text[i]) || text[i] == '\n' || text[i] == '\r') {
      ++i;
    } else if (text[i] == '\\' && i + 1 < end && text[i + 1] == '\n') {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

struct Span {
  size_t begin;
  size_t end;
};

struct Splice {
  size_t at;       // where the text changes
  size_t removed;  // bytes of the old text replaced
  char text[4200];
  size_t length;
};

void spliceText(Splice* s, size_t at, size_t removed, const char* text) {
  s->at = at;
  s->removed = removed;
  const int n = std::snprintf(s->text, sizeof s->text, "%s", text);
  s->length = n < 0 ? 0 : static_cast<size_t>(n);
}

// The entries of the programs: value, as the daemon reads them:
// [-] [visual:] ["name"] command, separated by "\n" (backslash, n).
struct ProgramsScan {
  int entries;
  bool ours;            // an entry runs this program
  bool oursNamed;       // one of them has a name
  bool oursUnnamed;     // one of them has none
  size_t ourCommand;    // where the first unnamed one's command starts
  bool unclosedQuote;
};

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

void scanEntry(const char* text, size_t begin, size_t end, ProgramsScan* scan) {
  size_t i = skipSpace(text, begin, end);
  if (i >= end) return;
  ++scan->entries;
  if (text[i] == '-') i = skipSpace(text, i + 1, end);
  size_t word = i;
  while (word < end && isWordChar(text[word])) ++word;
  if (word > i && word < end && text[word] == ':') i = skipSpace(text, word + 1, end);
  bool named = false;
  if (i < end && text[i] == '"') {
    size_t close = i + 1;
    while (close < end && text[close] != '"') ++close;
    if (close >= end) {
      scan->unclosedQuote = true;
      return;
    }
    named = true;
    i = skipSpace(text, close + 1, end);
  }
  // The command's first word, by its file name.
  size_t wordEnd = i;
  while (wordEnd < end && !isBlank(text[wordEnd]) && text[wordEnd] != '\n' &&
         text[wordEnd] != '\\') {
    ++wordEnd;
  }
  size_t base = wordEnd;
  while (base > i && text[base - 1] != '/') --base;
  const size_t nameLength = sizeof kHackName - 1;
  if (wordEnd - base != nameLength || std::memcmp(text + base, kHackName, nameLength) != 0) return;
  scan->ours = true;
  if (named) {
    scan->oursNamed = true;
  } else if (!scan->oursUnnamed) {
    scan->oursUnnamed = true;
    scan->ourCommand = i;
  }
}

ProgramsScan scanPrograms(const char* text, Span value) {
  ProgramsScan scan = {0, false, false, false, 0, false};
  size_t begin = value.begin;
  size_t i = begin;
  while (i < value.end) {
    if (text[i] == '\\' && i + 1 < value.end && text[i + 1] == 'n') {
      scanEntry(text, begin, i, &scan);
      i += 2;
      begin = i;
    } else if (text[i] == '\\' && i + 1 < value.end) {
      i += 2;  // a continuation or an escaped character
    } else {
      ++i;
    }
  }
  scanEntry(text, begin, value.end, &scan);
  return scan;
}

// An integer of at most nine digits, with an optional minus sign.
bool parseIndex(const char* text, Span span, long* value) {
  size_t i = span.begin;
  size_t end = span.end;
  while (i < end && isBlank(text[i])) ++i;
  while (end > i && (isBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
  const bool negative = i < end && text[i] == '-';
  if (negative) ++i;
  if (i == end || end - i > 9) return false;
  long v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

bool fail(char* error, size_t errorSize, const char* reason) {
  std::snprintf(error, errorSize, "%s", reason);
  return false;
}

}  // namespace

bool addListing(const char* text, size_t length, const char* command, char* out, size_t capacity,
                ListingEdit* edit, char* error, size_t errorSize) {
  error[0] = '\0';
  if (std::memchr(text, '\0', length) != nullptr) {
    return fail(error, errorSize, "it holds a NUL byte, so it is no settings file");
  }
  bool havePrograms = false;
  Span programs = {0, 0};  // the value, after "programs:"
  bool haveSelected = false;
  Span selected = {0, 0};

  size_t i = 0;
  while (i < length) {
    const size_t start = i;
    size_t end = lineEnd(text, length, i);
    while (continues(text, i, end)) {
      if (end >= length) return fail(error, errorSize, "its last line ends in a continuation");
      i = end + 1;
      end = lineEnd(text, length, i);
    }
    i = end < length ? end + 1 : length;

    size_t k = start;
    while (k < end && isBlank(text[k])) ++k;
    if (k == end || text[k] == '!' || text[k] == '#') continue;
    size_t colon = k;
    while (colon < end && text[colon] != ':') ++colon;
    if (colon == end) continue;  // not a resource: the daemon skips it too
    size_t keyEnd = colon;
    while (keyEnd > k && isBlank(text[keyEnd - 1])) --keyEnd;
    const size_t keyLength = keyEnd - k;
    if (keyLength == 8 && std::memcmp(text + k, "programs", 8) == 0) {
      if (havePrograms) return fail(error, errorSize, "it has two programs: lists");
      havePrograms = true;
      programs = {colon + 1, end};
    } else if (keyLength == 8 && std::memcmp(text + k, "selected", 8) == 0) {
      if (haveSelected) return fail(error, errorSize, "it has two selected: lines");
      haveSelected = true;
      selected = {colon + 1, end};
    }
  }

  ProgramsScan scan = {0, false, false, false, 0, false};
  if (havePrograms) {
    scan = scanPrograms(text, programs);
    if (scan.unclosedQuote) {
      return fail(error, errorSize, "an entry of its programs: list has an unclosed quote");
    }
  }

  static Splice splices[2];
  int spliceCount = 0;
  char entry[4200];
  if (scan.oursNamed) {
    edit->change = ListingChange::kAlreadyListed;
  } else if (scan.ours) {
    edit->change = ListingChange::kNamed;
    char name[64];
    std::snprintf(name, sizeof name, "\"%s\"  ", kListedName);
    spliceText(&splices[spliceCount++], scan.ourCommand, 0, name);
  } else {
    edit->change = ListingChange::kAdded;
    if (std::strlen(command) > 4000) return fail(error, errorSize, "the command is too long");
    if (havePrograms) {
      // After the last entry, on a line of its own, the way the dialog
      // writes the list. What follows the last entry does not count: blanks,
      // and the continuation with which the dialog ends its list (a last
      // "\n\" and an empty line), into which the entry goes.
      size_t last = programs.end;
      size_t continued = 0;  // just after the first continuation past the last entry
      for (;;) {
        while (last > programs.begin && (isBlank(text[last - 1]) || text[last - 1] == '\r')) --last;
        if (last - programs.begin < 2 || text[last - 1] != '\n') break;
        continued = last;
        last -= 2;  // within the value, a newline ends a continuation
      }
      const bool blank = skipSpace(text, programs.begin, programs.end) == programs.end;
      const bool separated = last - programs.begin >= 2 && text[last - 2] == '\\' &&
                             text[last - 1] == 'n' && continues(text, programs.begin, last - 1);
      if (separated && continued != 0) {
        std::snprintf(entry, sizeof entry, "\t\t\t\t\"%s\"  %s --root\t\t\t    \\n\\\n",
                      kListedName, command);
        spliceText(&splices[spliceCount++], continued, 0, entry);
      } else {
        std::snprintf(entry, sizeof entry, "%s\\\n\t\t\t\t\"%s\"  %s --root\t\t\t    \\n%s",
                      blank || separated ? "" : "\\n", kListedName, command,
                      programs.end == length ? "\n" : "");
        spliceText(&splices[spliceCount++], programs.end, 0, entry);
      }
    } else {
      std::snprintf(entry, sizeof entry, "%sprograms:\t\"%s\"  %s --root \\n\n",
                    length > 0 && text[length - 1] != '\n' ? "\n" : "", kListedName, command);
      spliceText(&splices[spliceCount++], length, 0, entry);
    }
    // The dialog and the daemon count the user's own entries first, then the
    // system's: an index past the user's entries now needs one more.
    if (haveSelected) {
      long index = 0;
      if (!parseIndex(text, selected, &index)) {
        return fail(error, errorSize, "its selected: line is not a number");
      }
      if (index >= scan.entries) {
        char number[32];
        std::snprintf(number, sizeof number, "\t%ld", index + 1);
        size_t valueEnd = selected.end;
        if (valueEnd > selected.begin && text[valueEnd - 1] == '\r') --valueEnd;
        spliceText(&splices[spliceCount++], selected.begin, valueEnd - selected.begin, number);
      }
    }
  }
  if (spliceCount == 2 && splices[1].at < splices[0].at) {
    const Splice first = splices[1];
    splices[1] = splices[0];
    splices[0] = first;
  }

  size_t from = 0;
  size_t n = 0;
  for (int s = 0; s <= spliceCount; ++s) {
    const size_t upTo = s < spliceCount ? splices[s].at : length;
    const size_t keep = upTo - from;
    const size_t add = s < spliceCount ? splices[s].length : 0;
    if (n + keep + add > capacity) return fail(error, errorSize, "the new text is too large");
    std::memcpy(out + n, text + from, keep);
    n += keep;
    if (s < spliceCount) {
      std::memcpy(out + n, splices[s].text, add);
      n += add;
      from = upTo + splices[s].removed;
    }
  }
  edit->length = n;
  return true;
}

bool listingCommand(const char* executable, char* command, size_t capacity) {
  const size_t folder = sizeof kHackFolder - 1;
  if (std::strncmp(executable, kHackFolder, folder) == 0 &&
      std::strcmp(executable + folder, kHackName) == 0) {
    return std::snprintf(command, capacity, "%s", kHackName) < static_cast<int>(capacity);
  }
  if (executable[0] != '/') return false;
  for (const char* c = executable; *c != '\0'; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '/' || *c == '.' || *c == '_' ||
                       *c == '-' || *c == '+';
    if (!plain) return false;
  }
  const int n = std::snprintf(command, capacity, "%s", executable);
  return n >= 0 && static_cast<size_t>(n) < capacity;
}

namespace {

// A path for a message: whatever it holds, one line.
const char* printable(const char* path) {
  static char line[quotedSize(kQuotedNameMax)];
  quoteText(line, sizeof line, path, kQuotedNameMax);
  return line;
}

// Whether the user made the file read-only, read from its mode bits and
// owner as `ls -l` shows them: the owner's write bit for its owner and for
// root (who edits it on the owner's behalf and leaves it theirs), the
// group's for a member of its group, the others' for everyone else. Not
// access(2), which lets root write anything.
bool readOnlyForUser(const struct stat& info) {
  const uid_t user = geteuid();
  if (user == 0 || user == info.st_uid) return (info.st_mode & S_IWUSR) == 0;
  static gid_t groups[NGROUPS_MAX];
  const int count = getgroups(NGROUPS_MAX, groups);
  bool member = getegid() == info.st_gid;
  for (int i = 0; i < count && !member; ++i) member = groups[i] == info.st_gid;
  return (info.st_mode & (member ? S_IWGRP : S_IWOTH)) == 0;
}

int refuse(const char* path, const char* reason) {
  std::fprintf(stderr, "tarnel-saver: %s: %s; nothing changed\n", printable(path), reason);
  return 1;
}

char original[kMaxSettingsBytes + 1];
char rewritten[kMaxSettingsBytes + 8192];

// Reads the whole file; false with errno set, or with errno 0 when it is
// too large.
bool readAll(int fd, size_t* length) {
  size_t n = 0;
  for (;;) {
    if (n == sizeof original) {
      errno = 0;
      return false;
    }
    const ssize_t got = read(fd, original + n, sizeof original - n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    n += static_cast<size_t>(got);
  }
  *length = n;
  return true;
}

bool writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t put = write(fd, data, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int listInXscreensaver() {
  char executable[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof executable - 1) {
    std::fprintf(stderr, "tarnel-saver: cannot find its own path; nothing changed\n");
    return 1;
  }
  executable[n] = '\0';
  char command[PATH_MAX + 1];
  if (!listingCommand(executable, command, sizeof command)) {
    std::fprintf(stderr,
                 "tarnel-saver: its path %s holds characters that a command line would misread; "
                 "nothing changed\n",
                 printable(executable));
    return 1;
  }

  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') {
    std::fprintf(stderr, "tarnel-saver: no home folder (HOME is not set); nothing changed\n");
    return 1;
  }
  char path[PATH_MAX + 1];
  if (std::snprintf(path, sizeof path, "%s/.xscreensaver", home) >= static_cast<int>(sizeof path)) {
    return refuse(home, "the path is too long");
  }

  // A link (a dotfile kept elsewhere) is followed: its file is replaced in
  // its own folder, and the link stays.
  char target[PATH_MAX + 1];
  std::snprintf(target, sizeof target, "%s", path);
  struct stat info;
  bool exists = lstat(path, &info) == 0;
  if (!exists && errno != ENOENT) return refuse(path, std::strerror(errno));
  if (exists && S_ISLNK(info.st_mode)) {
    if (realpath(path, target) == nullptr) {
      return refuse(path, errno == ENOENT ? "a symbolic link to nothing" : std::strerror(errno));
    }
    if (stat(target, &info) != 0) return refuse(path, std::strerror(errno));
  }
  if (exists && !S_ISREG(info.st_mode)) return refuse(path, "not a regular file");

  size_t length = 0;
  mode_t mode = 0;
  if (exists) {
    const int fd = open(target, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(path, std::strerror(errno));
    const bool read = readAll(fd, &length);
    const int readErrno = errno;
    close(fd);
    if (!read) {
      return refuse(path, readErrno == 0 ? "too large to be a settings file"
                                         : std::strerror(readErrno));
    }
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  ListingEdit edit;
  char reason[256];
  if (!addListing(original, length, command, rewritten, sizeof rewritten, &edit, reason,
                  sizeof reason)) {
    return refuse(path, reason);
  }
  if (edit.change == ListingChange::kAlreadyListed) {
    std::printf("tarnel-saver: %s already lists it by name; nothing changed\n", printable(path));
    return 0;
  }

  if (exists && readOnlyForUser(info)) return refuse(path, "it is read-only");

  // Replaced whole (common/replace_file.h): a reader sees the old file or
  // the new one, never a part. Signals wait until the temporary file is
  // renamed or removed.
  FileReplacement file = {};
  const char* slash = std::strrchr(target, '/');  // there is one: "HOME/.xscreensaver"
  const int folderLength = static_cast<int>(slash == target ? 1 : slash - target);
  char folder[PATH_MAX + 1];
  std::snprintf(folder, sizeof folder, "%.*s", folderLength, target);
  if (std::snprintf(file.name, sizeof file.name, "%s", slash + 1) >=
      static_cast<int>(sizeof file.name)) {
    return refuse(path, "the path is too long");
  }
  file.dirFd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.dirFd < 0) return refuse(path, std::strerror(errno));
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGPIPE);
  sigprocmask(SIG_BLOCK, &block, &previous);
  const int fd = replacementCreate(&file, 0600);
  int failure = fd < 0 ? errno : 0;
  if (fd >= 0) {
    bool ok = fchmod(fd, mode) == 0;
    // As root on another user's file, the file stays theirs.
    if (ok && exists && geteuid() == 0 && (info.st_uid != 0 || info.st_gid != 0)) {
      ok = fchown(fd, info.st_uid, info.st_gid) == 0;
    }
    ok = ok && writeAll(fd, rewritten, edit.length) && replacementSync(fd);
    if (!ok) failure = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && ok) {
      ok = false;
      failure = errno;
    }
    FileReplacement* files[] = {&file};
    int failed = 0;
    if (ok && !replaceFiles(files, 1, &failed)) failure = errno;
    replacementDiscard(&file);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(file.dirFd);
  if (failure != 0) return refuse(path, std::strerror(failure));

  std::printf("tarnel-saver: %s %s\"%s\" in %s; choose it in xscreensaver-settings\n",
              edit.change == ListingChange::kAdded ? "listed" : "named its entry",
              edit.change == ListingChange::kAdded ? "as " : "", kListedName, printable(path));
  return 0;
}
