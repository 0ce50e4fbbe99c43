// Test helpers: packing text into the two-bit arrays and small file utilities.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/genecall/sequence.hpp"

namespace orvan::genecall::test {

// One text packed for the prediction code: pack() fills both strands, the unknown-base bits and
// the masks, and fwd() and rev() give the views that node building and scoring take. When no
// record is read, len and gc stay 0.
struct PackedText {
  std::vector<std::uint8_t> seq, unk, rseq;
  std::vector<Mask> masks;
  std::int64_t len = 0;
  double gc = 0.0;
  Packed fwd() const { return packed_view(seq); }
  Packed rev() const { return packed_view(rseq); }
};

// Packs bases (no header) through the prediction reader, with room to spare.
inline PackedText pack(const std::string& bases, bool mask = false) {
  PackedText p;
  // Four bases share a byte in seq and eight share one in unk, plus 16 spare bytes: 10 bases get
  // 18 and 17 bytes.
  p.seq.assign(bases.size() / 4 + 16, 0);
  p.unk.assign(bases.size() / 8 + 16, 0);
  const std::string text = ">t\n" + bases + "\n";
  LineReader in(text);
  std::int32_t counter = 0;
  auto rec = next_seq_multi(in, p.seq.data(), p.unk.data(), counter, mask, p.masks, "");
  if (rec) {
    p.len = rec->length;
    p.gc = rec->gc;
  }
  Sequence2Bit s;
  s.seq = p.seq;
  s.unk = p.unk;
  // The length comes from the record just read, not from the buffer, which is longer than the
  // bases.
  s.len = static_cast<std::uint64_t>(p.len);
  p.rseq = rcom_seq(s).seq;
  return p;
}

// The four capitals complement; any other byte becomes N.
inline std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return base::nucleotide::reverse_complement(s, kTable);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

// Replaces existing content; the stream closes on return, so a program started next sees the whole
// text.
inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int n = 0;
    // The process id keeps concurrent test programs apart, the counter the objects within one.
    path_ = std::filesystem::temp_directory_path() /
            ("genecall_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A deterministic pseudo-random base text.
inline std::string random_bases(std::size_t n, unsigned seed, double gc = 0.5) {
  std::string s(n, 'A');
  // Adding 1 gives seed 0 a nonzero state; from zero the shifts below would yield zero forever.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // u runs from 0 to 0.999999, so gc = 1 gives only G and C, and gc = 0 only A and T.
    const double u = static_cast<double>(x % 1000000) / 1e6;
    const bool strong = u < gc;
    c = strong ? ((x >> 20) & 1 ? 'G' : 'C') : ((x >> 20) & 1 ? 'A' : 'T');
  }
  return s;
}

}  // namespace orvan::genecall::test
