#include "replay/inflate.h"

#include <cstdio>
#include <cstring>

#include "common/quoted.h"

namespace {

// Reads the stream's bits, least significant first within each byte.
struct Bits {
  const uint8_t* data;
  size_t n;
  size_t at;        // the next byte to load
  uint32_t buffer;  // bits loaded and not yet taken, in its low `count` bits
  int count;
  bool short_;      // asked for bits past the end
};

// The next `want` bits (0..16) as a number, the first bit lowest; 0 once
// the stream has ended, with `short_` set.
uint32_t take(Bits& b, int want) {
  while (b.count < want) {
    if (b.at == b.n) {
      b.short_ = true;
      return 0;
    }
    b.buffer |= static_cast<uint32_t>(b.data[b.at++]) << b.count;
    b.count += 8;
  }
  const uint32_t value = b.buffer & ((1u << want) - 1u);
  b.buffer >>= want;
  b.count -= want;
  return value;
}

// A canonical Huffman code: how many codes of each length 1..15, and the
// symbols in code order. Decoded one bit at a time, as RFC 1951 reads them.
constexpr int kMaxBits = 15;
struct Code {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[288];
};

// Builds `code` from the lengths of `symbols` symbols. Refuses a set that
// over-subscribes, and one that is incomplete unless `singleAllowed` and it
// holds one code of one bit (zlib's rule for literal and distance codes);
// a set of no codes at all is taken when `emptyAllowed` (any code then
// names no symbol).
bool build(Code& code, const uint8_t* lengths, int symbols, bool singleAllowed, bool emptyAllowed) {
  std::memset(code.count, 0, sizeof code.count);
  for (int s = 0; s < symbols; ++s) ++code.count[lengths[s]];
  if (code.count[0] == symbols) return emptyAllowed;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= code.count[len];
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0) {
    int used = 0;
    for (int len = 1; len <= kMaxBits; ++len) used += code.count[len];
    if (!(singleAllowed && used == 1 && code.count[1] == 1)) return false;
  }
  uint16_t offset[kMaxBits + 1];
  offset[1] = 0;
  for (int len = 1; len < kMaxBits; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + code.count[len]);
  for (int s = 0; s < symbols; ++s) {
    if (lengths[s] != 0) code.symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  return true;
}

// The next symbol, or -1 for a code that names none (or the stream's end).
int decode(Bits& b, const Code& code) {
  int value = 0;  // the bits read so far, as a code
  int first = 0;  // the first code of this length
  int index = 0;  // its symbol's place
  for (int len = 1; len <= kMaxBits; ++len) {
    value |= static_cast<int>(take(b, 1));
    if (b.short_) return -1;
    const int count = code.count[len];
    if (value - first < count) return code.symbol[index + (value - first)];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Output {
  uint8_t* out;
  size_t size;
  size_t length;
};

// One block's literals, lengths and distances, up to its end-of-block.
bool inflateCodes(Bits& b, Output& o, const Code& lengths, const Code& distances,
                  const char*& why) {
  for (;;) {
    const int symbol = decode(b, lengths);
    if (symbol < 0) {
      why = b.short_ ? "it ends early" : "a code names no literal or length";
      return false;
    }
    if (symbol < 256) {
      if (o.length == o.size) {
        why = "it inflates past the limit";
        return false;
      }
      o.out[o.length++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) return true;
    const int l = symbol - 257;
    if (l >= 29) {
      why = "a length code out of range";
      return false;
    }
    const size_t length = kLengthBase[l] + take(b, kLengthExtra[l]);
    const int d = decode(b, distances);
    if (d < 0 || d >= 30) {
      why = b.short_ ? "it ends early" : "a code names no distance";
      return false;
    }
    const size_t distance = kDistanceBase[d] + take(b, kDistanceExtra[d]);
    if (b.short_) {
      why = "it ends early";
      return false;
    }
    if (distance > o.length) {
      why = "a distance reaches before its start";
      return false;
    }
    if (length > o.size - o.length) {
      why = "it inflates past the limit";
      return false;
    }
    // Byte by byte: a copy may overlap what it writes.
    for (size_t k = 0; k < length; ++k) {
      o.out[o.length] = o.out[o.length - distance];
      ++o.length;
    }
  }
}

Code lengthCode;
Code distanceCode;
Code lengthsCode;  // the code of the code lengths of a dynamic block

void fixedCodes() {
  static bool built = false;
  static Code fixedLengths;
  static Code fixedDistances;
  if (!built) {
    uint8_t lengths[288];
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build(fixedLengths, lengths, 288, false, false);
    uint8_t distances[30 + 2];
    for (uint8_t& d : distances) d = 5;
    build(fixedDistances, distances, 32, false, false);
    built = true;
  }
  lengthCode = fixedLengths;
  distanceCode = fixedDistances;
}

bool dynamicCodes(Bits& b, const char*& why) {
  const int literals = static_cast<int>(take(b, 5)) + 257;
  const int distances = static_cast<int>(take(b, 5)) + 1;
  const int lengthCodes = static_cast<int>(take(b, 4)) + 4;
  if (b.short_) {
    why = "it ends early";
    return false;
  }
  if (literals > 286 || distances > 30) {
    why = "more literal or distance codes than there are";
    return false;
  }
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t lengths[286 + 30];
  std::memset(lengths, 0, 19);
  for (int i = 0; i < lengthCodes; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(take(b, 3));
  if (b.short_) {
    why = "it ends early";
    return false;
  }
  if (!build(lengthsCode, lengths, 19, false, false)) {
    why = "the code of its code lengths is not a whole code";
    return false;
  }
  const int total = literals + distances;
  for (int i = 0; i < total;) {
    const int symbol = decode(b, lengthsCode);
    if (symbol < 0) {
      why = b.short_ ? "it ends early" : "a code names no code length";
      return false;
    }
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    int times = 0;
    if (symbol == 16) {
      if (i == 0) {
        why = "a repeat of a code length with none before it";
        return false;
      }
      repeated = lengths[i - 1];
      times = 3 + static_cast<int>(take(b, 2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(take(b, 3));
    } else {
      times = 11 + static_cast<int>(take(b, 7));
    }
    if (b.short_) {
      why = "it ends early";
      return false;
    }
    if (times > total - i) {
      why = "a repeat runs past the code lengths";
      return false;
    }
    for (int k = 0; k < times; ++k) lengths[i++] = repeated;
  }
  if (lengths[256] == 0) {
    why = "no end-of-block code";
    return false;
  }
  if (!build(lengthCode, lengths, literals, true, false)) {
    why = "the literal and length code is not a whole code";
    return false;
  }
  if (!build(distanceCode, lengths + literals, distances, true, true)) {
    why = "the distance code is not a whole code";
    return false;
  }
  return true;
}

// The stream's bytes and the schedule it gives.
uint8_t compressed[kMaxInflated / 4 * 3 + 3];
char inflated[kMaxInflated];

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

bool inflateRaw(const uint8_t* data, size_t n, uint8_t* out, size_t outSize, size_t& outLength,
                const char*& why) {
  Bits b = {data, n, 0, 0, 0, false};
  Output o = {out, outSize, 0};
  outLength = 0;
  why = "";
  if (n == 0) {
    why = "it is empty";
    return false;
  }
  for (bool last = false; !last;) {
    last = take(b, 1) != 0;
    const uint32_t type = take(b, 2);
    if (b.short_) {
      why = "it ends early";
      return false;
    }
    if (type == 0) {
      // Stored: from the next byte, LEN and its complement, then LEN bytes.
      b.buffer = 0;
      b.count = 0;
      if (b.n - b.at < 4) {
        why = "it ends early";
        return false;
      }
      const size_t length = data[b.at] | static_cast<size_t>(data[b.at + 1]) << 8;
      const size_t complement = data[b.at + 2] | static_cast<size_t>(data[b.at + 3]) << 8;
      b.at += 4;
      if (length != (~complement & 0xFFFFu)) {
        why = "a stored block's length does not match its complement";
        return false;
      }
      if (b.n - b.at < length) {
        why = "it ends early";
        return false;
      }
      if (length > o.size - o.length) {
        why = "it inflates past the limit";
        return false;
      }
      std::memcpy(o.out + o.length, data + b.at, length);
      o.length += length;
      b.at += length;
    } else if (type == 1 || type == 2) {
      if (type == 1) {
        fixedCodes();
      } else if (!dynamicCodes(b, why)) {
        return false;
      }
      if (!inflateCodes(b, o, lengthCode, distanceCode, why)) return false;
    } else {
      why = "a block of type 3";
      return false;
    }
  }
  // Whole bytes left over were never part of the stream. Bits of the last
  // byte past the final block are padding.
  if (b.at != b.n) {
    why = "bytes follow its final block";
    return false;
  }
  outLength = o.length;
  return true;
}

bool decodeBase64Url(const char* text, size_t n, uint8_t* out, size_t outSize, size_t& outLength) {
  outLength = 0;
  size_t end = n;
  while (end > 0 && n - end < 2 && text[end - 1] == '=') --end;
  if (end % 4 == 1) return false;
  uint32_t group = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    const int v = base64Value(text[i]);
    if (v < 0) return false;
    group = (group << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      if (outLength == outSize) return false;
      out[outLength++] = static_cast<uint8_t>(group >> bits);
      group &= (1u << bits) - 1u;
    }
  }
  return true;
}

bool inflateSchedule(const char* text, size_t n, const char*& plain, size_t& plainLength,
                     char* error, size_t errorSize) {
  size_t bytes = 0;
  if (n < 2 || !decodeBase64Url(text + 1, n - 1, compressed, sizeof compressed, bytes)) {
    return failQuotedBytes(error, errorSize,
                           "--keys: a compressed schedule is '~' and base64url text (A-Z a-z 0-9 - "
                           "_), got '%s'",
                           text, n);
  }
  size_t length = 0;
  const char* why = "";
  if (!inflateRaw(compressed, bytes, reinterpret_cast<uint8_t*>(inflated), sizeof inflated, length,
                  why)) {
    char format[160];
    if (std::strcmp(why, "it inflates past the limit") == 0) {
      std::snprintf(format, sizeof format,
                    "--keys: the compressed schedule '%%s' holds more than %lu characters",
                    static_cast<unsigned long>(kMaxInflated));
    } else {
      std::snprintf(format, sizeof format,
                    "--keys: the compressed schedule '%%s' is not a raw DEFLATE stream: %s", why);
    }
    return failQuotedBytes(error, errorSize, format, text, n);
  }
  plain = inflated;
  plainLength = length;
  return true;
}
