// Replacing files whole. The new bytes go to a temporary file beside the
// target, reach the disk, and only then is the temporary renamed over the
// target, and the folder synced: a reader sees the old file or the new one,
// never a part of either, and after a crash the name holds one of the two,
// whole (a crash may leave a `.tarnel-*` file beside it). Several files are
// replaced all or nothing: until the last rename has succeeded, each old
// file is kept under a second name, and put back if a later rename fails.
//
// Use: set the target (its folder and name; on Windows its path), create
// the temporary, write it through the descriptor, sync it and close it;
// then replaceFiles, or replacementDiscard. Signals that end the program are
// the caller's to hold off while these run (the temporary's name is in the
// record for a handler to remove).
#pragma once

#include <cstddef>

// Room for a temporary's full path on Windows: the longest target path the
// programs take, and the temporary's own name.
constexpr size_t kReplacementPathRoom = 4096 + 40;

struct FileReplacement {
#ifdef _WIN32
  const char* target;  // the caller's: the path, kept until done
  char temp[kReplacementPathRoom];
  char kept[kReplacementPathRoom];
#else
  int dirFd;       // the caller's: the target's folder (an O_PATH descriptor will do)
  char name[256];  // the target's name in that folder
  char temp[32];   // the temporary's name there, "" when there is none
  char kept[32];   // while replacing: the old file's second name, "" when none
#endif
  int keptHow;  // internal
};

// Creates the temporary beside the target under a fresh name
// (`.tarnel-XXXXXX`), with `mode` less the umask, open for reading and
// writing. Its descriptor, or -1 with errno set.
int replacementCreate(FileReplacement* r, unsigned mode);

// Puts the temporary's bytes on the disk (the caller has flushed its own
// buffers first). False with errno set.
bool replacementSync(int fd);

// Removes the temporary, if there is one.
void replacementDiscard(FileReplacement* r);

// Renames each temporary (synced and closed) over its target, all or
// nothing, then syncs their folders. On failure `*failed` is the one that
// could not be replaced and errno says why; every target then holds what it
// held before (the old file itself, under its name again, or nothing where
// there was nothing). Either way no temporary is left.
//
// The old files are kept as hard links, so that each name holds a whole
// file throughout; where the file system makes none (FAT, a file at its
// limit of links, another user's file under protected_hardlinks), the old
// file is renamed aside instead, and that name is missing until the new
// file is in place.
bool replaceFiles(FileReplacement* const* files, int count, int* failed);
