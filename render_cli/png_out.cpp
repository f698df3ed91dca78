#include "render_cli/png_out.h"

#include "common/grid.h"

#ifdef TARNEL_HAVE_PNG

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMaxScale = 16;
// One output row at the largest scale: 256 cells x 16 pixels x 3 bytes.
png_byte rowBuffer[kGridSide * kMaxScale * 3];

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

bool writeSurfacePng(FILE* stream, const uint32_t* surface, uint32_t scale, char* error,
                     size_t errorSize) {
  if (scale < 1 || scale > kMaxScale) {
    std::snprintf(error, errorSize, "PNG scale %u out of range", static_cast<unsigned>(scale));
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
  const uint32_t side = kGridSide * scale;
  png_set_write_fn(png, stream, onPngWrite, onPngFlush);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kGridSide; ++y) {
    png_bytep out = rowBuffer;
    for (int x = 0; x < kGridSide; ++x) {
      const uint32_t p = surface[y * kGridSide + x];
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

bool writeSurfacePng(FILE*, const uint32_t*, uint32_t, char* error, size_t errorSize) {
  std::snprintf(error, errorSize, "this build has no PNG support");
  return false;
}

#endif
