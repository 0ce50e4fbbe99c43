/*
 * Checks the per-cycle statistics and filter tallies against figures worked out by hand or by a
 * slow independent count. Reads go into a Stats record through stat_read, summarize then builds
 * the totals and curves, and merge joins several records into one whose figures must match a
 * single record fed the same reads. Five-mer counts and cycle_total_base are also read before
 * summarize, so those must be current between reads. The last test does the same for FilterResult:
 * merging adds the counts, and the summary text gains lines only when their counts call for it.
 */
#include "orvan/readscrub/stats.hpp"

#include <gtest/gtest.h>

#include <map>

#include "orvan/readscrub/filter_result.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::make_read;

// Reads of length 5, 2 and 0 give five cycles and seven bases. Cycle 0 holds two bases and cycle 2
// one, since a read counts only at cycles it reaches. The mean length is an integer division: 7 /
// 3 gives 2, with the empty read in the divisor.
TEST(Stats, CyclesCurvesAndTotals) {
  Options o;
  Stats s(o, false);
  s.stat_read(make_read("@a", "ACGTN"));
  s.stat_read(make_read("@b", "AC"));
  s.stat_read(make_read("@c", ""));  // a read, without bases
  s.summarize();
  EXPECT_EQ(s.reads(), 3);
  EXPECT_EQ(s.cycles(), 5u);
  EXPECT_EQ(s.bases(), 7);
  EXPECT_EQ(s.cycle_total_base(0), 2);
  EXPECT_EQ(s.cycle_total_base(2), 1);
  EXPECT_EQ(s.mean_length(), 2);
  const auto& content = s.content_curves();
  ASSERT_EQ(content.size(), 6u);
  EXPECT_EQ(content[0].first, "A");
  // Both reads that have a first base start with A, so the share is 2 / 2. The empty read must not
  // enter the denominator, which is bases at the cycle and not reads.
  EXPECT_DOUBLE_EQ(content[0].second[0], 1.0);
  EXPECT_EQ(content[4].first, "N");
  EXPECT_DOUBLE_EQ(content[4].second[4], 1.0);
  EXPECT_EQ(content[5].first, "GC");
  const auto& quality = s.quality_curves();
  ASSERT_EQ(quality.size(), 6u);
  EXPECT_EQ(quality[5].first, "mean");
  // no G at cycle 0: the G curve shows the mean there
  EXPECT_DOUBLE_EQ(quality[3].second[0], quality[5].second[0]);
}

// Both thresholds are inclusive. With the offset of 33, '5' is Phred 20 and counts for Q20 alone,
// '?' is exactly 30 and counts for both, and '4' is 19 and counts for neither.
TEST(Stats, QualityThresholds) {
  struct Case {
    char q;
    std::int64_t q20, q30;
  };
  for (const auto& c : std::vector<Case>{{'5', 1, 0}, {'?', 1, 1}, {'4', 0, 0}}) {
    Options o;
    Stats s(o, false);
    s.stat_read(make_read("@a", "A", c.q));
    s.summarize();
    EXPECT_EQ(s.q20_total(), c.q20) << c.q;
    EXPECT_EQ(s.q30_total(), c.q30) << c.q;
  }
}

TEST(Stats, FiveMers) {
  struct Case {
    std::string seq;
    std::vector<std::pair<int, std::int64_t>> expect;
    std::int64_t total;
  };
  // A key is five base-4 digits, first base highest, with A=0, T=1, C=2, G=3. ACGTA is 0*256 +
  // 2*64 + 3*16 + 1*4 + 0 = 180, and CGTAC is 722. An N breaks the run: ACGTNACGT leaves two runs
  // of four and no key, while one more A completes 180 again. Seven A's hold three overlapping
  // windows, all with key 0.
  std::vector<Case> cases = {
      {"ACGTAC", {{180, 1}, {722, 1}}, 2}, {"ACGTNACGT", {}, 0},
      {"ACGTNACGTA", {{180, 1}}, 1},       {"AAAAAAA", {{0, 3}}, 3},
      {"acgtac", {{180, 1}, {722, 1}}, 2},
  };
  for (const auto& c : cases) {
    Options o;
    Stats s(o, false);
    s.stat_read(make_read("@a", c.seq));
    std::int64_t total = 0;
    // Summing the whole table catches stray counts under keys the case doesn't list.
    for (auto v : s.kmer()) total += v;
    EXPECT_EQ(total, c.total) << c.seq;
    for (auto [k, v] : c.expect) EXPECT_EQ(s.kmer()[static_cast<std::size_t>(k)], v) << c.seq;
  }
}

// Many reads of every kind of byte against counts made here base by base: the five-mers (runs of
// A/C/G/T in either case, any other byte ending a run), the bases and Phred sums of each cycle and
// base slot as the curves show them, and the Q20/Q30 totals; reads whose quality is short of the
// sequence count the missing places as the lowest value. A few reads are long (past the cycles
// that keep 32-bit recent counts, into the 64-bit counts alone), and the same reads dealt to two
// records and merged give the same figures.
TEST(Stats, CountsAgainstPlainCounting) {
  const std::string kBytes = "ACGTACGTACGTacgtNnRY.-*";
  // The fixed seed makes each run draw the same reads, so a failure can be repeated. It must not
  // be zero, because the xor-shift steps would then return zero forever.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto code = [](char c) {
    switch (c) {
      case 'A':
      case 'a':
        return 0;
      case 'T':
      case 't':
        return 1;
      case 'C':
      case 'c':
        return 2;
      case 'G':
      case 'g':
        return 3;
      default:
        return -1;
    }
  };
  Options o;
  Stats s(o, false);
  std::vector<Stats> dealt = {Stats(o, false), Stats(o, false)};
  std::array<std::int64_t, Stats::kKmers> kmers{};
  std::map<std::pair<std::size_t, std::size_t>, std::pair<std::int64_t, std::int64_t>> cells;  // bases, Phred sum
  std::int64_t q20 = 0, q30 = 0;
  for (int r = 0; r < 400; ++r) {
    std::string seq;
    // These three have odd numbers, so they all land in the second dealt record and the merge
    // joins records of very different lengths. Read 203 is also a multiple of 7, so one long read
    // has its quality cut in half too.
    const bool long_read = r == 5 || r == 203 || r == 333;
    for (std::uint64_t n = long_read ? 65536 + next() % 5000 : next() % 180; n > 0; --n) {
      seq += kBytes[next() % kBytes.size()];
    }
    Read read = make_read("@r", seq);
    // Gives Phred 0 to 44, on both sides of the two thresholds.
    for (auto& q : read.quality) q = static_cast<char>(33 + next() % 45);
    if (r % 7 == 0) read.quality.resize(read.quality.size() / 2);
    s.stat_read(read);
    dealt[static_cast<std::size_t>(r) % 2].stat_read(read);
    for (std::size_t i = 0; i < seq.size(); ++i) {
      const int q = i < read.quality.size() ? static_cast<unsigned char>(read.quality[i]) : 33;
      // The slot is the low three bits of the byte, so upper and lower case share one. Other bytes
      // can share it as well: Y falls in slot 1 with A, and '.' in slot 6 with N. The curves are
      // expected to include them.
      auto& cell = cells[{i, static_cast<std::size_t>(static_cast<unsigned char>(seq[i]) & 7u)}];
      ++cell.first;
      cell.second += q - 33;
      q20 += q >= 53;
      q30 += q >= 63;
      // The base, Phred and threshold counts above must come first, as the first four bases of a
      // read end no five-mer but still count there.
      if (i < 4) continue;
      int key = 0;
      bool whole = true;
      for (std::size_t j = i - 4; j <= i; ++j) {
        whole = whole && code(seq[j]) >= 0;
        // A byte that is not a base adds 0 just to keep the key in range; the key is dropped
        // because whole is false by then.
        key = key * 4 + std::max(code(seq[j]), 0);
      }
      if (whole) ++kmers[static_cast<std::size_t>(key)];
    }
  }
  s.summarize();
  EXPECT_EQ(s.kmer(), kmers);
  EXPECT_EQ(s.q20_total(), q20);
  EXPECT_EQ(s.q30_total(), q30);
  const std::vector<std::pair<std::string, std::size_t>> named = {{"A", 1}, {"T", 4}, {"C", 3}, {"G", 7}, {"N", 6}};
  ASSERT_GE(s.quality_curves().size(), named.size());
  // One entry past the last cycle stays zero, so the comparison also checks that cycle_total_base
  // gives 0 just beyond the end. The at() below throws if a counted cell lies past the cycles the
  // record reports.
  std::vector<std::int64_t> totals(s.cycles() + 1, 0);
  for (const auto& [at, counts] : cells) totals.at(at.first) += counts.first;
  for (std::size_t i = 0; i < totals.size(); ++i) ASSERT_EQ(s.cycle_total_base(i), totals[i]) << i;
  for (std::size_t k = 0; k < named.size(); ++k) {
    const auto& [name, slot] = named[k];
    EXPECT_EQ(s.quality_curves()[k].first, name);
    for (std::size_t i = 0; i < s.cycles(); ++i) {
      const std::int64_t total = totals[i];
      auto it = cells.find({i, slot});
      // A slot with no base at this cycle has no mean of its own to compare.
      if (it == cells.end()) continue;
      // Exact equality is meant: both sides should divide the same two integers once, so even the
      // last bit agrees.
      EXPECT_EQ(s.quality_curves()[k].second[i],
                static_cast<double>(it->second.second) / static_cast<double>(it->second.first))
          << name << " " << i;
      // The denominator covers all slots at the cycle, including bytes such as R or '-' that have
      // no named curve.
      EXPECT_EQ(s.content_curves()[k].second[i], static_cast<double>(it->second.first) / static_cast<double>(total))
          << name << " " << i;
    }
  }
  // The dealt records were never summarized and neither is the result, so merge itself has to
  // leave totals and curves ready to read.
  const Stats merged = Stats::merge(std::move(dealt));
  EXPECT_EQ(merged.reads(), s.reads());
  EXPECT_EQ(merged.bases(), s.bases());
  EXPECT_EQ(merged.cycles(), s.cycles());
  EXPECT_EQ(merged.q20_total(), q20);
  EXPECT_EQ(merged.q30_total(), q30);
  EXPECT_EQ(merged.kmer(), kmers);
  EXPECT_EQ(merged.quality_curves(), s.quality_curves());
  EXPECT_EQ(merged.content_curves(), s.content_curves());
  for (std::size_t i = 0; i < totals.size(); ++i) ASSERT_EQ(merged.cycle_total_base(i), totals[i]) << i;
}

TEST(Stats, GrowthAndMerge) {
  Options o;
  Stats s(o, false);
  EXPECT_EQ(s.buf_len(), 1175u);
  // A read exactly as long as the buffer is already enough to make it grow, here by 1024.
  s.stat_read(make_read("@long", std::string(1175, 'A')));
  EXPECT_EQ(s.buf_len(), 2199u);
  Stats t(o, false);
  t.stat_read(make_read("@x", "ACGT"));
  Stats m = Stats::merge({s, t});
  EXPECT_EQ(m.reads(), 2);
  EXPECT_EQ(m.cycles(), 1175u);
  EXPECT_EQ(m.bases(), 1179);

  // Merging nothing must still give a usable record, and its percentages print as 0.00% although
  // there are no bases to divide by.
  Stats empty = Stats::merge({});
  empty.summarize();
  EXPECT_EQ(empty.reads(), 0);
  EXPECT_EQ(empty.cycles(), 0u);
  EXPECT_EQ(empty.print_text(),
            "Read1 stats:\n  total reads: 0\n  total bases: 0\n  Q20 bases: 0 (0.00%)\n  Q30 bases: 0 (0.00%)\n");
}

// The per-read counts are kept in 32 bits and folded into the 64-bit totals every 2^22 reads: totals
// read between reads, across a fold and after a merge still count every base.
TEST(Stats, CountsAcrossFolds) {
  Options o;
  Stats s(o, false);
  const Read r = make_read("@r", "ACGT", '~');  // Phred 93
  // Three reads past the fold, so the totals must join folded counts with recent ones. At Phred 93
  // a cycle's sum reaches 4194304 * 93 = 390070272 by the fold, which fits in 32 bits.
  const std::int64_t n = (std::int64_t{1} << 22) + 3;
  for (std::int64_t i = 0; i < 10; ++i) s.stat_read(r);
  // Summarizing midway must neither lose these ten reads nor count them twice in the later totals.
  s.summarize();
  EXPECT_EQ(s.cycle_total_base(0), 10);
  for (std::int64_t i = 10; i < n; ++i) s.stat_read(r);
  EXPECT_EQ(s.cycle_total_base(3), n);
  s.summarize();
  EXPECT_EQ(s.bases(), 4 * n);
  EXPECT_EQ(s.q30_total(), 4 * n);
  EXPECT_DOUBLE_EQ(s.quality_curves()[5].second[2], 93.0);
  Stats t(o, false);
  // One base of Phred 0: it raises the base count and cycle 0 by one but leaves the Q20 total
  // alone.
  t.stat_read(make_read("@x", "A", '!'));
  Stats m = Stats::merge({s, t});
  EXPECT_EQ(m.bases(), 4 * n + 1);
  EXPECT_EQ(m.q20_total(), 4 * n);
  EXPECT_EQ(m.cycle_total_base(0), n + 1);
}

// Adapter counts merge by sequence: 3 + 4 gives 7 for the shared one, and CCC, present in one
// record only, is carried over. A paired and an unpaired record give a paired result here, while
// merging nothing gives an unpaired one.
TEST(FilterResult, MergeSummaryAndAdapterCounts) {
  FilterResult a(true), b(false);
  a.read1_adapter_counts["AGATCGGAAG"] = 3;
  b.read1_adapter_counts["AGATCGGAAG"] = 4;
  b.read2_adapter_counts["CCC"] = 1;
  a.filter_read_stats[PASSED] = 5;
  b.filter_read_stats[PASSED] = 6;
  FilterResult m = FilterResult::merge({a, b});
  EXPECT_TRUE(m.paired);
  EXPECT_EQ(m.read1_adapter_counts.at("AGATCGGAAG"), 7);
  EXPECT_EQ(m.read2_adapter_counts.at("CCC"), 1);
  EXPECT_EQ(m.filter_read_stats[PASSED], 11u);
  EXPECT_FALSE(FilterResult::merge({}).paired);

  FilterResult c;
  EXPECT_EQ(c.summary_text(),
            "reads passed filter: 0\nreads failed due to low quality: 0\nreads failed due to too many N: 0\n"
            "reads failed due to too short: 0\nreads failed due to too long: 0\n");
  // An empty adapter means nothing was trimmed, so the read is not counted. The next call adds one
  // read and the 12 bases of its adapter.
  c.add_adapter_trimmed_se("", false);
  EXPECT_EQ(c.adapter_trimmed_reads, 0u);
  c.add_adapter_trimmed_se(std::string(12, 'A'), false);
  EXPECT_EQ(c.adapter_trimmed_reads, 1u);
  EXPECT_EQ(c.adapter_trimmed_bases, 12u);
  // The low-complexity line comes with a rejection, the two adapter lines with a trimmed read.
  c.filter_read_stats[LOW_COMPLEXITY] = 2;
  EXPECT_EQ(c.summary_text(),
            "reads passed filter: 0\nreads failed due to low quality: 0\nreads failed due to too many N: 0\n"
            "reads failed due to too short: 0\nreads failed due to too long: 0\n"
            "reads failed due to low complexity: 2\nreads with adapter trimmed: 1\nbases trimmed due to adapters: 12\n");
}

}  // namespace
}  // namespace orvan::readscrub
