// Every row of tarnel-render's table of outputs, driven as the program drives
// it (check, open, a frame after each frame, close) with pictures of other
// sizes than the effect's 256 x 256, and what it wrote read back: the raw
// words, and the PNG and clips decoded by FFmpeg's own ffmpeg, pixel for
// pixel against the picture stretched by the toy's rule. An output that
// still assumed the grid's size somewhere would write the wrong size, or
// the right size with the wrong pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render_cli/outputs.h"
#include "render_cli/render_options.h"
#include "tests/lib/scratch_dir.h"

namespace {

// Big (the schedule's storage): one for the whole test.
RenderOptions options;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  unsigned char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// Every frame of a PNG or a lossless clip as RGB24.
std::vector<unsigned char> decodeRgb(const std::string& path) {
  std::vector<unsigned char> out;
  FILE* p = popen((quoted(FFMPEG_PATH) + " -v error -i " + quoted(path) +
                   " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -")
                      .c_str(),
                  "r");
  if (p == nullptr) return out;
  unsigned char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  EXPECT_EQ(pclose(p), 0) << "ffmpeg could not decode " << path;
  return out;
}

struct Case {
  uint32_t pictureWidth;
  uint32_t pictureHeight;
  uint32_t scale;
  uint32_t videoWidth;  // 0: the default, the picture times the scale
  uint32_t videoHeight;
  const char* clip;  // the --video file's name
};

class OutputRows : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_ = scratch::makeDir("tarnel-output-rows");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { EXPECT_TRUE(scratch::removeDir(dir_)) << dir_; }
  std::string dir_;
};

// Each row in turn, alone, as tarnel-render runs it.
TEST_P(OutputRows, TakePicturesOfAnySize) {
  const Case c = GetParam();
  const uint32_t w = c.pictureWidth;
  const uint32_t h = c.pictureHeight;
  // Three frames, each pixel its own colour and each frame its own picture.
  constexpr uint32_t kFrames = 3;
  std::vector<std::vector<uint32_t>> frames(kFrames, std::vector<uint32_t>(size_t{w} * h));
  uint32_t state = 99u + w;
  for (auto& f : frames) {
    for (uint32_t& word : f) {
      state = state * 1664525u + 1013904223u;
      word = state;  // the fourth byte too, which no picture output shows
    }
  }
  std::vector<float> u(size_t{w} * h);
  std::vector<float> v(size_t{w} * h);
  for (size_t i = 0; i < u.size(); ++i) {
    u[i] = 1.0f / static_cast<float>(i + 1);
    v[i] = -static_cast<float>(i);
  }

  for (int row = 0; row < kOutputCount; ++row) {
    const OutputRow& output = kOutputs[row];
    SCOPED_TRACE(output.option);
    const std::string path = dir_ + "/" +
                             (std::strcmp(output.option, "--video") == 0 ? c.clip
                              : std::strcmp(output.option, "--png") == 0 ? "picture.png"
                                                                         : output.option + 2);
    const char* argv[] = {"tarnel-render"};
    char error[512];
    ASSERT_TRUE(parseRenderOptions(1, argv, options, error, sizeof error)) << error;
    options.frames = kFrames;
    options.pictureWidth = w;
    options.pictureHeight = h;
    options.scale = c.scale;
    options.paths[row] = path.c_str();
    if (c.videoWidth != 0) {
      options.settingGiven[settingRow("--size")] = true;
      options.videoWidth = c.videoWidth;
      options.videoHeight = c.videoHeight;
    }
    if (output.available != nullptr && !output.available(&options, error, sizeof error)) {
      continue;  // not in this build
    }
    ASSERT_TRUE(output.check == nullptr || output.check(path.c_str(), options, error, sizeof error))
        << error;
    FILE* stream = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    char cause[256] = "";
    bool ok = output.open == nullptr || output.open(stream, options, cause, sizeof cause);
    for (uint32_t f = 0; ok && f < kFrames && output.frame != nullptr; ++f) {
      ok = output.frame(options, Picture{frames[f].data(), w, h}, f, cause, sizeof cause);
    }
    const RunEnd end = {Picture{frames[kFrames - 1].data(), w, h}, u.data(), v.data(),
                        static_cast<uint32_t>(u.size())};
    ok = ok && output.close(stream, options, end, cause, sizeof cause);
    ASSERT_EQ(std::fclose(stream), 0);
    ASSERT_TRUE(ok) << cause;

    if (std::strcmp(output.option, "--surface") == 0 ||
        std::strcmp(output.option, "--fields") == 0) {
      // Little-endian words: the last picture, or U then V.
      std::vector<uint32_t> words;
      if (output.option[2] == 's') {
        words = frames[kFrames - 1];
      } else {
        for (const std::vector<float>* field : {&u, &v}) {
          for (float x : *field) {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            words.push_back(bits);
          }
        }
      }
      const std::vector<unsigned char> bytes = fileBytes(path);
      ASSERT_EQ(bytes.size(), 4 * words.size());
      for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t got = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                             static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
        ASSERT_EQ(got, words[i]) << "word " << i;
      }
      continue;
    }

    // Pictures: a picture file (the PNG) is the last picture, enlarged if
    // it takes --scale; a clip holds every frame, stretched over its size.
    const bool clip = output.frame != nullptr;
    const uint32_t scale = outputTakesSetting(row, settingRow("--scale")) ? c.scale : 1;
    const uint32_t outW = clip ? options.videoWidth : w * scale;
    const uint32_t outH = clip ? options.videoHeight : h * scale;
    const uint32_t count = clip ? kFrames : 1;
    const std::vector<unsigned char> rgb = decodeRgb(path);
    ASSERT_EQ(rgb.size(), size_t{3} * outW * outH * count) << outW << "x" << outH;
    for (uint32_t f = 0; f < count; ++f) {
      const std::vector<uint32_t>& picture = frames[clip ? f : kFrames - 1];
      for (uint32_t y = 0; y < outH; ++y) {
        for (uint32_t x = 0; x < outW; ++x) {
          const uint32_t source = picture[size_t{y * h / outH} * w + x * w / outW];
          const unsigned char* got = &rgb[3 * ((size_t{f} * outH + y) * outW + x)];
          const uint32_t word = uint32_t{got[0]} << 16 | uint32_t{got[1]} << 8 | got[2];
          ASSERT_EQ(word, source & 0xFFFFFFu) << "frame " << f << ", pixel " << x << "," << y;
        }
      }
    }
  }
}

// The smallest picture a map gives, one of no round size, one not square;
// enlarged, stretched to a size that divides neither side, and shrunk.
INSTANTIATE_TEST_SUITE_P(Sizes, OutputRows,
                         ::testing::Values(Case{64, 64, 2, 0, 0, "c.mkv"},
                                           Case{300, 300, 1, 333, 201, "c.apng"},
                                           Case{97, 250, 3, 0, 0, "c.apng"},
                                           Case{1000, 1000, 1, 160, 90, "c.mkv"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return std::to_string(c.pictureWidth) + "x" +
                                  std::to_string(c.pictureHeight) + "_" + std::string(c.clip + 2);
                         });

// A picture larger than a clip takes needs a --size: the default (the
// picture times --scale) is refused before anything runs, naming the size.
TEST(OutputRowsLimits, ALargePictureNeedsAClipSize) {
  const int video = outputRow("--video");
  ASSERT_GE(video, 0);
  const char* argv[] = {"tarnel-render"};
  char error[512];
  ASSERT_TRUE(parseRenderOptions(1, argv, options, error, sizeof error)) << error;
  options.pictureWidth = 8192;
  options.pictureHeight = 8192;
  options.paths[video] = "big.mp4";
  EXPECT_FALSE(kOutputs[video].check("big.mp4", options, error, sizeof error));
  EXPECT_STREQ(error,
               "--video: the picture times --scale, 8192x8192, is larger than 7680x4320; give "
               "a --size");
  options.settingGiven[settingRow("--size")] = true;
  options.videoWidth = 1920;
  options.videoHeight = 1080;
  EXPECT_TRUE(kOutputs[video].check("big.mp4", options, error, sizeof error)) << error;
}

}  // namespace
