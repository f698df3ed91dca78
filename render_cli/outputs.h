// tarnel-render's outputs, one row each: the option that asks for one, what
// it writes, which targets take it, the options that shape it, and its
// writer's steps: open before the run, a frame after each frame of the run,
// close at its end. The command line, --help, the files prepared and
// committed all or nothing (output_file.h) and the run's loop all walk this
// table; none of them names an output. A new output is a row here and its
// writer; the options that shape outputs (--scale, --size, ...) are rows of
// the second table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RenderOptions;

// What a run hands its outputs: a picture of 0x00RRGGBB words (the fourth
// byte carried along, never shown), row by row from the top. The effect's
// is its 256 x 256 surface; outputs take any size from 1 x 1 up to
// kMaxPictureSide a side.
struct Picture {
  const uint32_t* pixels;
  uint32_t width;
  uint32_t height;
};
constexpr uint32_t kMaxPictureSide = 8192;

// The run's end: its last picture and, where the run has them, its fields
// (`cells` floats each; null otherwise).
struct RunEnd {
  Picture picture;
  const float* u;
  const float* v;
  uint32_t cells;
};

// Every step returns false with the cause (the system's reason, the
// encoder's complaint) in `cause`; the caller names the file and keeps no
// output of the run.
struct OutputRow {
  const char* option;  // "--png"
  const char* value;   // "FILE", as --help shows it
  // --help's description: lines of at most 60 characters, '\n' between them.
  const char* help;
  // The options of kSettings that shape this output; unused entries null.
  const char* settings[4];
  // Null when "-" (standard output) may take it; otherwise why it cannot.
  const char* notToStdout;
  // Whether this build writes it. With `asked` null: at all (--help lists
  // only what the build has); with the command line read, whether it can
  // write what was asked (a clip format's encoder). False with a line in
  // `error`.
  bool (*available)(const RenderOptions* asked, char* error, size_t errorSize);
  // Once the whole command line is read: settles and checks what the output
  // takes from the other options (a clip's format, size, frames); false with
  // one line in `error`. Null: nothing to settle.
  bool (*check)(const char* path, RenderOptions& options, char* error, size_t errorSize);
  // Before the run, into the output's empty stream. Null: nothing to start.
  bool (*open)(FILE* stream, const RenderOptions& options, char* cause, size_t causeSize);
  // After frame `frame` (counted from 0) of the run. Null: takes no frames.
  bool (*frame)(const RenderOptions& options, const Picture& picture, uint32_t frame, char* cause,
                size_t causeSize);
  // At the end: writes what is left, and the stream then holds the whole
  // output (the caller flushes and commits it).
  bool (*close)(FILE* stream, const RenderOptions& options, const RunEnd& end, char* cause,
                size_t causeSize);
  // Frees what an output that will not be closed holds. Null: nothing.
  void (*abandon)();
};

// An option that shapes outputs rather than asking for one. It applies to
// the outputs whose rows name it, and is refused without any of them.
struct SettingRow {
  const char* option;
  const char* value;
  const char* help;  // as OutputRow::help
  // Reads the value into `options`; false with one line in `error`.
  bool (*take)(const char* value, RenderOptions& options, char* error, size_t errorSize);
};

constexpr int kMaxOutputRows = 8;
constexpr int kMaxSettingRows = 8;

extern const OutputRow kOutputs[];
extern const int kOutputCount;
extern const SettingRow kSettings[];
extern const int kSettingCount;

// The row of an output or setting option ("--png"), or -1.
int outputRow(const char* option);
int settingRow(const char* option);

// Whether output row `output` is shaped by setting row `setting`.
bool outputTakesSetting(int output, int setting);

// The file the command line names for an output ("--video"), or null.
const char* outputPath(const RenderOptions& options, const char* option);

// "--surface, --fields, --png or --video": the outputs whose rows satisfy
// `keep` (every row when null), joined for a message.
void listOutputs(char* out, size_t outSize, bool (*keep)(const OutputRow& row));
