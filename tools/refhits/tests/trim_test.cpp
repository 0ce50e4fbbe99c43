#include "orvan/refhits/trim.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "orvan/base/error.hpp"

namespace orvan::refhits {
namespace {

Read make_read(const std::string& letters, const std::string& quals = {}) {
  Read r;
  r.header = "@r";
  for (char c : letters) r.seq.push_back(static_cast<std::uint8_t>(std::strchr("ACGTN-", c) - "ACGTN-"));
  r.qual.assign(quals.begin(), quals.end());
  r.len = static_cast<std::uint32_t>(letters.size());
  return r;
}

TEST(TrimRead, StretchesAndUsableBases) {
  struct Case {
    const char* name;
    std::string seq, qual;
    TrimOptions opts;
    Trimmed want;
    std::string masked;  // the sequence afterwards, when it changes
  };
  TrimOptions plain;
  TrimOptions max4;
  max4.max_len = 4;
  TrimOptions q20;
  q20.min_q = 20;
  TrimOptions mask;
  mask.hard_mask_q = 45;
  TrimOptions switch_only;
  switch_only.qc_report = true;
  TrimOptions end20;
  end20.end_q = 20;
  const Case cases[] = {
      {"fasta_end_ns", "NNACGTNN", "", plain, {2, 4, 6}, ""},
      {"fasta_inner_n", "ANCGN", "", plain, {0, 3, 4}, ""},
      {"fasta_only_n", "NNN", "", plain, {0, 0, 0}, ""},
      {"one_above_max", "ACGTA", "", max4, {0, 0, 0}, ""},
      {"all_below_threshold", "ACGT", "####", q20, {4, 0, 4}, ""},
      {"poor_ends_cut", "ACGTAC", "#IIII#", q20, {1, 4, 5}, ""},
      // Bases below the hard-mask quality become N inside the stretch.
      {"hard_mask", "ACGTAC", "hh+hhh", mask, {0, 5, 6}, "ACNTAC"},
      // The switch alone: the end quality 0 gives g = 1, and S never exceeds m.
      {"switch_never_trims", "ACGTAC", "#####I", switch_only, {0, 6, 6}, ""},
      // Average trimming removes the worse 3' segment: quality 2 bases at the end.
      {"average_trims_3prime", "ACGTACGTAC", "IIIIIIII##", end20, {0, 8, 8}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = make_read(c.seq, c.qual);
    EXPECT_EQ(trim_read(r, !c.qual.empty(), 33, c.opts), c.want);
    if (!c.masked.empty()) {
      EXPECT_EQ(r.seq, make_read(c.masked).seq);
    }
  }
}

// Average trimming takes the segment at one end over the stretch as it was; once the other end has
// been cut, that segment may reach past what is left. Removed as it was, the stretch ran past the
// other end of the read (its length wrapped round) and the next segment was read outside it.
TEST(TrimRead, AverageTrimmingStaysInsideTheRead) {
  TrimOptions end30;
  end30.end_q = 30;
  // Qualities 40 19 30 30 10 40: the 3' segment 30 30 19 is stale once the 5' segment 40 19 is gone.
  Read r = make_read("ACGTAC", std::string{char(33 + 40), char(33 + 19), char(33 + 30), char(33 + 30),
                                           char(33 + 10), char(33 + 40)});
  const Trimmed t = trim_read(r, true, 33, end30);
  EXPECT_LE(t.start, t.end);
  EXPECT_LE(t.end, 6u);
  EXPECT_GE(t.start, 2u);  // the poor 19 is gone with its segment
  EXPECT_LE(t.end, 4u);    // and the poor 10 with its own
  // Many short reads of mixed qualities, every minimum length: the stretch is always inside the read.
  std::uint32_t seed = 1;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t len = 1 + next() % 14;
    std::string letters, quals;
    for (std::uint32_t j = 0; j < len; ++j) {
      letters += "ACGTN"[next() % 5];
      quals += static_cast<char>(33 + (next() % 3 == 0 ? 40 : next() % 41));
    }
    TrimOptions o;
    o.end_q = static_cast<std::int32_t>(10 + next() % 30);
    o.hard_mask_q = next() % 2 ? 0 : 33 + static_cast<std::int32_t>(next() % 20);
    o.min_len = static_cast<std::int32_t>(next() % 4);
    Read read = make_read(letters, quals);
    const Trimmed got = trim_read(read, true, 33, o);
    ASSERT_LE(got.start, got.end) << letters << " " << quals;
    ASSERT_LE(got.end, len) << letters << " " << quals;
    ASSERT_LE(got.kept, got.end - got.start) << letters << " " << quals;
  }
}

TEST(TrimRead, QualityBelowOffsetInsideTheStretchIsRefused) {
  TrimOptions o;
  o.hard_mask_q = 1;
  Read inside = make_read("ACGT", std::string("II") + char(32) + "I");
  try {
    trim_read(inside, true, 33, o);
    ADD_FAILURE() << "quality 32 under scale 33 was accepted";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "qualité 32 sous le phred scale 33 : le natif lit prob[] hors table ici (oracle lié : SIGSEGV sous -qc) ; "
              "refus explicite");
  }
  o.min_q = 10;
  Read outside = make_read("ACGT", std::string(1, char(32)) + "III");
  EXPECT_EQ(trim_read(outside, true, 33, o), (Trimmed{1, 3, 4}));
}

TEST(TrimRead, WritesTheKeptStretch) {
  Read r = make_read("NACGTN", "#IIII#");
  std::FILE* f = std::tmpfile();
  write_fastq_record(f, r, 1, 5, true);
  Read fa = make_read("AC-G");
  write_fastq_record(f, fa, 0, 4, false);
  std::rewind(f);
  char buf[128] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "@r\nACGT\n+\nIIII\n@r\nAC-G\n");
}

}  // namespace
}  // namespace orvan::refhits
