// Runs the real tarnel-render and reads its clips back with FFmpeg's own
// command-line tools: what each container says about itself, the lossless
// formats pixel for pixel against the surfaces of the same run, and the lossy
// ones against the lossless clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/lib/scratch_dir.h"

namespace {

constexpr int kSide = 256;

std::string shellQuoted(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Output of a shell command, or "" with `ok` false if it did not exit 0.
std::string capture(const std::string& command, bool& ok) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    ok = false;
    return out;
  }
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ok = pclose(p) == 0;
  return out;
}

struct KeyHold {
  uint32_t frame;
  const char* letters;
};

// " --keys ..." with the holds that fall within a run of `frames` frames.
std::string keysArgument(const std::vector<KeyHold>& keys, uint32_t frames) {
  std::string arg;
  for (const KeyHold& k : keys) {
    if (k.frame >= frames) continue;
    arg += (arg.empty() ? " --keys " : ",") + std::to_string(k.frame) + ":" + k.letters;
  }
  return arg;
}

class ClipTest : public ::testing::Test {
 protected:
  // A folder of this run's own: two suites on one machine, or two runs of
  // one test, must never write into or delete each other's files.
  void SetUp() override {
    dir_ = scratch::makeDir("tarnel-clip");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { EXPECT_TRUE(scratch::removeDir(dir_)) << dir_; }

  std::string path(const std::string& file) const { return dir_ + "/" + file; }

  // Runs tarnel-render; true if it exited 0.
  bool render(const std::string& args) {
    const std::string command = shellQuoted(TARNEL_RENDER_PATH) + " --quiet " + args + " 2>" +
                                shellQuoted(path("stderr.txt"));
    if (std::system(command.c_str()) == 0) return true;
    bool ok;
    ADD_FAILURE() << "tarnel-render " << args << " failed: "
                  << capture("cat " + shellQuoted(path("stderr.txt")), ok);
    return false;
  }

  // One ffprobe field of the video stream (after counting the frames).
  std::map<std::string, std::string> probe(const std::string& clip) {
    bool ok;
    const std::string out = capture(
        shellQuoted(FFPROBE_PATH) +
            " -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,width,height,pix_fmt,nb_read_frames,avg_frame_rate,color_space,"
            "color_range -of default=noprint_wrappers=1 " +
            shellQuoted(clip),
        ok);
    EXPECT_TRUE(ok) << "ffprobe failed on " << clip;
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      const size_t eq = line.find('=');
      if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    return fields;
  }

  // Every frame of the clip as RGB24, in decoding order, one frame per coded
  // frame (no frame-rate conversion). Lossy clips are turned back into RGB
  // with the matrix they are made with (BT.709, limited range), named here so
  // that the check does not lean on the clip's labels.
  std::vector<unsigned char> decodeRgb(const std::string& clip, bool yuv) {
    bool ok;
    const std::string filter = yuv ? " -vf scale=in_color_matrix=bt709:in_range=tv" : "";
    std::string out = capture(shellQuoted(FFMPEG_PATH) + " -v error -i " + shellQuoted(clip) +
                                  " -fps_mode passthrough" + filter +
                                  " -f rawvideo -pix_fmt rgb24 -",
                              ok);
    EXPECT_TRUE(ok) << "ffmpeg could not decode " << clip;
    return std::vector<unsigned char>(out.begin(), out.end());
  }

  // The 256 x 256 surface after `frames` frames of the run given by `args`
  // and the key schedule `keys`, cut where the run is.
  std::vector<uint32_t> surfaceAfter(const std::string& args, const std::vector<KeyHold>& keys,
                                     uint32_t frames) {
    std::vector<uint32_t> words(kSide * kSide);
    const std::string file = path("surface.bin");
    if (!render(args + keysArgument(keys, frames) + " --frames " + std::to_string(frames) +
                " --surface " + shellQuoted(file))) {
      return {};
    }
    FILE* f = std::fopen(file.c_str(), "rb");
    std::vector<unsigned char> bytes(4 * words.size());
    const bool read = f != nullptr && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) std::fclose(f);
    EXPECT_TRUE(read);
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                 (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    }
    return words;
  }

  std::string dir_;
};

// The toy's stretch, worked out here on its own: target column x shows source
// column floor(x * 256 / width), and likewise for rows.
std::vector<unsigned char> stretchedRgb(const std::vector<uint32_t>& surface, int width,
                                        int height) {
  std::vector<unsigned char> rgb(3 * static_cast<size_t>(width) * height);
  size_t o = 0;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * kSide / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * kSide / width);
      const uint32_t p = surface[sy * kSide + sx];
      rgb[o++] = static_cast<unsigned char>(p >> 16);
      rgb[o++] = static_cast<unsigned char>(p >> 8);
      rgb[o++] = static_cast<unsigned char>(p);
    }
  }
  return rgb;
}

// --- What the containers say --------------------------------------------

struct ProbeCase {
  const char* name;
  const char* file;
  const char* args;
  const char* codec;
  const char* pixels;
  int width;
  int height;
  int frames;
  const char* rate;
};

const ProbeCase kProbeCases[] = {
    {"mp4", "c.mp4", "--frames 14 --every 3 --fps 24 --size 320x180", "h264", "yuv420p", 320,
     180, 4, "24/1"},
    {"webm", "c.webm", "--frames 14 --every 3 --fps 24 --size 320x180", "vp9", "yuv420p", 320,
     180, 4, "24/1"},
    {"mkv", "c.mkv", "--frames 14 --every 3 --fps 24 --size 320x180", "ffv1", "bgr0", 320, 180, 4,
     "24/1"},
    {"apng", "c.apng", "--frames 14 --every 3 --fps 24 --size 320x180", "apng", "rgb24", 320, 180,
     4, "24/1"},
    // An animated PNG under a .png name, upper case and all.
    {"png", "c.PNG", "--frames 5 --fps 10 --size 33x17", "apng", "rgb24", 33, 17, 5, "10/1"},
    // Defaults: every frame, 60 per second, the picture times --scale.
    {"mp4_defaults", "c.mp4", "--frames 7 --scale 2", "h264", "yuv420p", 512, 512, 7, "60/1"},
    {"mkv_defaults", "c.mkv", "--frames 3", "ffv1", "bgr0", 256, 256, 3, "60/1"},
    // Odd sizes where the codec takes them, and the smallest.
    {"webm_odd", "c.webm", "--frames 3 --size 255x1", "vp9", "yuv420p", 255, 1, 3, "60/1"},
    {"mp4_small", "c.mp4", "--frames 2 --every 2 --fps 1 --size 2x2", "h264", "yuv420p", 2, 2, 1,
     "1/1"},
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeTest : public ClipTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, ContainerHoldsTheRequestedClip) {
  const ProbeCase& c = GetParam();
  const std::string clip = path(c.file);
  ASSERT_TRUE(render(std::string("--seed 3 ") + c.args + " --video " + shellQuoted(clip)));
  std::map<std::string, std::string> f = probe(clip);
  EXPECT_EQ(f["codec_name"], c.codec);
  EXPECT_EQ(f["pix_fmt"], c.pixels);
  EXPECT_EQ(f["width"], std::to_string(c.width));
  EXPECT_EQ(f["height"], std::to_string(c.height));
  EXPECT_EQ(f["nb_read_frames"], std::to_string(c.frames));
  EXPECT_EQ(f["avg_frame_rate"], c.rate);
  if (std::string(c.pixels) == "yuv420p") {
    // Labelled with the matrix and range the colours were converted with.
    EXPECT_EQ(f["color_space"], "bt709");
    EXPECT_EQ(f["color_range"], "tv");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Lossless clips, frame by frame ---------------------------------------

struct ExactCase {
  const char* ext;
  int width;
  int height;
};

const ExactCase kExactCases[] = {
    {"mkv", 256, 256},  {"mkv", 640, 360}, {"mkv", 1000, 333}, {"mkv", 257, 255},
    {"mkv", 100, 75},   {"apng", 256, 256}, {"apng", 641, 359}, {"apng", 77, 300},
    {"png", 300, 200},
    // One or two pixels wide or high: FFV1 cannot cut these into its usual
    // slices (a tall one into any), yet they are clips like any other.
    {"mkv", 1, 1},      {"mkv", 1, 200},   {"mkv", 1, 700},    {"mkv", 700, 1},
    {"mkv", 2, 2},      {"mkv", 2, 300},   {"mkv", 500, 2},    {"mkv", 16, 16},
};

void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.ext << " " << c.width << "x" << c.height;
}

class ExactTest : public ClipTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactTest, EveryFrameIsTheStretchedSurfaceOfThatFrame) {
  const ExactCase& c = GetParam();
  // Keys mid-run: a reseed and a preset change, one of them between two
  // clip frames.
  const std::string run = "--seed 11";
  const std::vector<KeyHold> keys = {{0, "P"}, {3, "A"}, {6, "Z"}};
  const int every = 2;
  const int clipFrames = 4;
  const std::string clip = path(std::string("c.") + c.ext);
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_TRUE(render(run + keysArgument(keys, 9) + " --frames 9 --every 2 --size " + size +
                     " --video " + shellQuoted(clip)));
  const std::vector<unsigned char> decoded = decodeRgb(clip, false);
  const size_t frameBytes = 3 * static_cast<size_t>(c.width) * c.height;
  ASSERT_EQ(decoded.size(), clipFrames * frameBytes);
  for (int n = 0; n < clipFrames; ++n) {
    const std::vector<uint32_t> surface = surfaceAfter(run, keys, (n + 1) * every);
    ASSERT_FALSE(surface.empty());
    const std::vector<unsigned char> expected = stretchedRgb(surface, c.width, c.height);
    size_t firstDiff = 0;
    while (firstDiff < frameBytes && decoded[n * frameBytes + firstDiff] == expected[firstDiff]) {
      ++firstDiff;
    }
    EXPECT_EQ(firstDiff, frameBytes)
        << "clip frame " << n << " differs at pixel (" << (firstDiff / 3) % c.width << ", "
        << (firstDiff / 3) / c.width << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExactTest, ::testing::ValuesIn(kExactCases),
                         [](const ::testing::TestParamInfo<ExactCase>& info) {
                           return std::string(info.param.ext) + "_" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// --- Lossy clips against the lossless one --------------------------------

// Every frame of the .mp4 and .webm clips is at least this close to the
// lossless clip, in PSNR over R, G and B. The default qualities measured
// 28 dB on the worst frames (the noise of the first frames, which 4:2:0
// chroma alone brings to 32 dB) and 31-35 dB on the rest; a frame out of
// place, swapped channels or the wrong matrix falls far below.
constexpr double kMinPsnr = 25.0;

struct LossyCase {
  const char* ext;
  int width;
  int height;
};

const LossyCase kLossyCases[] = {
    {"mp4", 640, 360}, {"mp4", 1000, 334}, {"webm", 640, 360}, {"webm", 333, 201}};

void PrintTo(const LossyCase& c, std::ostream* os) {
  *os << c.ext << " " << c.width << "x" << c.height;
}

class LossyTest : public ClipTest, public ::testing::WithParamInterface<LossyCase> {};

double psnr(const unsigned char* a, const unsigned char* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

TEST_P(LossyTest, EveryFrameIsCloseToTheLosslessClip) {
  const LossyCase& c = GetParam();
  const std::string run = "--seed 7 --frames 90 --keys 40:P,60:D --every 3 --size " +
                          std::to_string(c.width) + "x" + std::to_string(c.height);
  const std::string lossy = path(std::string("c.") + c.ext);
  const std::string lossless = path("c.mkv");
  ASSERT_TRUE(render(run + " --video " + shellQuoted(lossy)));
  ASSERT_TRUE(render(run + " --video " + shellQuoted(lossless)));
  const std::vector<unsigned char> a = decodeRgb(lossy, true);
  const std::vector<unsigned char> b = decodeRgb(lossless, false);
  const size_t frameBytes = 3 * static_cast<size_t>(c.width) * c.height;
  ASSERT_EQ(b.size(), 30 * frameBytes);
  ASSERT_EQ(a.size(), b.size());
  double worst = 99.0;
  for (size_t n = 0; n < 30; ++n) {
    const double p = psnr(a.data() + n * frameBytes, b.data() + n * frameBytes, frameBytes);
    EXPECT_GE(p, kMinPsnr) << "clip frame " << n;
    if (p < worst) worst = p;
  }
  std::printf("worst frame: %.2f dB\n", worst);
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyTest, ::testing::ValuesIn(kLossyCases),
                         [](const ::testing::TestParamInfo<LossyCase>& info) {
                           return std::string(info.param.ext) + "_" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// --- .mp4 for the web: the index before the frames ------------------------

// The top-level boxes of an MP4 file, in order ("?" for a file cut short).
std::vector<std::string> topLevelBoxes(const std::string& file) {
  std::vector<std::string> boxes;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return boxes;
  unsigned char head[16];
  uint64_t at = 0;
  while (std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fread(head, 1, 8, f) == 8) {
    uint64_t size = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) |
                    (uint64_t{head[2]} << 8) | head[3];
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    if (size == 1) {  // a 64-bit size follows the type
      if (std::fread(head + 8, 1, 8, f) != 8) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    if (size == 0) break;  // runs to the end of the file
    if (size < 8) {
      boxes.push_back("?");
      break;
    }
    at += size;
  }
  std::fclose(f);
  return boxes;
}

size_t positionOf(const std::vector<std::string>& boxes, const std::string& type) {
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i] == type) return i;
  }
  return boxes.size();
}

struct BoxOrderCase {
  const char* name;
  const char* args;
  bool throughPipe;  // written into a FIFO, which cannot seek
};

const BoxOrderCase kBoxOrderCases[] = {
    // A single frame; a clip whose frames take many times the muxer's
    // buffers, so that moving them up behind the index takes many rounds.
    {"one_frame", "--frames 1 --size 64x64", false},
    {"long", "--frames 400 --size 640x360 --keys 100:P,200:D,300:P", false},
    {"pipe", "--frames 120 --size 320x180", true},
};

void PrintTo(const BoxOrderCase& c, std::ostream* os) { *os << c.name; }

// A shell command: tarnel-render writes the clip of `run` into the FIFO while
// cat copies it into `copy`. The reader starts first and ends when the
// writer closes the pipe; should tarnel-render end without ever opening it,
// the shell opens and closes it once, so that the reader is never left
// waiting. The command's status is tarnel-render's.
std::string throughFifo(const std::string& run, const std::string& fifo, const std::string& copy) {
  const std::string command = "cat " + shellQuoted(fifo) + " >" + shellQuoted(copy) + " & " +
                              shellQuoted(TARNEL_RENDER_PATH) + " --quiet " + run + " --video " +
                              shellQuoted(fifo) + "; s=$?; exec 3<>" + shellQuoted(fifo) +
                              " 3>&-; wait; exit $s";
  return "bash -c " + shellQuoted(command);
}

class BoxOrderTest : public ClipTest, public ::testing::WithParamInterface<BoxOrderCase> {};

TEST_P(BoxOrderTest, IndexComesBeforeTheFramesAndEveryFrameDecodes) {
  const BoxOrderCase& c = GetParam();
  const std::string clip = path("c.mp4");
  const std::string run = std::string("--seed 5 ") + c.args;
  if (c.throughPipe) {
    const std::string fifo = path("pipe.mp4");
    ASSERT_EQ(std::system(("mkfifo " + shellQuoted(fifo)).c_str()), 0);
    ASSERT_EQ(std::system(throughFifo(run, fifo, clip).c_str()), 0);
  } else {
    ASSERT_TRUE(render(run + " --video " + shellQuoted(clip)));
  }
  const std::vector<std::string> boxes = topLevelBoxes(clip);
  std::string listed;
  for (const std::string& b : boxes) listed += b + " ";
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "ftyp") << listed;
  EXPECT_EQ(positionOf(boxes, "?"), boxes.size()) << "a box runs past the end: " << listed;
  EXPECT_LT(positionOf(boxes, "moov"), positionOf(boxes, "mdat")) << listed;
  EXPECT_LT(positionOf(boxes, "mdat"), boxes.size()) << listed;

  // Moving the frames must not have changed them: the same run written
  // where nothing is moved (fragments into a pipe) decodes to the same
  // pictures.
  if (!c.throughPipe) {
    const std::string fifo = path("pipe.mp4");
    const std::string streamed = path("streamed.mp4");
    ASSERT_EQ(std::system(("mkfifo " + shellQuoted(fifo)).c_str()), 0);
    ASSERT_EQ(std::system(throughFifo(run, fifo, streamed).c_str()), 0);
    const std::vector<unsigned char> moved = decodeRgb(clip, true);
    const std::vector<unsigned char> direct = decodeRgb(streamed, true);
    EXPECT_FALSE(moved.empty());
    EXPECT_TRUE(moved == direct) << "decoded " << moved.size() << " and " << direct.size()
                                 << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Mp4, BoxOrderTest, ::testing::ValuesIn(kBoxOrderCases),
                         [](const ::testing::TestParamInfo<BoxOrderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
