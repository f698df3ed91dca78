// The outputs of one run, all or nothing. A regular file (new, or reached
// through symbolic links) is written to a temporary file in its own folder
// and renamed over the target only once every output of the run is
// complete; a failed or interrupted run changes no file. Anything else that
// exists (a device, a FIFO, a socket) and "-" (standard output) is written
// directly, never replaced or removed.
//
// Use: outputsInit() first thing in main; outputAdd() per output;
// outputsPrepare() before the long work; write through each output's
// `stream` (or `fd`); then outputsCommit(), or outputsDiscard() on failure.
// The table is static: SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the
// temporary files and end the program with 128 + the signal's number.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/replace_file.h"

// The longest file name handed to the system (PATH_MAX less its NUL on
// Linux); longer names are refused on the command line. Every buffer that
// holds an output's name is sized from it.
constexpr size_t kMaxPathLength = 4095;
constexpr int kMaxOutputs = 8;

// Two outputs that reach one file, by one spelling or through links: the
// same words either way, the two names as given (each quoted, cut at 40).
inline constexpr char kSameFileMessage[] = "two outputs are the same file: '%s' and '%s'";

struct OutputFile {
  // Set by outputAdd: the name as given ("-" is standard output).
  char path[kMaxPathLength + 1];
  bool toStdout;
  // Set by outputsPrepare. `direct` outputs go straight to their target
  // (standard output, a device, a FIFO, a socket): not seekable in general,
  // and bytes written before a failure stay written. The others go to a
  // temporary regular file (seekable, and readable through `fd`) until
  // outputsCommit.
  bool direct;
  int fd;        // where the bytes go; -1 when not open
  FILE* stream;  // stdio over `fd`; use one of the two, not both
  // Both belong to the table: outputsCommit and outputsDiscard close them.

  // Internal: the file's replacement (the folder it is replaced in, the
  // final name there after links, the temporary), and what the target was.
  FileReplacement file;
  bool exists;
  unsigned mode;
  unsigned long long dev;
  unsigned long long ino;
};

// Makes closed standard streams harmless (opened on the null device, so no
// file of ours can become descriptor 0, 1 or 2) and installs the signal
// handlers, leaving ignored signals ignored. Call before opening anything.
void outputsInit();

// Adds an output by name; returns its slot, or -1 when the table is full.
int outputAdd(const char* path);
OutputFile& outputAt(int slot);

// Checks every added output, refuses two that are the same file (returns 2)
// and targets that cannot be written (folders, missing folders, dangling
// links, closed standard output: returns 1), then opens direct targets and
// creates the temporaries. Returns 0 when all are ready; otherwise nothing
// was created and `error` holds one line (no prefix, no newline).
int outputsPrepare(char* error, size_t errorSize);

// Writes through the output's stream; on failure `error` names the file and
// the cause.
bool outputWrite(int slot, const void* data, size_t size, char* error, size_t errorSize);

// "cannot write 'NAME': CAUSE" for the output in `slot` ("cannot write to
// standard output: CAUSE" for "-").
void outputDescribe(int slot, const char* cause, char* error, size_t errorSize);

// Completes every output (flush, sync, close), and only if all succeeded,
// renames every temporary into place, all or nothing (common/replace_file.h):
// if a rename fails, the targets already replaced get their old files back.
// On failure discards the rest and fills `error`. Once every target is
// replaced, the stop signals stay blocked until the program ends: the run is
// complete, and a signal that came too late must not end it saying that no
// file was replaced.
bool outputsCommit(char* error, size_t errorSize);

// Closes every output and removes every temporary file; no target changes.
void outputsDiscard();
