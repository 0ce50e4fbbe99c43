// Queries, small indexes and the hit stream as the k-mer step tests build and read them.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/qseqs.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "scratch.hpp"

namespace orvan::refhits::testing {

// The standard fixes the output of mt19937, so a seed gives the same sequence on every platform.
// The low two bits of each draw pick the letter.
inline std::string random_dna(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() & 3];
  return s;
}

// One base changed to another letter.
inline std::string substituted(std::string s, std::size_t at) {
  s[at] = s[at] == 'A' ? 'C' : 'A';
  return s;
}

// Letters become their position in ACGTN, so "GAN" is coded 2, 0, 4. The input may hold only these
// five capitals, since strchr returns null for others and the subtraction would be meaningless.
inline CompDna dna_of(const std::string& s) {
  std::vector<std::uint8_t> codes;
  for (char c : s) codes.push_back(static_cast<std::uint8_t>(std::strchr("ACGTN", c) - "ACGTN"));
  CompDna d = CompDna::with_capacity(static_cast<std::uint32_t>(s.size()) + 1);
  d.compress(codes.data(), static_cast<std::uint32_t>(codes.size()));
  return d;
}

inline std::string text_of(const CompDna& d) {
  std::vector<std::uint8_t> codes(d.seqlen + 1);
  d.unpack(codes.data());
  std::string s;
  for (std::uint32_t i = 0; i < d.seqlen; ++i) s += "ACGTN"[codes[i]];
  return s;
}

// The length passed on counts the text only, without a terminating NUL.
inline Qseqs header_of(const std::string& h) {
  Qseqs q;
  q.assign(reinterpret_cast<const std::uint8_t*>(h.data()), static_cast<std::uint32_t>(h.size()));
  return q;
}

class MemoryOut : public base::OutputStream {
 public:
  std::string bytes;
  void write(const char* data, std::size_t n) override { bytes.append(data, n); }
  void finish() override {}
};

// An index of the given templates (numbered from 1 in order) with the default k-mer form.
inline HashMapRefhits index_of(const std::string& name, const std::vector<std::string>& templates,
                               const std::vector<std::string>& extra = {}) {
  // The templates go through a FASTA file and a real index build, so tests read an index loaded
  // from disk. Extra option words are appended after the input and output ones.
  auto dir = scratch_dir(name);
  std::string fasta;
  for (std::size_t i = 0; i < templates.size(); ++i) fasta += ">t" + std::to_string(i + 1) + "\n" + templates[i] + "\n";
  write_all(dir / "t.fa", fasta);
  std::vector<std::string> words{"-i", (dir / "t.fa").string(), "-o", (dir / "db").string()};
  words.insert(words.end(), extra.begin(), extra.end());
  index_small(words);
  return HashMapRefhits::load((dir / "db.comp.b").string());
}

// A query record of the converted stream; `pair_first` marks the first read of a pair.
inline void append_query(std::string& s, const std::string& seq, const std::string& header, bool pair_first) {
  CompDna d = dna_of(seq);
  auto put = [&](std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  put(static_cast<std::int32_t>(d.seqlen));
  put(static_cast<std::int32_t>(d.complen));
  put(static_cast<std::int32_t>(d.n_list[0]));
  // The sign carries the pair mark: a first mate with the header "r1" stores -2, a single read 2.
  // An empty header cannot carry it, because minus zero is zero.
  put(pair_first ? -static_cast<std::int32_t>(header.size()) : static_cast<std::int32_t>(header.size()));
  s.append(reinterpret_cast<const char*>(d.words.data()), 8 * std::size_t{d.complen});
  // The first element of the N list is its count, already written above, so the positions start
  // one element later.
  s.append(reinterpret_cast<const char*>(d.n_list.data() + 1), 4 * std::size_t{d.n_list[0]});
  s += header;
}

struct HitRecord {
  std::int32_t score = 0, flag = 0;
  std::vector<std::int32_t> templates;
  std::string seq, header;
  bool operator==(const HitRecord&) const = default;
};

// GoogleTest finds this overload through the record's namespace and uses it to show records when a
// comparison fails.
inline void PrintTo(const HitRecord& r, std::ostream* os) {
  *os << "{score " << r.score << ", flag " << r.flag << ", templates";
  for (auto t : r.templates) *os << ' ' << t;
  *os << ", " << r.header << ' ' << r.seq << '}';
}

// Reads back the records of a plain hit stream (no end marker).
inline std::vector<HitRecord> read_hits(const std::string& bytes) {
  std::vector<HitRecord> out;
  std::size_t p = 0;
  // Each call moves the shared offset on by four bytes, so the order of the calls below is the
  // layout of the record.
  auto get = [&] {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + p, 4);
    p += 4;
    return v;
  };
  // Seven 4-byte integers make the fixed 28-byte head. Empty input gives no records, and a tail
  // shorter than a head ends the loop; the variable parts behind a head are taken to be complete.
  while (p + 28 <= bytes.size()) {
    HitRecord r;
    CompDna d;
    d.seqlen = static_cast<std::uint32_t>(get());
    d.complen = static_cast<std::uint32_t>(get());
    const std::int32_t c = get();
    r.score = get();
    // Initializers in one declaration run left to right, so the template count is read before the
    // header length.
    const std::int32_t m = get(), h = get();
    r.flag = get();
    d.words.resize(d.complen);
    std::memcpy(d.words.data(), bytes.data() + p, 8 * std::size_t{d.complen});
    p += 8 * std::size_t{d.complen};
    // The count goes in front of the positions again, restoring the list form that the sequence
    // had when it was packed.
    d.n_list.assign(1, static_cast<std::uint32_t>(c));
    for (std::int32_t i = 0; i < c; ++i) d.n_list.push_back(static_cast<std::uint32_t>(get()));
    for (std::int32_t i = 0; i < m; ++i) r.templates.push_back(get());
    r.header = bytes.substr(p, static_cast<std::size_t>(h));
    p += static_cast<std::size_t>(h);
    // Unpacking has to wait until the lengths, words and N positions are all in place.
    r.seq = text_of(d);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace orvan::refhits::testing
