// Our raw DEFLATE decoder against zlib: zlib's streams at every level and
// of every block type inflate to what went in; hand-made malformed streams
// are refused with their reason; randomly damaged streams are taken or
// refused exactly as zlib takes or refuses them; a stream that would
// inflate past the limit is refused when it reaches it. Then the compressed
// form of a schedule, base64url and all.
#include "replay/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "replay/deflate_schedule.h"

namespace {

std::vector<uint8_t> deflateWith(const std::string& input, int level, int strategy) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's verdict on a raw stream with an output limit, as ours is given:
// taken only when it ends with its final block, with no byte left over,
// within the limit.
bool zlibInflate(const std::vector<uint8_t>& data, size_t limit, std::vector<uint8_t>& out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  inflateInit2(&z, -15);
  out.assign(limit + 1, 0);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool taken = status == Z_STREAM_END && z.avail_in == 0 && z.total_out <= limit;
  out.resize(z.total_out);
  inflateEnd(&z);
  return taken;
}

// Ours, into a buffer of exactly `limit` bytes.
bool ours(const std::vector<uint8_t>& data, size_t limit, std::vector<uint8_t>& out,
          std::string& why) {
  static uint8_t buffer[kMaxInflated];
  size_t length = 0;
  const char* reason = "";
  const bool ok = inflateRaw(data.data(), data.size(), buffer, limit, length, reason);
  out.assign(buffer, buffer + length);
  why = reason;
  return ok;
}

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Inputs of every kind: a schedule such as Share writes, text that repeats,
// bytes that do not, and nothing.
std::vector<std::string> inputs() {
  uint32_t state = 3;
  std::string schedule;
  for (int i = 0; i < 3000; ++i) {
    schedule += std::to_string(i * 37) + ":p" + std::to_string(1 + nextRandom(state) % 64) + "." +
                std::to_string(nextRandom(state) % 256) + ".0.";
    for (int k = 0; k < 20; ++k) schedule += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvw"[nextRandom(state) % 49];
    schedule += ",";
  }
  std::string random;
  for (int i = 0; i < 70000; ++i) random += static_cast<char>(nextRandom(state) & 0xFF);
  std::string repeating;
  for (int i = 0; i < 20000; ++i) repeating += "0-99:A,";
  return {schedule, random, repeating, "", "a"};
}

TEST(ReplayInflate, ZlibStreamsOfEveryLevelAndBlockTypeInflateToTheirInput) {
  bool seen[3] = {false, false, false};
  for (const std::string& input : inputs()) {
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
        const std::vector<uint8_t> stream = deflateWith(input, level, strategy);
        ASSERT_FALSE(stream.empty());
        seen[(stream[0] >> 1) & 3u] = true;
        std::vector<uint8_t> out;
        std::string why;
        ASSERT_TRUE(ours(stream, kMaxInflated, out, why)) << level << " " << strategy << ": " << why;
        ASSERT_EQ(std::string(out.begin(), out.end()), input) << level << " " << strategy;
      }
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << "stored, fixed and dynamic blocks all met";
}

// Writes bits least significant first, as DEFLATE packs them; Huffman
// codes go most significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << used);
      ++used;
    }
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
  }
  // A fixed block's literal or length symbol.
  void fixedSymbol(int s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + s - 144, 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + s - 280, 8);
  }
};

// A dynamic block's header whose code-length code has two one-bit codes,
// '0' for length `zero` and '1' for length `one` (each one of 0..15), the
// lengths then given by `lengths`, one bit each.
std::vector<uint8_t> dynamicBlock(int literals, int distances, int zero, int one,
                                  const std::vector<int>& lengths) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(static_cast<uint32_t>(literals - 257), 5);
  w.bits(static_cast<uint32_t>(distances - 1), 5);
  w.bits(15, 4);  // all 19 code-length lengths
  for (int i = 0; i < 19; ++i) w.bits(kOrder[i] == zero || kOrder[i] == one ? 1 : 0, 3);
  const int low = zero < one ? zero : one;
  for (int length : lengths) w.bits(length == low ? 0 : 1, 1);
  return w.bytes;
}

TEST(ReplayInflate, MalformedStreamsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    const char* why;
  };
  std::vector<Case> cases = {
      {"nothing", {}, "it is empty"},
      {"a block of type 3", {0x07}, "a block of type 3"},
      {"a stored block's complement wrong", {0x01, 0x05, 0x00, 0x00, 0x00},
       "a stored block's length does not match its complement"},
      {"a stored block cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}, "it ends early"},
      {"a stored block without its length", {0x01, 0x05}, "it ends early"},
      {"a last block never comes", {0x00, 0x00, 0x00, 0xFF, 0xFF}, "it ends early"},
      {"a byte after the final block", {0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00},
       "bytes follow its final block"},
  };
  {
    BitWriter w;  // a match before anything was written
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol(257);
    w.code(0, 5);
    w.fixedSymbol(256);
    cases.push_back({"a distance before the start", w.bytes, "a distance reaches before its start"});
  }
  {
    BitWriter w;  // 'a', then a match three back
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('a');
    w.fixedSymbol(257);
    w.code(2, 5);
    w.fixedSymbol(256);
    cases.push_back({"a distance one past the start", w.bytes, "a distance reaches before its start"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol(286);
    cases.push_back({"length symbol 286", w.bytes, "a length code out of range"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('a');
    w.fixedSymbol(257);
    w.code(30, 5);
    cases.push_back({"distance symbol 30", w.bytes, "a code names no distance"});
  }
  // Dynamic headers: 256 literals of eight bits, and then...
  std::vector<int> lengths(256, 8);
  {
    std::vector<int> l = lengths;
    l.push_back(0);  // no end-of-block
    l.push_back(0);
    cases.push_back({"no end-of-block code", dynamicBlock(257, 1, 0, 8, l), "no end-of-block code"});
  }
  {
    std::vector<int> l(200, 8);
    l.resize(256, 0);
    l.push_back(8);
    l.push_back(0);
    cases.push_back({"an incomplete literal code", dynamicBlock(257, 1, 0, 8, l),
                     "the literal and length code is not a whole code"});
  }
  {
    std::vector<int> l = lengths;
    l.push_back(8);  // 257 codes of eight bits: one too many
    l.push_back(0);
    cases.push_back({"an over-subscribed literal code", dynamicBlock(257, 1, 0, 8, l),
                     "the literal and length code is not a whole code"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(30, 5);  // 287 literal and length codes
    w.bits(0, 5);
    w.bits(0, 4);
    cases.push_back({"287 literal and length codes", w.bytes, "more literal or distance codes than there are"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(30, 5);  // 31 distance codes
    w.bits(0, 4);
    cases.push_back({"31 distance codes", w.bytes, "more literal or distance codes than there are"});
  }
  {
    BitWriter w;  // code lengths: three of one bit
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(i < 3 ? 1 : 0, 3);
    cases.push_back({"an over-subscribed code of code lengths", w.bytes,
                     "the code of its code lengths is not a whole code"});
  }
  {
    BitWriter w;  // code lengths: one of one bit
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(i == 3 ? 1 : 0, 3);
    cases.push_back({"an incomplete code of code lengths", w.bytes,
                     "the code of its code lengths is not a whole code"});
  }
  // The code-length code: '0' is 16 (repeat the previous) or 18 (zeros),
  // '1' length 8.
  cases.push_back({"a repeat with nothing before it", dynamicBlock(257, 1, 16, 8, {16}),
                   "a repeat of a code length with none before it"});
  {
    // 250 lengths of eight, then 138 zeros where 8 lengths are left.
    BitWriter more;
    more.bytes = dynamicBlock(257, 1, 8, 18, std::vector<int>(250, 8));
    const int usedBits = 3 + 5 + 5 + 4 + 19 * 3 + 250;
    more.used = usedBits % 8 == 0 ? 8 : usedBits % 8;
    more.bits(1, 1);    // 18: zeros
    more.bits(127, 7);  // 138 of them
    cases.push_back({"a repeat past the lengths", more.bytes, "a repeat runs past the code lengths"});
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_FALSE(ours(c.stream, kMaxInflated, out, why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    std::vector<uint8_t> reference;
    EXPECT_FALSE(zlibInflate(c.stream, kMaxInflated, reference)) << c.what << ": zlib takes it";
  }
  // The one-bit end-of-block alone, whole: an empty block zlib takes too.
  std::vector<int> l(256, 0);
  l.push_back(1);
  l.push_back(0);
  std::vector<uint8_t> stream = dynamicBlock(257, 1, 0, 1, l);
  BitWriter w;
  w.bytes = stream;
  const int usedBits = 3 + 5 + 5 + 4 + 19 * 3 + 258;
  w.used = usedBits % 8 == 0 ? 8 : usedBits % 8;
  w.bits(0, 1);
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(ours(w.bytes, kMaxInflated, out, why)) << why;
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(zlibInflate(w.bytes, kMaxInflated, out));
}

TEST(ReplayInflate, EveryCutAndDamageIsJudgedAsZlibJudgesIt) {
  uint32_t state = 17;
  int taken = 0;
  int refused = 0;
  const std::vector<std::string> all = inputs();
  for (size_t which : {0u, 2u, 3u, 4u}) {  // not the random bytes: stored blocks only
    const std::string input = all[which].substr(0, 20000);
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::vector<uint8_t> stream = deflateWith(input, level, strategy);
        // Every strict prefix is refused.
        for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 60) {
          std::vector<uint8_t> out;
          std::string why;
          ASSERT_FALSE(ours(std::vector<uint8_t>(stream.begin(), stream.begin() + cut), kMaxInflated,
                            out, why))
              << cut;
        }
        // Damage: bits flipped, bytes replaced.
        for (int round = 0; round < 150; ++round) {
          std::vector<uint8_t> damaged = stream;
          const int hits = 1 + static_cast<int>(nextRandom(state) % 3);
          for (int h = 0; h < hits; ++h) {
            // Mostly near the start, where the codes are.
            const size_t at = nextRandom(state) % 2 == 0 ? nextRandom(state) % (damaged.size() < 64 ? damaged.size() : 64)
                                                        : nextRandom(state) % damaged.size();
            if (nextRandom(state) % 2 == 0) {
              damaged[at] ^= static_cast<uint8_t>(1u << (nextRandom(state) % 8));
            } else {
              damaged[at] = static_cast<uint8_t>(nextRandom(state));
            }
          }
          const size_t limit = 1 + nextRandom(state) % 40000;
          std::vector<uint8_t> want;
          std::vector<uint8_t> got;
          std::string why;
          const bool zlibTakes = zlibInflate(damaged, limit, want);
          const bool weTake = ours(damaged, limit, got, why);
          ASSERT_EQ(weTake, zlibTakes) << "level " << level << " round " << round << ": " << why;
          if (weTake) {
            ASSERT_EQ(got, want);
            ++taken;
          } else {
            ++refused;
          }
        }
      }
    }
  }
  EXPECT_GT(taken, 20);
  EXPECT_GT(refused, 500);
}

TEST(ReplayInflate, AStreamThatInflatesPastTheLimitIsRefusedThere) {
  const std::string exactly(kMaxInflated, '0');
  const std::vector<uint8_t> fits = deflateWith(exactly, 9, Z_DEFAULT_STRATEGY);
  const std::vector<uint8_t> bomb = deflateWith(exactly + "0", 9, Z_DEFAULT_STRATEGY);
  EXPECT_LT(bomb.size(), 2048u) << "a megabyte from a couple of kilobytes";
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(ours(fits, kMaxInflated, out, why)) << why;
  EXPECT_EQ(out.size(), kMaxInflated);
  EXPECT_FALSE(ours(bomb, kMaxInflated, out, why));
  EXPECT_EQ(why, "it inflates past the limit");
  EXPECT_EQ(out.size(), 0u);
  // Stored blocks past it, too.
  const std::vector<uint8_t> stored = deflateWith(exactly + "0", 0, Z_DEFAULT_STRATEGY);
  EXPECT_FALSE(ours(stored, kMaxInflated, out, why));
  EXPECT_EQ(why, "it inflates past the limit");
  // As a schedule: one line, nothing run.
  static char packed[kMaxInflated];
  const size_t n = compressSchedule((exactly + "0").data(), exactly.size() + 1, packed, sizeof packed, 9);
  ASSERT_GT(n, 0u);
  const char* plain = nullptr;
  size_t plainLength = 0;
  char error[512];
  EXPECT_FALSE(inflateSchedule(packed, n, plain, plainLength, error, sizeof error));
  EXPECT_EQ(std::string(error), "--keys: the compressed schedule '" + std::string(packed, 40) +
                                    "...' holds more than 1048576 characters");
}

TEST(ReplayInflate, Base64UrlAndTheCompressedSchedule) {
  const std::pair<const char*, const char*> decoded[] = {
      {"", ""}, {"YQ", "a"}, {"YWI", "ab"}, {"YWJj", "abc"}, {"YQ==", "a"}, {"YWI=", "ab"},
      {"-_8", "\xfb\xff"},
  };
  for (const auto& [text, bytes] : decoded) {
    uint8_t out[16];
    size_t n = 0;
    ASSERT_TRUE(decodeBase64Url(text, std::strlen(text), out, sizeof out, n)) << text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), bytes) << text;
  }
  for (const char* text : {"Y", "YWJjZ", "YQ===", "Y=Q", "+/8", "YW I", "YQ%3D", "YWJj\n"}) {
    uint8_t out[16];
    size_t n = 0;
    EXPECT_FALSE(decodeBase64Url(text, std::strlen(text), out, sizeof out, n)) << text;
  }
  uint8_t one[1];
  size_t n = 0;
  EXPECT_FALSE(decodeBase64Url("YWI", 3, one, sizeof one, n)) << "no room";

  const std::string schedule = "0:P,100-199:A,150:ru0.06v0.03f0.02k0.055,120:p4.17.200.YYYB3";
  char packed[512];
  const size_t length = compressSchedule(schedule.data(), schedule.size(), packed, sizeof packed);
  ASSERT_GT(length, 1u);
  EXPECT_EQ(packed[0], '~');
  const char* plain = nullptr;
  size_t plainLength = 0;
  char error[512] = "";
  ASSERT_TRUE(inflateSchedule(packed, length, plain, plainLength, error, sizeof error)) << error;
  EXPECT_EQ(std::string(plain, plainLength), schedule);
  const std::pair<std::string, std::string> bad[] = {
      {"~", "--keys: a compressed schedule is '~' and base64url text (A-Z a-z 0-9 - _), got '~'"},
      {"~YQ+", "--keys: a compressed schedule is '~' and base64url text (A-Z a-z 0-9 - _), got '~YQ+'"},
      {"~Bw", "--keys: the compressed schedule '~Bw' is not a raw DEFLATE stream: a block of type 3"},
      {"~AAAA", "--keys: the compressed schedule '~AAAA' is not a raw DEFLATE stream: it ends early"},
      {std::string(packed, length - 4),  // three bytes short
       "--keys: the compressed schedule '" + std::string(packed, 40) +
           "...' is not a raw DEFLATE stream: it ends early"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_FALSE(inflateSchedule(text.data(), text.size(), plain, plainLength, error, sizeof error))
        << text;
    EXPECT_EQ(std::string(error), message);
  }
}

}  // namespace
