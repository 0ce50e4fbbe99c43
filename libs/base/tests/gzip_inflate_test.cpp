/*
 * Checks streaming gzip decoding on files assembled in memory: zlib supplies the raw deflate data
 * and the checksums, and the helpers here write the headers and trailers around it, so that a
 * single byte can be damaged or cut at a known place. Two drivers feed the results through in
 * chosen chunk sizes. One runs GzipInflater, which stops at the end of a member and is reset by
 * the caller; the other runs GzipMembers, which goes from member to member itself and has to be
 * told when the input is over. The tests repeat their tables of cases over several chunk sizes,
 * since the outcome must not depend on them.
 */
#include "orvan/base/gzip_inflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace base = orvan::base;
using Result = base::GzipInflater::Result;

namespace {

// The seed is fixed and the raw mt19937 output is set by the standard, so the text is the same on
// every run. The literal has 9 characters, so the index 0 to 8 never reaches its closing zero.
std::string sample(std::size_t n) {
  std::mt19937 rng(7);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back("ACGTN\n@+I"[rng() % 9]);
  return s;
}

// Negative window bits make zlib write bare deflate data without a header or checksum of its own,
// which member() adds in gzip form.
std::string raw_deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets the single deflate call with Z_FINISH complete; total_out then
  // gives the real length.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Lowest byte first, as gzip stores numbers: 1000 (0x3e8) becomes e8 03 00 00.
void put32(std::string& s, unsigned long v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A member with the optional header fields the flags ask for.
std::string member(const std::string& data, unsigned flags = 0) {
  // The ten fixed bytes: two of magic, the method, the flags, four of time, the extra flags and
  // the system. The optional fields must follow in the order of the tests below.
  std::string h = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\x03'};
  // A two-byte length of 5, then five bytes. The explicit 7 keeps the zero byte inside the string,
  // and the split literal stops the hex escape from taking in the "e" of "extra".
  if (flags & 4)
    h += std::string(
        "\x05\x00"
        "extra",
        7);
  // The count of 8 takes in the literal's closing zero, which ends the field; the same holds for
  // the 10 of the comment.
  if (flags & 8) h += std::string("name.fq", 8);
  if (flags & 16) h += std::string("a comment", 10);
  // Last, because it covers every header byte before it; only the low 16 bits of the CRC-32 are
  // stored.
  if (flags & 2) {
    const unsigned long c = crc32(0, reinterpret_cast<const Bytef*>(h.data()), static_cast<uInt>(h.size()));
    h.push_back(static_cast<char>(c & 0xff));
    h.push_back(static_cast<char>((c >> 8) & 0xff));
  }
  std::string m = h + raw_deflate(data);
  // The eight closing bytes: the CRC of the uncompressed data, then its length.
  put32(m, crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  put32(m, data.size());
  return m;
}

struct Decoded {
  std::string text;
  int members = 0;
  bool failed = false, header_failure = false, ended_in_member = false;
  std::string message;
};

// Every member in turn, the input fed `in_step` bytes and the output taken `out_step` bytes at a time.
Decoded decode(const std::string& bytes, std::size_t in_step, std::size_t out_step) {
  Decoded d;
  base::GzipInflater z;
  std::size_t fed = 0;
  std::string room(out_step, '\0');
  bool in_member = true;
  for (;;) {
    // Refilled only when the last chunk is used up, as it may still hold the start of the next
    // member.
    if (z.avail_in == 0 && fed < bytes.size()) {
      const std::size_t k = std::min(in_step, bytes.size() - fed);
      z.next_in = reinterpret_cast<const unsigned char*>(bytes.data() + fed);
      z.avail_in = k;
      fed += k;
    }
    // This comes after the refill, so a member that ends exactly with a chunk is not taken for the
    // last one. The reset has to leave the unread input in place, since those bytes already count
    // as fed.
    if (!in_member) {
      if (z.avail_in == 0) break;
      z.reset();
      in_member = true;
    }
    z.next_out = reinterpret_cast<unsigned char*>(room.data());
    z.avail_out = room.size();
    const Result r = z.run();
    // Taken before the result is looked at, so output that comes with a member's end or a failure
    // is kept.
    d.text.append(room.data(), room.size() - z.avail_out);
    if (r == Result::failed) {
      d.failed = true;
      d.header_failure = z.header_failure();
      d.message = z.message();
      return d;
    }
    if (r == Result::member_end) {
      ++d.members;
      in_member = false;
    } else if (r == Result::stalled && z.avail_in == 0 && fed == bytes.size()) {
      // A stall alone is no end: the member counts as cut only when nothing is left to feed.
      d.ended_in_member = true;
      return d;
    }
  }
  return d;
}

TEST(GzipInflater, DecodesMembersWithEveryHeaderFieldAtAnyFeedSize) {
  const std::string a = sample(300000), b = sample(1000);
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    int members;
  } cases[] = {
      {"plain", member(a), a, 1},
      {"empty member", member(""), "", 1},
      {"extra, name, comment, header crc", member(b, 2 | 4 | 8 | 16), b, 1},
      {"name only", member(b, 8), b, 1},
      {"three members", member(a) + member("") + member(b, 8 | 2), a + b, 3},
  };
  for (const auto& c : cases) {
    for (std::size_t in_step : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, c.bytes.size() + 1}) {
      for (std::size_t out_step : {std::size_t{3}, std::size_t{1} << 20}) {
        if (in_step == 1 && out_step == 3 && c.text.size() > 10000) continue;  // slow, nothing new
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(in_step) + " out " + std::to_string(out_step));
        const Decoded d = decode(c.bytes, in_step, out_step);
        EXPECT_FALSE(d.failed) << d.message;
        EXPECT_EQ(d.members, c.members);
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of thousands of
        // characters.
        EXPECT_TRUE(d.text == c.text);
      }
    }
  }
}

TEST(GzipInflater, RefusesWhatZlibRefuses) {
  const std::string text = sample(50000);
  const std::string good = member(text);
  // Works on a copy, so `good` stays intact for the next case; the XOR with a nonzero value always
  // alters the byte, as 8 ^ 1 makes the method 9.
  const auto changed = [&](std::string s, std::size_t at, char x) {
    s[at] = static_cast<char>(s[at] ^ x);
    return s;
  };
  std::string bad_hcrc = member(text, 2 | 8);
  bad_hcrc[18] ^= 1;  // the first byte of the header CRC, after the 10 fixed bytes and "name.fq"
  // Counted from the end, 8 is the first CRC byte and 2 the third length byte: 50000 turns into
  // 50000 + 65536 = 115536.
  struct Case {
    const char* name;
    std::string bytes;
    bool header;
    const char* message;  // nullptr: any
  } cases[] = {
      {"magic", changed(good, 1, 0x10), true, "incorrect header check"},
      {"method", changed(good, 2, 0x01), true, "unknown compression method"},
      {"reserved flag", changed(good, 3, 0x20), true, "unknown header flags set"},
      {"header crc", bad_hcrc, true, "header crc mismatch"},
      {"data crc", changed(good, good.size() - 8, 0x01), false, nullptr},
      {"length", changed(good, good.size() - 2, 0x01), false, nullptr},
      {"body", changed(good, good.size() / 2, 0x55), false, nullptr},
  };
  for (const auto& c : cases) {
    for (std::size_t in_step : {std::size_t{1}, std::size_t{4096}, c.bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(in_step));
      const Decoded d = decode(c.bytes, in_step, 1 << 16);
      ASSERT_TRUE(d.failed);
      EXPECT_EQ(d.header_failure, c.header);
      if (c.message) {
        EXPECT_EQ(d.message, c.message);
      }
      EXPECT_FALSE(d.message.empty());
    }
  }
}

TEST(GzipInflater, ACutMemberNeverEnds) {
  const std::string text = sample(50000);
  const std::string good = member(text);
  // The cuts fall in the fixed header, in the deflate data, between the CRC and the length, and
  // before the last length byte.
  for (std::size_t cut : {std::size_t{5}, good.size() / 2, good.size() - 4, good.size() - 1}) {
    SCOPED_TRACE(cut);
    const Decoded d = decode(good.substr(0, cut), 4096, 1 << 16);
    EXPECT_FALSE(d.failed) << d.message;
    EXPECT_TRUE(d.ended_in_member);
    EXPECT_EQ(d.members, 0);
  }
}

using Members = base::GzipMembers;

struct WholeFile {
  std::string text;
  Members::Result result = Members::Result::more;
  Members::Failure failure = Members::Failure::none;
  std::string message;
};

// A whole file through GzipMembers, fed `in_step` bytes and emptied `out_step` bytes at a time.
WholeFile decode_file(const std::string& bytes, std::size_t in_step, std::size_t out_step) {
  WholeFile w;
  Members z;
  std::size_t fed = 0;
  std::string room(out_step, '\0');
  // The bound turns a decoder that makes no progress into a failed test instead of a hang: the
  // result stays `more`, which no case expects.
  for (int calls = 0; calls < 10000000; ++calls) {
    if (z.avail_in == 0 && fed < bytes.size()) {
      const std::size_t k = std::min(in_step, bytes.size() - fed);
      z.next_in = reinterpret_cast<const unsigned char*>(bytes.data() + fed);
      z.avail_in = k;
      fed += k;
    }
    z.next_out = reinterpret_cast<unsigned char*>(room.data());
    z.avail_out = room.size();
    // True from the call that gets the last chunk, and from the first call for an empty file. It
    // lets the decoder tell a cut file from one with more to come.
    w.result = z.run(fed == bytes.size());
    w.text.append(room.data(), room.size() - z.avail_out);
    if (w.result != Members::Result::more) break;
  }
  w.failure = z.failure();
  w.message = z.message();
  return w;
}

// What follows the last member, one rule for every reader: zero padding is no data (a padded copy
// reads as its content), any other byte is refused, and so is a member after the padding; the
// members before the end, an empty one among them (BGZF's last block), are all read.
TEST(GzipMembers, ZeroPaddingEndsTheFileOtherTrailingBytesAreRefused) {
  const std::string a = sample(200000), b = sample(3000);
  const std::string two = member(a) + member(b, 8);
  // The block padding for a size of 5000 would be 4096 - 904 = 3192 zeros, 8192 bytes in all. The
  // damaged header is a full ten bytes with method 9, so it fails as a header, while two magic
  // bytes alone are a truncation.
  struct Case {
    const char* name;
    std::string bytes;
    Members::Failure failure;  // none: read to its end as `text`
    std::string text;
  } cases[] = {
      {"two members", two, Members::Failure::none, a + b},
      {"padded to a block", two + std::string(4096 - two.size() % 4096, '\0'), Members::Failure::none, a + b},
      {"one zero byte", two + std::string(1, '\0'), Members::Failure::none, a + b},
      {"empty last member, padded", two + member("") + std::string(100000, '\0'), Members::Failure::none, a + b},
      {"text after", two + "not gzip\n", Members::Failure::trailing, ""},
      {"a byte after the padding", two + std::string(700, '\0') + "x", Members::Failure::trailing, ""},
      {"a member after the padding", two + std::string(700, '\0') + member(b), Members::Failure::trailing, ""},
      {"a header cut short after", two + "\x1f\x8b", Members::Failure::truncated, ""},
      {"a damaged header after", two + "\x1f\x8b\x09" + std::string(7, '\0'), Members::Failure::header, ""},
      {"a member cut short", two.substr(0, two.size() - 3), Members::Failure::truncated, ""},
      {"nothing", "", Members::Failure::truncated, ""},
  };
  for (const auto& c : cases) {
    for (std::size_t in_step : {std::size_t{1}, std::size_t{13}, std::size_t{65536}, c.bytes.size() + 1}) {
      for (std::size_t out_step : {std::size_t{5}, std::size_t{1} << 20}) {
        if (in_step < 20 && out_step == 5 && c.bytes.size() > 10000) continue;  // slow, nothing new
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(in_step) + " out " + std::to_string(out_step));
        const WholeFile w = decode_file(c.bytes, in_step, out_step);
        if (c.failure == Members::Failure::none) {
          EXPECT_EQ(w.result, Members::Result::end) << w.message;
          EXPECT_TRUE(w.text == c.text);
          continue;
        }
        EXPECT_EQ(w.result, Members::Result::failed);
        EXPECT_EQ(w.failure, c.failure) << w.message;
        if (c.failure == Members::Failure::trailing) {
          EXPECT_EQ(w.message, "trailing data after gzip member is not gzip");
          EXPECT_TRUE(w.text == a + b);  // the members before it were all read
        }
      }
    }
  }
}

}  // namespace
