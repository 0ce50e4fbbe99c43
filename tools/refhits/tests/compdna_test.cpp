/*
 * Checks the two-bit sequence packing and the query buffers against plain strings. Text becomes
 * letter codes, the codes are packed by compress, and unpacking them gives text again to compare.
 * Reverse complements are checked against a separate string routine, both in place and into a
 * second object. The last test pins the buffer sizes after construction and after a growing
 * assign.
 */
#include "orvan/refhits/compdna.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orvan/base/nucleotide.hpp"
#include "orvan/refhits/qseqs.hpp"

namespace orvan::refhits {
namespace {

std::vector<std::uint8_t> codes_of(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (unsigned char c : s) {
    auto code = letter_table()[c];
    // Codes from 8 up mark bytes that are no letter, such as 8 for 'E' and 16 for a newline; they
    // are dropped, so the result can be shorter than the text.
    if (code < 8) out.push_back(code);
  }
  return out;
}

std::string letters(const CompDna& d) {
  std::vector<std::uint8_t> buf(d.seqlen + 1);
  d.unpack(buf.data());
  std::string s;
  for (std::uint32_t j = 0; j < d.seqlen; ++j) s += "ACGTN"[buf[j]];
  return s;
}

std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

TEST(LetterTable, CodesAndSkippedBytes) {
  EXPECT_EQ(codes_of("aCgT uxN 12\r-dbhv"), (std::vector<std::uint8_t>{0, 1, 2, 3, 3, 4, 4, 0, 1, 3, 2}));
  EXPECT_EQ(letter_table()['\n'], 16);
  EXPECT_EQ(letter_table()['E'], 8);
}

TEST(CompDna, PacksAndReverseComplementsEveryLengthAroundWords) {
  std::string base = "ACGTTGCANCCGATTAGGCATNNACGTAGCTAGCTAGGATCCATGCAAGTCNAGTTGCAGCTTACGATCGAT";
  // A word holds 32 letters, so these lengths fall on and beside word boundaries; from 31 on the
  // prefix also contains N.
  for (std::size_t len : {0u, 1u, 5u, 31u, 32u, 33u, 63u, 64u, 65u, 70u}) {
    SCOPED_TRACE(len);
    std::string s = base.substr(0, len);
    auto codes = codes_of(s);
    CompDna d;
    d.reserve(static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(len));
    EXPECT_EQ(d.compress(codes.data(), static_cast<std::uint32_t>(len)), (len + 31) / 32);
    EXPECT_EQ(letters(d), s);
    // A full last word has no unused bits, and length 0 has no last word to index.
    if (len % 32) {
      EXPECT_EQ(d.words[d.complen - 1] << (2 * (len % 32)), 0u);  // unused bits are 0
    }
    CompDna r;
    r.reserve(static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(len));
    d.reverse_complement_into(r);
    EXPECT_EQ(letters(r), revcomp(s));
    d.reverse_complement();
    EXPECT_EQ(letters(d), revcomp(s));
    // Letters read back as N hide the two bits stored beneath them; comparing words checks those
    // too.
    EXPECT_EQ(std::vector<std::uint64_t>(d.words.begin(), d.words.begin() + d.complen),
              std::vector<std::uint64_t>(r.words.begin(), r.words.begin() + r.complen));
  }
}

TEST(CompDna, ThirtyThreeLettersUseTwoWordsAndNListMirrors) {
  auto codes = codes_of(std::string(32, 'A') + "T");
  CompDna d;
  d.reserve(33, 33);
  d.compress(codes.data(), 33);
  EXPECT_EQ(d.complen, 2u);
  EXPECT_EQ(d.words[1], 3ull << 62);
  auto acgtn = codes_of("ACGTN");
  d.compress(acgtn.data(), 5);
  d.reverse_complement();
  EXPECT_EQ(letters(d), "NACGT");
  // Entry 0 is the count and positions follow: the N at 4 of 5 letters moves to 5 - 1 - 4 = 0.
  EXPECT_EQ(d.n_list[0], 1u);
  EXPECT_EQ(d.n_list[1], 0u);
}

}  // namespace
}  // namespace orvan::refhits

namespace orvan::refhits {
namespace {

TEST(QueryBuffers, SizesOfNewBuffers) {
  struct Case {
    std::uint32_t len, words, n_entries, capacity;
  };
  // Capacity rounds up to whole words, 33 to 64, and the N list has one entry more for its count.
  for (const Case& c : {Case{1024, 32, 1025, 1024}, Case{33, 2, 65, 64}, Case{0, 0, 1, 0}}) {
    SCOPED_TRACE(c.len);
    CompDna d = CompDna::with_capacity(c.len);
    EXPECT_EQ(d.words.size(), c.words);
    EXPECT_EQ(d.n_list.size(), c.n_entries);
    EXPECT_EQ(d.capacity, c.capacity);
    EXPECT_EQ(d.seqlen, 0u);
    EXPECT_EQ(d.complen, 0u);
  }
  Qseqs q;
  EXPECT_EQ(q.bytes.size(), 257u);
  EXPECT_EQ(q.size, 256u);
  std::vector<std::uint8_t> header(300, 'h');
  // 300 bytes exceed the initial 256, so the size becomes 2 * 300, plus one byte allocated beyond
  // it.
  q.assign(header.data(), 300);
  EXPECT_EQ(q.bytes.size(), 601u);
  EXPECT_EQ(q.size, 600u);
  EXPECT_EQ(q.length, 300u);
  EXPECT_EQ(q.bytes[300], 0);
}

}  // namespace
}  // namespace orvan::refhits
