// Output files that appear whole or not at all: data goes to a temporary
// file in the same folder, which is renamed over the target only once every
// byte is written. "-" means standard output, written directly.
#pragma once

#include <cstddef>
#include <cstdio>

struct OutputFile {
  FILE* stream;
  bool toStdout;
  char path[4096];
  char tempPath[4096 + 32];
};

// Creates the temporary file (or takes stdout). On failure fills `error`
// with a message naming the file and returns false; nothing is left behind.
bool outputOpen(OutputFile& out, const char* path, char* error, size_t errorSize);

// Flushes, closes and renames into place. On failure the temporary file is
// removed, the target is left as it was, and `error` says why.
bool outputCommit(OutputFile& out, char* error, size_t errorSize);

// Abandons an open output: closes and removes its temporary file.
void outputDiscard(OutputFile& out);
