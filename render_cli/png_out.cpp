#include "render_cli/png_out.h"

#ifdef TARNEL_HAVE_PNG

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMaxScale = 16;
// One output row of the widest picture at the largest scale, 3 bytes a pixel.
png_byte rowBuffer[kMaxPictureSide * kMaxScale * 3];

char pngMessage[160];
// The system's reason when a write fails: libpng's own message for it
// ("Write Error") says nothing about the cause.
int writeErrno;

void onPngWrite(png_structp png, png_bytep data, size_t length) {
  FILE* stream = static_cast<FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fwrite(data, 1, length, stream) != length) {
    writeErrno = errno != 0 ? errno : EIO;
    png_error(png, "Write Error");
  }
}

void onPngFlush(png_structp png) {
  FILE* stream = static_cast<FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fflush(stream) != 0) {
    writeErrno = errno != 0 ? errno : EIO;
    png_error(png, "Flush Error");
  }
}

void onPngError(png_structp png, png_const_charp message) {
  std::snprintf(pngMessage, sizeof pngMessage, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool pngSupported() { return true; }

bool writePicturePng(FILE* stream, const Picture& picture, uint32_t scale, char* error,
                     size_t errorSize) {
  if (scale < 1 || scale > kMaxScale) {
    std::snprintf(error, errorSize, "PNG scale %u out of range", static_cast<unsigned>(scale));
    return false;
  }
  if (picture.width < 1 || picture.height < 1 || picture.width > kMaxPictureSide ||
      picture.height > kMaxPictureSide) {
    std::snprintf(error, errorSize, "cannot make a PNG of a %lux%lu picture",
                  static_cast<unsigned long>(picture.width),
                  static_cast<unsigned long>(picture.height));
    return false;
  }
  pngMessage[0] = '\0';
  writeErrno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError,
                                            onPngWarning);
  if (png == nullptr) {
    std::snprintf(error, errorSize, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(error, errorSize, "libpng could not start");
    return false;
  }
  // Nothing with a destructor lives between here and the longjmp target.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (writeErrno != 0) {
      std::snprintf(error, errorSize, "%s", std::strerror(writeErrno));
    } else {
      std::snprintf(error, errorSize, "libpng: %s", pngMessage);
    }
    return false;
  }
  png_set_write_fn(png, stream, onPngWrite, onPngFlush);
  png_set_IHDR(png, info, picture.width * scale, picture.height * scale, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < picture.height; ++y) {
    png_bytep out = rowBuffer;
    const uint32_t* row = picture.pixels + static_cast<size_t>(y) * picture.width;
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t p = row[x];
      for (uint32_t k = 0; k < scale; ++k) {
        *out++ = static_cast<png_byte>((p >> 16) & 0xFF);  // red
        *out++ = static_cast<png_byte>((p >> 8) & 0xFF);   // green
        *out++ = static_cast<png_byte>(p & 0xFF);          // blue
      }
    }
    for (uint32_t k = 0; k < scale; ++k) png_write_row(png, rowBuffer);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

#else

bool pngSupported() { return false; }

bool writePicturePng(FILE*, const Picture&, uint32_t, char* error, size_t errorSize) {
  std::snprintf(error, errorSize, "this build has no PNG support");
  return false;
}

#endif
