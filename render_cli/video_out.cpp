#include "render_cli/video_out.h"

#ifdef TARNEL_HAVE_FFMPEG

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/scale.h"
#include "render_cli/yuv420.h"

namespace {

// The encoder's pixel format for each ClipPixels, in its order.
const AVPixelFormat kPixelFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_0RGB32, AV_PIX_FMT_RGB24};

void setAll(AVDictionary** dictionary, const char* const* pairs) {
  for (; pairs[0] != nullptr && pairs[1] != nullptr; pairs += 2) {
    av_dict_set(dictionary, pairs[0], pairs[1], 0);
  }
}

struct Clip {
  FILE* stream;
  int writeErrno;
  AVFormatContext* format;
  AVIOContext* io;
  AVCodecContext* encoder;
  AVStream* videoStream;
  SwsContext* convert;
  AVFrame* canvas;     // RGB formats: the stretched picture, 0RGB32 (the picture's words)
  AVFrame* converted;  // in the encoder's pixel format, when that differs
  AVPacket* packet;
  uint32_t width;
  uint32_t height;
  uint32_t pictureWidth;  // the pictures handed in
  uint32_t pictureHeight;
  int64_t nextPts;
  // YUV formats: the stretch maps (width + height entries).
  uint32_t* maps;
  // Where the .mp4 muxer's second pass reads its own bytes back (see
  // openReadBack).
  int64_t readBackAt;
};

Clip clip;

constexpr int kIoBufferSize = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeToStream(void*, const uint8_t* data, int size) {
#else
int writeToStream(void*, uint8_t* data, int size) {
#endif
  errno = 0;
  if (std::fwrite(data, 1, static_cast<size_t>(size), clip.stream) != static_cast<size_t>(size)) {
    clip.writeErrno = errno != 0 ? errno : EIO;
    return AVERROR(clip.writeErrno);
  }
  return size;
}

int64_t seekStream(void*, int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return -1;  // optional; the muxers manage without
  whence &= ~AVSEEK_FORCE;
  if (fseeko(clip.stream, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno);
  return static_cast<int64_t>(ftello(clip.stream));
}

bool say(char* error, size_t errorSize, const char* what, int code) {
  if (clip.writeErrno != 0) {
    std::snprintf(error, errorSize, "%s", std::strerror(clip.writeErrno));
  } else {
    char reason[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, reason, sizeof reason);
    std::snprintf(error, errorSize, "%s: %s", what, reason);
  }
  return false;
}

void freeClip() {
  av_freep(&clip.maps);
  sws_freeContext(clip.convert);
  av_frame_free(&clip.canvas);
  av_frame_free(&clip.converted);
  av_packet_free(&clip.packet);
  avcodec_free_context(&clip.encoder);
  if (clip.format != nullptr) avformat_free_context(clip.format);
  if (clip.io != nullptr) {
    av_freep(&clip.io->buffer);
    avio_context_free(&clip.io);
  }
  const int writeErrno = clip.writeErrno;
  clip = Clip{};
  clip.writeErrno = writeErrno;
}

// Hands every packet the encoder has ready to the muxer.
bool drainPackets(char* error, size_t errorSize) {
  for (;;) {
    int ret = avcodec_receive_packet(clip.encoder, clip.packet);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return say(error, errorSize, "encoding failed", ret);
    av_packet_rescale_ts(clip.packet, clip.encoder->time_base, clip.videoStream->time_base);
    clip.packet->stream_index = clip.videoStream->index;
    ret = av_interleaved_write_frame(clip.format, clip.packet);
    av_packet_unref(clip.packet);
    if (ret < 0) return say(error, errorSize, "writing the clip failed", ret);
  }
}

bool sendFrame(AVFrame* frame, char* error, size_t errorSize) {
  frame->pts = clip.nextPts++;
  const int ret = avcodec_send_frame(clip.encoder, frame);
  if (ret < 0) return say(error, errorSize, "encoding failed", ret);
  return drainPackets(error, errorSize);
}

AVFrame* newFrame(AVPixelFormat pixels, uint32_t width, uint32_t height) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return nullptr;
  frame->format = pixels;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
  return frame;
}

// The encoders' threads, as many as the cores up to a bound. Every encoder
// here splits one picture among them (x264 only when told to, below) rather
// than giving each a frame of its own, and the bound keeps their per-thread
// buffers in check: memory must not grow with the machine, since at 8K every
// frame in flight costs 50 MB or more.
constexpr int kMaxThreads = 8;

int encoderThreads() {
  const int cpus = av_cpu_count();
  return cpus < 1 ? 1 : cpus > kMaxThreads ? kMaxThreads : cpus;
}

// x264 keeps each frame of its look-ahead, B-frames included, at full size
// with a quarter-size copy beside it: about 100 MB a frame at 7680 x 4320.
// The look-ahead holds at most this many pixels of frames, and at least one
// frame: the full ten frames up to 2560 x 1440, four at 3840 x 2160, one at
// 8K, where x264 then needs about 850 MB in all.
constexpr uint64_t kLookaheadPixels = 40000000;

int x264Lookahead(uint32_t width, uint32_t height) {
  const uint64_t frames = kLookaheadPixels / (static_cast<uint64_t>(width) * height);
  return frames < 1 ? 1 : frames > 10 ? 10 : static_cast<int>(frames);
}

// The format's own settings; x264's look-ahead, and the B-frames inside it,
// sized to the picture.
void encoderSettings(const ClipFormat& format, uint32_t width, uint32_t height,
                     AVDictionary** settings) {
  setAll(settings, format.encoderSettings);
  if ((format.steps & kClipLookaheadBySize) != 0) {
    const int lookahead = x264Lookahead(width, height);
    const int bframes = lookahead - 1 < 3 ? lookahead - 1 : 3;
    char params[160];
    std::snprintf(params, sizeof params,
                  "me=dia:subme=1:partitions=none:sliced-threads=1:sync-lookahead=0:"
                  "rc-lookahead=%d:bframes=%d",
                  lookahead, bframes);
    av_dict_set(settings, "x264-params", params, 0);
  }
}

// FFV1 takes only slice counts that divide the picture into a grid of its
// liking, no slice larger than it can code, and none narrower or shorter
// than a pixel: four slices are too few at 8K, and a picture one pixel wide
// and taller than 288 takes none. Tried in this order until the encoder
// accepts one; the last resort is version 1, which has no slices at all.
// Pictures under kFfv1SlicedMin pixels either way go straight to version 1:
// FFmpeg (5.1) reads version 3 of a picture one or two pixels wide or high
// back wrong, whatever its slices (measured), and so small a picture gains
// nothing from them.
struct Ffv1Layout {
  const char* level;
  const char* slices;
};
const Ffv1Layout kFfv1Layouts[] = {{"3", "4"},  {"3", "6"},  {"3", "9"},  {"3", "12"},
                                   {"3", "16"}, {"3", "2"},  {"3", "1"},  {"1", nullptr}};
constexpr int kFfv1Unsliced = sizeof kFfv1Layouts / sizeof kFfv1Layouts[0] - 1;
constexpr uint32_t kFfv1SlicedMin = 16;

// A fresh encoder for the clip, set up for `format` (and for FFV1, the
// layout to try); the libraries' error code on failure, with no encoder left.
int openEncoder(const AVCodec* codec, const ClipFormat& format, AVPixelFormat pixels,
                uint32_t fps, const Ffv1Layout* layout) {
  avcodec_free_context(&clip.encoder);
  clip.encoder = avcodec_alloc_context3(codec);
  if (clip.encoder == nullptr) return AVERROR(ENOMEM);
  AVCodecContext* enc = clip.encoder;
  enc->width = static_cast<int>(clip.width);
  enc->height = static_cast<int>(clip.height);
  enc->pix_fmt = pixels;
  enc->time_base = AVRational{1, static_cast<int>(fps)};
  enc->framerate = AVRational{static_cast<int>(fps), 1};
  enc->sample_aspect_ratio = AVRational{1, 1};
  enc->thread_count = encoderThreads();
  if (pixels == AV_PIX_FMT_YUV420P) {
    // Converted with BT.709's matrix into limited range, and labelled so, so
    // that players turn it back into the same colours.
    enc->color_range = AVCOL_RANGE_MPEG;
    enc->colorspace = AVCOL_SPC_BT709;
    enc->color_primaries = AVCOL_PRI_BT709;
    enc->color_trc = AVCOL_TRC_BT709;
  }
  if (clip.format->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* settings = nullptr;
  encoderSettings(format, clip.width, clip.height, &settings);
  if (layout != nullptr) {
    av_dict_set(&settings, "level", layout->level, 0);
    if (layout->slices != nullptr) {
      av_dict_set(&settings, "slices", layout->slices, 0);
    } else {
      // Version 1 has neither slices nor their CRCs.
      av_dict_set(&settings, "slicecrc", "0", 0);
    }
  }
  const int ret = avcodec_open2(enc, codec, &settings);
  av_dict_free(&settings);
  if (ret < 0) avcodec_free_context(&clip.encoder);
  return ret;
}

// The .mp4 muxer's second pass reads what it wrote through a context of its
// own. Ours reads the clip's own descriptor at an offset of its own
// (pread), so the writes, which go on at another offset, never move it.
bool readableBack(FILE* stream) {
  const int flags = fcntl(fileno(stream), F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) == O_RDWR;
}

int readBack(void*, uint8_t* data, int size) {
  // Bytes the muxer handed over may still sit in the stream's buffer.
  if (std::fflush(clip.stream) != 0) return AVERROR(errno);
  ssize_t n;
  do {
    n = pread(fileno(clip.stream), data, static_cast<size_t>(size),
              static_cast<off_t>(clip.readBackAt));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  clip.readBackAt += n;
  return static_cast<int>(n);
}

int64_t seekReadBack(void*, int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return -1;
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_CUR) offset += clip.readBackAt;
  else if (whence != SEEK_SET) return AVERROR(EINVAL);
  if (offset < 0) return AVERROR(EINVAL);
  clip.readBackAt = offset;
  return offset;
}

int openReadBack(AVFormatContext*, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(ENOSYS);
  unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return AVERROR(ENOMEM);
  clip.readBackAt = 0;
  *pb = avio_alloc_context(buffer, kIoBufferSize, 0, nullptr, readBack, nullptr, seekReadBack);
  if (*pb == nullptr) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  return 0;
}

int closeReadBack(AVFormatContext*, AVIOContext* pb) {
  if (pb != nullptr) {
    av_freep(&pb->buffer);
    avio_context_free(&pb);
  }
  return 0;
}

}  // namespace

bool videoFormatAvailable(const ClipFormat* format, char* error, size_t errorSize) {
  if (format == nullptr) return true;
  if (avcodec_find_encoder_by_name(format->encoder) == nullptr ||
      av_guess_format(format->muxer, nullptr, nullptr) == nullptr) {
    std::snprintf(error, errorSize, "this build's FFmpeg has no %s encoder (%s)", format->codec,
                  format->encoder);
    return false;
  }
  return true;
}

bool videoOpen(FILE* stream, const ClipFormat& format, uint32_t width, uint32_t height,
               uint32_t fps, uint32_t pictureWidth, uint32_t pictureHeight, char* error,
               size_t errorSize) {
  freeClip();
  // Failures come back as return codes and become one line of ours; the
  // libraries' own chatter would break that.
  av_log_set_level(AV_LOG_QUIET);
  clip.writeErrno = 0;
  clip.stream = stream;
  clip.width = width;
  clip.height = height;
  clip.pictureWidth = pictureWidth;
  clip.pictureHeight = pictureHeight;
  if (!videoFormatAvailable(&format, error, errorSize)) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
  const AVPixelFormat pixels = kPixelFormats[format.pixels];

  const bool seekable = fseeko(stream, 0, SEEK_CUR) == 0;
  int ret = avformat_alloc_output_context2(&clip.format, nullptr, format.muxer, nullptr);
  if (ret < 0) return say(error, errorSize, "cannot start the container", ret);
  unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer != nullptr) {
    clip.io = avio_alloc_context(buffer, kIoBufferSize, 1, nullptr, nullptr, writeToStream,
                                 seekable ? seekStream : nullptr);
  }
  if (clip.io == nullptr) {
    av_free(buffer);
    freeClip();
    return say(error, errorSize, "cannot start the container", AVERROR(ENOMEM));
  }
  clip.format->pb = clip.io;
  clip.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  clip.videoStream = avformat_new_stream(clip.format, nullptr);
  clip.packet = av_packet_alloc();
  const bool yuv = format.pixels == kClipYuv420;
  if (!yuv) clip.canvas = newFrame(AV_PIX_FMT_0RGB32, width, height);
  if (format.pixels != kClipWords) clip.converted = newFrame(pixels, width, height);
  if (yuv) {
    clip.maps = static_cast<uint32_t*>(av_malloc_array(width + height, sizeof(uint32_t)));
    if (clip.maps != nullptr) {
      stretchMaps(pictureWidth, pictureHeight, width, height, clip.maps, clip.maps + width);
    }
  }
  if (clip.videoStream == nullptr || clip.packet == nullptr ||
      (!yuv && clip.canvas == nullptr) || (format.pixels != kClipWords && clip.converted == nullptr) ||
      (yuv && clip.maps == nullptr)) {
    freeClip();
    return say(error, errorSize, "cannot start the encoder", AVERROR(ENOMEM));
  }

  ret = AVERROR(ENOSYS);
  if ((format.steps & kClipSliceLayouts) != 0) {
    const bool small = width < kFfv1SlicedMin || height < kFfv1SlicedMin;
    for (int i = small ? kFfv1Unsliced : 0; i <= kFfv1Unsliced; ++i) {
      ret = openEncoder(codec, format, pixels, fps, &kFfv1Layouts[i]);
      if (ret != AVERROR(ENOSYS) && ret != AVERROR(EINVAL)) break;
    }
  } else {
    ret = openEncoder(codec, format, pixels, fps, nullptr);
  }
  if (ret < 0) {
    freeClip();
    return say(error, errorSize, "cannot start the encoder", ret);
  }
  AVCodecContext* enc = clip.encoder;
  ret = avcodec_parameters_from_context(clip.videoStream->codecpar, enc);
  if (ret < 0) {
    freeClip();
    return say(error, errorSize, "cannot start the encoder", ret);
  }
  clip.videoStream->time_base = enc->time_base;
  clip.videoStream->avg_frame_rate = enc->framerate;
  clip.videoStream->r_frame_rate = enc->framerate;

  if (format.pixels == kClipRgb24) {
    // Only the order of the bytes changes: swscale does that exactly.
    clip.convert = sws_getContext(enc->width, enc->height, AV_PIX_FMT_0RGB32, enc->width,
                                  enc->height, pixels, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (clip.convert == nullptr) {
      freeClip();
      return say(error, errorSize, "cannot start the colour conversion", AVERROR(EINVAL));
    }
  }

  AVDictionary* muxing = nullptr;
  setAll(&muxing, format.muxerSettings);
  if ((format.steps & kClipIndexFirst) != 0) {
    // The index (moov) goes before the frames, so that a player can start
    // before the whole file has arrived. Where the bytes can be read back,
    // the muxer writes the frames first and then moves them up behind the
    // index it knows only at the end; where they cannot (a pipe), fragments
    // that carry their own index follow an empty one.
    if (seekable && readableBack(stream)) {
      av_dict_set(&muxing, "movflags", "+faststart", 0);
      clip.format->io_open = openReadBack;
      clip.format->io_close2 = closeReadBack;
    } else {
      av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
    }
  }
  ret = avformat_write_header(clip.format, &muxing);
  av_dict_free(&muxing);
  if (ret < 0) {
    freeClip();
    return say(error, errorSize, "cannot write the clip's header", ret);
  }
  return true;
}

bool videoAddFrame(const Picture& picture, char* error, size_t errorSize) {
  if (clip.encoder == nullptr) {
    std::snprintf(error, errorSize, "no clip is open");
    return false;
  }
  if (picture.width != clip.pictureWidth || picture.height != clip.pictureHeight) {
    std::snprintf(error, errorSize, "a picture of another size than the clip's");
    return false;
  }
  if (clip.maps != nullptr) {
    // The encoder may still hold the previous frame.
    const int ret = av_frame_make_writable(clip.converted);
    if (ret < 0) return say(error, errorSize, "encoding failed", ret);
    const YuvPlanes planes = {{clip.converted->data[0], clip.converted->data[1],
                               clip.converted->data[2]},
                              {clip.converted->linesize[0], clip.converted->linesize[1],
                               clip.converted->linesize[2]}};
    stretchToYuv420(picture.pixels, picture.width, planes, clip.width, clip.height, clip.maps,
                    clip.maps + clip.width);
    return sendFrame(clip.converted, error, errorSize);
  }
  int ret = av_frame_make_writable(clip.canvas);
  if (ret < 0) return say(error, errorSize, "encoding failed", ret);
  ScaleTarget target;
  target.pixels = reinterpret_cast<uint32_t*>(clip.canvas->data[0]);
  target.pitch = clip.canvas->linesize[0] / 4;
  target.width = static_cast<int>(clip.width);
  target.height = static_cast<int>(clip.height);
  // The fourth byte is never shown; keep it out of the clip.
  const int w = static_cast<int>(picture.width);
  scaleNearest(picture.pixels, w, w, static_cast<int>(picture.height), target, 0, 0,
               target.width, target.height, 0x00FFFFFFu, 0);

  AVFrame* frame = clip.canvas;
  if (clip.convert != nullptr) {
    ret = av_frame_make_writable(clip.converted);
    if (ret < 0) return say(error, errorSize, "encoding failed", ret);
    sws_scale(clip.convert, clip.canvas->data, clip.canvas->linesize, 0, target.height,
              clip.converted->data, clip.converted->linesize);
    frame = clip.converted;
  }
  return sendFrame(frame, error, errorSize);
}

bool videoFinish(char* error, size_t errorSize) {
  if (clip.encoder == nullptr) {
    std::snprintf(error, errorSize, "no clip is open");
    return false;
  }
  int ret = avcodec_send_frame(clip.encoder, nullptr);
  bool ok = ret >= 0 ? drainPackets(error, errorSize) : say(error, errorSize, "encoding failed", ret);
  if (ok) {
    ret = av_write_trailer(clip.format);
    if (ret < 0) ok = say(error, errorSize, "writing the clip failed", ret);
  }
  if (ok && clip.writeErrno != 0) ok = say(error, errorSize, "writing the clip failed", 0);
  freeClip();
  return ok;
}

void videoAbandon() { freeClip(); }

#else  // no FFmpeg in this build

bool videoFormatAvailable(const ClipFormat*, char* error, size_t errorSize) {
  std::snprintf(error, errorSize, "--video is not available in this build (no FFmpeg)");
  return false;
}

bool videoOpen(FILE*, const ClipFormat& format, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
               char* error, size_t errorSize) {
  return videoFormatAvailable(&format, error, errorSize);
}

bool videoAddFrame(const Picture&, char* error, size_t errorSize) {
  return videoFormatAvailable(nullptr, error, errorSize);
}

bool videoFinish(char* error, size_t errorSize) {
  return videoFormatAvailable(nullptr, error, errorSize);
}

void videoAbandon() {}

#endif
