#include <gtest/gtest.h>

#include "orvan/readscrub/adapter_trimmer.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::make_read;

const std::string kAdapter = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA";

TEST(AdapterTrimmer, FindsTheAdapterAtEveryOffset) {
  const std::string insert = test::random_bases(100, 3);
  for (std::size_t at = 0; at + 4 < insert.size(); ++at) {
    Read r = make_read("@r", insert.substr(0, at) + kAdapter + "AAAA");
    r.truncate(std::min<std::size_t>(r.seq.size(), 100));
    FilterResult fr;
    adapter_trimmer::trim_by_sequence(r, &fr, kAdapter, false, 4);
    // random inserts may hold an early partial match; the cut is never after the adapter start
    EXPECT_LE(r.seq.size(), at) << at;
    EXPECT_EQ(r.seq, insert.substr(0, r.seq.size())) << at;
    EXPECT_EQ(fr.adapter_trimmed_reads, 1u) << at;
  }
}

TEST(AdapterTrimmer, SequenceCases) {
  {
    Read r = make_read("@r", std::string(20, 'T') + kAdapter.substr(0, 30));
    FilterResult fr;
    adapter_trimmer::trim_by_sequence(r, &fr, kAdapter, false, 4);
    EXPECT_EQ(r.seq, std::string(20, 'T'));
    EXPECT_EQ(fr.read1_adapter_counts.at(kAdapter.substr(0, 30)), 1);
  }
  {
    // an adapter dimer that lost its first base is found at -1 and the read emptied
    Read r = make_read("@r", kAdapter.substr(1));
    FilterResult fr;
    adapter_trimmer::trim_by_sequence(r, &fr, kAdapter, true, 4);
    EXPECT_EQ(r.seq, "");
    EXPECT_EQ(fr.read2_adapter_counts.at(kAdapter.substr(0, 32)), 1);
  }
  {
    // 24 compared bases allow 3 mismatches, not 4
    std::string adapter = test::random_bases(24, 11);
    std::string body = std::string(40, 'A');
    for (int mism : {3, 4}) {
      std::string tail = adapter;
      for (int k = 0; k < mism; ++k) tail[static_cast<std::size_t>(2 + 5 * k)] = tail[static_cast<std::size_t>(2 + 5 * k)] == 'C' ? 'G' : 'C';
      Read r = make_read("@r", body + tail + std::string(10, 'A'));
      FilterResult fr;
      adapter_trimmer::trim_by_sequence(r, nullptr, adapter, false, 4);
      if (mism == 3) {
        EXPECT_EQ(r.seq.size(), 40u);
      } else {
        EXPECT_GT(r.seq.size(), 40u);
      }
    }
  }
  {
    // the scan ends before the last `min_match` positions: an adapter start five bases from
    // the end is cut, one four bases from the end is never looked at
    struct EndCase {
      std::size_t tail;
      std::size_t kept;
    };
    for (EndCase c : {EndCase{5, 40}, EndCase{4, 44}}) {
      Read r = make_read("@r", std::string(40, 'T') + kAdapter.substr(0, c.tail));
      FilterResult fr;
      adapter_trimmer::trim_by_sequence(r, &fr, kAdapter, false, 4);
      EXPECT_EQ(r.seq.size(), c.kept) << c.tail;
      EXPECT_EQ(fr.adapter_trimmed_bases, 40 + c.tail - c.kept) << c.tail;
    }
  }
  {
    Read r = make_read("@r", "ACGTACGT");
    adapter_trimmer::trim_by_sequence(r, nullptr, "ACG", false, 4);  // shorter than the minimum match
    EXPECT_EQ(r.seq, "ACGTACGT");
  }
}

TEST(AdapterTrimmer, MultiSequencesLabelTheTotal) {
  std::vector<std::string> list;
  for (int i = 0; i < 16; ++i) list.push_back(std::string(20 + static_cast<std::size_t>(i), 'C'));
  list.push_back("ACGTACGTTGCA");
  Read r = make_read("@r", std::string(30, 'T') + "ACGTACGTTGCA");
  FilterResult fr;
  adapter_trimmer::trim_by_multi_sequences(r, fr, list, false);
  EXPECT_EQ(r.seq, std::string(30, 'T'));
  EXPECT_EQ(fr.adapter_trimmed_reads, 1u);
  EXPECT_EQ(fr.adapter_trimmed_bases, 12u);
  EXPECT_EQ(fr.read1_adapter_counts.at("multi_adapter_trimmed_12_bases"), 1);
}

TEST(AdapterTrimmer, OverlapResult) {
  Read r1 = make_read("@a", std::string(100, 'C') + std::string(50, 'A'));
  Read r2 = make_read("@b", std::string(100, 'G') + std::string(50, 'T'));
  FilterResult fr;
  EXPECT_FALSE(adapter_trimmer::trim_by_overlap_result(r1, r2, fr, OverlapInfo{0, 100, 0, true}, 0, 0));
  EXPECT_EQ(r1.seq.size(), 150u);
  EXPECT_TRUE(adapter_trimmer::trim_by_overlap_result(r1, r2, fr, OverlapInfo{-50, 100, 0, true}, 0, 0));
  EXPECT_EQ(r1.seq, std::string(100, 'C'));
  EXPECT_EQ(r2.seq, std::string(100, 'G'));
  EXPECT_EQ(fr.adapter_trimmed_reads, 2u);
  EXPECT_EQ(fr.adapter_trimmed_bases, 100u);
  // nothing beyond the overlap still counts two reads
  EXPECT_TRUE(adapter_trimmer::trim_by_overlap_result(r1, r2, fr, OverlapInfo{-3, 100, 0, true}, 0, 0));
  EXPECT_EQ(fr.adapter_trimmed_reads, 4u);

  // each read's insert ends where its mate's trimmed front begins: read 1 keeps the overlap
  // plus read 2's front cut, read 2 the overlap plus read 1's
  Read f1 = make_read("@a", std::string(150, 'C'));
  Read f2 = make_read("@b", std::string(150, 'G'));
  FilterResult ff;
  EXPECT_TRUE(adapter_trimmer::trim_by_overlap_result(f1, f2, ff, OverlapInfo{-40, 100, 0, true}, 3, 7));
  EXPECT_EQ(f1.seq.size(), 107u);
  EXPECT_EQ(f2.seq.size(), 103u);
  EXPECT_EQ(ff.adapter_trimmed_bases, 43u + 47u);
}

TEST(PolyTrim, PolyXTails) {
  struct Case {
    std::string seq;
    std::size_t kept;
    int base;
    std::uint64_t bases;
  };
  std::vector<Case> cases = {
      {"ACGTACGTAC" "GC" + std::string(12, 'A'), 12, 0, 12},
      {"ACGTACGTAC" "GC" + std::string(7, 'A'), 19, -1, 0},
      {std::string(15, 'N'), 15, -1, 0},
      // the walk tolerates the mixed bases before the run, then cuts from its first T
      {"ACGTACGTAC" + std::string(20, 'T'), 7, 1, 23},
      // the walk ends at j = 10 on the second G, exactly the minimum: the 8 A go
      {"ACGTACGTAC" "GG" + std::string(8, 'A'), 12, 0, 8},
      // from j = 40 on, 5 other bases are tolerated (one T every 8 bases), so the walk goes on
      // to the C run and the whole tail goes
      {std::string(10, 'C') + std::string(8, 'A') + "TAAAAAAA" "TAAAAAAA" "TAAAAAAA" "TAAAAAAA" "TAAAAAAA", 10, 0, 48},
      // N counts for every base: A, T and G tie at 11 and the tie goes to G, the later one
      {std::string(8, 'C') + "GAT" + std::string(10, 'N'), 8, 3, 13},
  };
  for (const auto& c : cases) {
    Read r = make_read("@r", c.seq);
    FilterResult fr;
    polyx::trim_poly_x(r, fr, 10);
    EXPECT_EQ(r.seq.size(), c.kept) << c.seq;
    if (c.base >= 0) {
      EXPECT_EQ(fr.polyx_trimmed_reads[static_cast<std::size_t>(c.base)], 1u) << c.seq;
      EXPECT_EQ(fr.polyx_trimmed_bases[static_cast<std::size_t>(c.base)], c.bases) << c.seq;
    }
  }
}

TEST(PolyTrim, PolyGTails) {
  struct Case {
    std::string seq;
    std::size_t cut;
  };
  std::vector<Case> cases = {
      {std::string(18, 'A') + std::string(12, 'G'), 12},
      {std::string(26, 'A') + std::string(4, 'G'), 4},
      {std::string(27, 'A') + std::string(3, 'G'), 0},
      {std::string(20, 'A') + std::string(9, 'G') + "A", 10},
      {std::string(30, 'G'), 30},
      {std::string(9, 'G'), 0},
      // one mismatch in 10 bases is not more than 10 / 8: the walk goes on to the second A run
      {std::string(20, 'A') + std::string(7, 'G') + "A" + std::string(8, 'G'), 16},
      // two mismatches at i = 10, the minimum length, stop the walk there: the G before them stays
      {std::string(19, 'A') + "G" "AGGAGGGGGG", 9},
  };
  for (const auto& c : cases) {
    Read r = make_read("@r", c.seq);
    FilterResult fr;
    polyg::trim_poly_g(r, fr, 10);
    EXPECT_EQ(c.seq.size() - r.seq.size(), c.cut) << c.seq;
    EXPECT_EQ(fr.polyx_trimmed_bases[3], c.cut) << c.seq;
  }
}

}  // namespace
}  // namespace orvan::readscrub
