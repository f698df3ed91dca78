/*
 * Deflates text with zlib into raw DEFLATE and writes it as '~' plus unpadded base64url.
 * compressLinkFragment finds a fragment's keys= value and puts that compressed form in its place
 * only when it comes out strictly shorter, copying the text before and after unchanged.
 */
#include "replay/deflate_schedule.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

size_t compressSchedule(const char* text, size_t n, char* out, size_t outSize, int level) {
  if (outSize > 0) out[0] = '\0';
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Window bits -15: raw DEFLATE, no zlib header or check value.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  // deflateBound is zlib's worst case for n input bytes, so the single Z_FINISH call below has
  // room to end the stream; any other status returns 0.
  std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(n)) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
  z.avail_in = static_cast<uInt>(n);
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&z, Z_FINISH);
  const size_t bytes = z.total_out;
  deflateEnd(&z);
  if (status != Z_STREAM_END) return 0;
  // One character per six bits, rounded up, plus '~': 5 bytes are 40 bits, (40 + 5) / 6 = 7
  // characters, length 8.
  const size_t length = 1 + (bytes * 8 + 5) / 6;
  if (length + 1 > outSize) return 0;
  size_t o = 0;
  out[o++] = '~';
  uint32_t group = 0;
  int bits = 0;
  for (size_t i = 0; i < bytes; ++i) {
    // Only the low `bits` bits of group are pending; older bits shifted past them are dropped by
    // the & 63.
    group = (group << 8) | packed[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out[o++] = kBase64Url[(group >> bits) & 63u];
    }
  }
  // A leftover 2 or 4 bits is padded with zero bits on the right into one last character.
  if (bits > 0) out[o++] = kBase64Url[(group << (6 - bits)) & 63u];
  out[o] = '\0';
  return o;
}

size_t compressLinkFragment(const char* fragment, size_t n, char* out, size_t outSize, int level) {
  if (outSize > 0) out[0] = '\0';
  const char* keys = nullptr;
  // The match must start the fragment or follow '&' or '#', and the bound i + 6 <= n needs a byte
  // after "keys=".
  for (size_t i = 0; i + 6 <= n; ++i) {
    if (std::memcmp(fragment + i, "keys=", 5) == 0 && (i == 0 || fragment[i - 1] == '&' ||
                                                        fragment[i - 1] == '#')) {
      keys = fragment + i + 5;
      break;
    }
  }
  size_t keysLength = 0;
  if (keys != nullptr) {
    while (keys + keysLength < fragment + n && keys[keysLength] != '&') ++keysLength;
  }
  std::vector<char> packed(keysLength + 64 + keysLength / 2);
  const size_t p = keys != nullptr
                       ? compressSchedule(keys, keysLength, packed.data(), packed.size(), level)
                       : 0;
  // A failed or unhelpful compression gives p == 0 or p >= keysLength, and the fragment is copied
  // whole.
  const bool shorter = p > 0 && p < keysLength;
  const size_t before = shorter ? static_cast<size_t>(keys - fragment) : n;
  const size_t after = shorter ? n - before - keysLength : 0;
  const size_t total = shorter ? before + p + after : n;
  if (total + 1 > outSize) return 0;
  std::memcpy(out, fragment, before);
  if (shorter) {
    std::memcpy(out + before, packed.data(), p);
    std::memcpy(out + before + p, keys + keysLength, after);
  }
  out[total] = '\0';
  return total;
}
