/*
 * Checks how aligned reads are piled into counts per column and how a consensus is called from
 * them. A column counts A, C, G, T, N and gap; inserted columns are stored after the template's
 * own and reached through the next links. The first tests fill columns by hand or through
 * add_fragment and add_fragment_dense and then call build_consensus, which leaves the rows empty
 * while the score sum is 0. The later ones run assemble_template on simulated reads whose variant,
 * insertion and depth are known beforehand, and skip_assembly, which sets the totals without
 * aligning.
 */
#include "orvan/refhits/assembly.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvan::refhits::assembly {
namespace {

std::vector<std::uint64_t> pack_codes(const std::vector<std::uint8_t>& codes) {
  std::vector<std::uint64_t> w(codes.size() / 32 + 1, 0);
  for (std::size_t i = 0; i < codes.size(); ++i) w[i / 32] |= std::uint64_t(codes[i] & 3) << (62 - 2 * (i % 32));
  return w;
}

// row_len, not the size of the vector, says how much of a row is valid, so n has to be at most
// that size.
std::string row(const std::vector<char>& r, std::uint64_t n) { return std::string(r.begin(), r.begin() + n); }

TEST(Consensus, OneColumnCalls) {
  // Template ACGT; only column 0 (A) or 1 (C) gets reads.
  const std::vector<std::uint8_t> tmpl = {0, 1, 2, 3};
  const auto words = pack_codes(tmpl);
  struct Case {
    const char* name;
    int column;
    std::vector<int> counts;  // A C G T N gap
    std::int32_t ref_fsa;
    std::uint8_t gap_mode;
    char letter;
    bool counted;
  };
  // Lower case marks a call without enough support: 10 of 10 A give 'A', 3 of 4 give 'a'. A gap
  // has to win clearly too: 10 of 10 gaps give '-', while 6 of 10 on a template column give 'n'
  // unless gap mode 1 keeps the gap. With 4 gaps of 10 there is no majority, so the bases decide,
  // and of C and G with 3 each the first is taken.
  const Case cases[] = {
      {"clear majority", 0, {10, 0, 0, 0, 0, 0}, 0, 0, 'A', true},
      {"3 of 4 is not significant", 0, {3, 1, 0, 0, 0, 0}, 0, 0, 'a', true},
      {"tie goes to the template base", 1, {5, 5, 0, 0, 0, 0}, 0, 0, 'c', true},
      {"tie with a later base goes to the template base", 0, {5, 5, 0, 0, 0, 0}, 0, 0, 'a', true},
      {"tie of two others goes to the first", 3, {0, 4, 4, 1, 0, 0}, 0, 0, 'c', true},
      {"variant", 0, {0, 0, 12, 0, 0, 0}, 0, 0, 'G', true},
      {"column without reads", 0, {0, 0, 0, 0, 0, 0}, 0, 0, '-', false},
      {"column without reads, n for gaps", 0, {0, 0, 0, 0, 0, 0}, 1, 0, 'n', true},
      {"significant gap", 0, {0, 0, 0, 0, 0, 10}, 0, 0, '-', false},
      {"uncertain gap on a template column", 0, {4, 0, 0, 0, 0, 6}, 0, 0, 'n', true},
      {"uncertain gap kept in gap mode 1", 0, {4, 0, 0, 0, 0, 6}, 0, 1, '-', false},
      {"gap without majority gives the best base", 0, {0, 3, 3, 0, 0, 4}, 0, 0, 'c', true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssemblyColumns cols = AssemblyColumns::with_columns(2);
    TemplateAssembly a;
    a.reset();
    cols.reset(4);
    for (int b = 0; b < 6; ++b)
      for (int n = 0; n < c.counts[b]; ++n) AssemblyColumns::bump(cols.columns[c.column], static_cast<std::uint8_t>(b));
    // The counts are set by hand and bring no score with them; with the sum left at 0
    // build_consensus would not call a single column.
    a.score_sum = 1;
    ConsensusSettings cfg;
    cfg.ref_fsa = c.ref_fsa;
    cfg.gap_call_mode = c.gap_mode;
    build_consensus(cfg, cols, a, words.data(), 4);
    ASSERT_EQ(a.row_len, 4u);
    EXPECT_EQ(a.consensus_row[c.column], c.letter);
    EXPECT_EQ(row(a.template_row, 4), "ACGT");
    int depth = 0;
    for (int v : c.counts) depth += v;
    const bool same = c.letter == "ACGT"[c.column] || c.letter == "acgt"[c.column];
    EXPECT_EQ(a.match_row[c.column], same ? '|' : '_');
    // The other three columns have no reads: counted only when they read "n".
    const std::uint32_t others = c.ref_fsa == 1 ? 3 : 0;
    EXPECT_EQ(a.aligned, others + (c.counted ? 1 : 0));
    // Gaps are part of the depth: 4 A and 6 gaps called 'n' add 10. A column called '-' adds
    // nothing, even with 10 reads on it.
    EXPECT_EQ(a.depth_sum, c.counted ? std::uint64_t(depth) : 0u);
    EXPECT_EQ(a.identical, same ? 1u : 0u);
  }
}

TEST(Consensus, CountsSaturateAndNoScoreLeavesEmptyRows) {
  AssemblyColumns::Column col;
  // Past 65535 the count has to stay where it is; a 16-bit count that wrapped would end at 70000 -
  // 65536 = 4464.
  for (int i = 0; i < 70000; ++i) AssemblyColumns::bump(col, 2);
  EXPECT_EQ(col.counts[2], 65535);
  AssemblyColumns cols = AssemblyColumns::with_columns(0);
  cols.reset(4);
  TemplateAssembly a;
  a.reset();
  const auto words = pack_codes({0, 1, 2, 3});
  // The score sum is still 0 after the reset, so the rows stay empty although the template has 4
  // bases, and the zero at the start of the consensus row makes it an empty string.
  build_consensus(ConsensusSettings{}, cols, a, words.data(), 4);
  EXPECT_EQ(a.row_len, 0u);
  EXPECT_EQ(a.aligned, 0u);
  EXPECT_EQ(a.consensus_row[0], 0);
}

TEST(Piling, InsertionColumnsTakeTheGapCountOfReadsWithoutThem) {
  // Template AAAACCCC; three reads insert GG after position 3, seven do not.
  const std::vector<std::uint8_t> tmpl = {0, 0, 0, 0, 1, 1, 1, 1};
  const auto words = pack_codes(tmpl);
  for (bool dense : {false, true}) {
    SCOPED_TRACE(dense);
    AssemblyColumns cols = AssemblyColumns::with_columns(4);
    TemplateAssembly a;
    a.reset();
    cols.reset(8);
    // Code 5 is the gap: the template row has it where the read row has its two extra Gs, so an
    // alignment of 10 columns spans 8 template bases.
    const std::vector<std::uint8_t> t_ins = {0, 0, 0, 0, 5, 5, 1, 1, 1, 1}, q_ins = {0, 0, 0, 0, 2, 2, 1, 1, 1, 1};
    for (int r = 0; r < 10; ++r) {
      // True for r = 0, 3 and 6; the bound keeps r = 9 out, which leaves three reads of ten with
      // the insertion.
      const bool ins = r % 3 == 0 && r < 9;
      if (dense)
        add_fragment_dense(cols, a, ins ? t_ins.data() : tmpl.data(), ins ? q_ins.data() : tmpl.data(), ins ? 10 : 8, 0,
                           8, 8, r == 1 ? 0x42 : 0x2);
      else
        add_fragment(cols, a, ins ? t_ins.data() : tmpl.data(), ins ? q_ins.data() : tmpl.data(), ins ? 10 : 8, 0, 8, 8,
                     r == 1 ? 0x42 : 0x2);
    }
    EXPECT_EQ(a.reads, 10u);
    EXPECT_EQ(a.fragments, 1u);  // only the read with 0x40 set counts as a pair
    EXPECT_EQ(a.score_sum, 80);
    ConsensusSettings cfg;
    cfg.dense = dense;
    build_consensus(cfg, cols, a, words.data(), 8);
    if (dense) {
      // Dense piling makes no columns for insertions: the GG of the three reads is left out and
      // the 8 template columns remain.
      EXPECT_EQ(cols.used, 8u);
      EXPECT_EQ(row(a.consensus_row, a.row_len), "AAAACCCC");
      continue;
    }
    ASSERT_EQ(cols.used, 10u);
    // The inserted columns follow column 3; each holds 3 G and the 7 other reads as gaps.
    EXPECT_EQ(cols.columns[3].next, 8u);
    // Index order is storage order, not row order: the walk goes 3, 8, 9, 4, so whatever needs the
    // columns in row order must follow next.
    EXPECT_EQ(cols.columns[8].next, 9u);
    EXPECT_EQ(cols.columns[9].next, 4u);
    EXPECT_EQ(cols.columns[8].counts[2], 3);
    EXPECT_EQ(cols.columns[8].counts[5], 7);
    // A significant gap on an insertion column is dropped from the rows.
    EXPECT_EQ(row(a.consensus_row, a.row_len), "AAAACCCC");
    EXPECT_EQ(a.row_len, 8u);
  }
}

std::vector<std::uint8_t> random_seq(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 4);
  return v;
}

// The simulated input together with the expected answer: snp_depth counts the reads that cover the
// substituted base, which is the depth the assembly has to reproduce.
struct Simulated {
  std::vector<std::uint8_t> tmpl;
  std::vector<std::uint64_t> words;
  std::shared_ptr<const align::HashMapCci> index;
  std::vector<AssemblyFragment> reads;
  int snp_depth = 0;
  std::uint8_t snp_base = 0;
};

// Reads of 100 bases from a genome that differs from the template by one substitution at 500
// and three bases inserted after 700; every other read is on the reverse strand.
Simulated simulate() {
  Simulated s;
  std::mt19937 rng(314);
  s.tmpl = random_seq(rng, 1000);
  s.words = pack_codes(s.tmpl);
  s.index = align::HashMapCci::build(1000, 16, s.words.data(), s.words.size());
  auto genome = s.tmpl;
  s.snp_base = static_cast<std::uint8_t>((genome[500] + 1) % 4);
  genome[500] = s.snp_base;
  // Bases 0 to 700 come before the insertion. The substitution at 500 lies ahead of it, so that
  // position has the same index in the genome and in the template.
  genome.insert(genome.begin() + 701, {3, 3, 2});
  for (int r = 0; r < 240; ++r) {
    // The genome has 1003 bases by now, so starts run from 0 to 902 and the 100 bases stay inside
    // it.
    const int start = static_cast<int>(rng() % (genome.size() - 100));
    AssemblyFragment f;
    f.codes.assign(genome.begin() + start, genome.begin() + start + 100);
    if (start <= 500 && start + 100 > 500) ++s.snp_depth;
    if (r % 2) align::reverse_complement_codes(f.codes.data(), f.codes.size());
    f.header = {'r'};
    s.reads.push_back(std::move(f));
  }
  return s;
}

TEST(AssembleTemplate, SimulatedVariantIsCalledAtItsDepthOnAnyThreadCount) {
  const Simulated sim = simulate();
  align::AlignSettings align_cfg;
  ConsensusSettings cfg;
  std::string first_rows;
  TemplateAssembly first;
  for (std::size_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    auto workspaces = align::AlignWorkspace::for_threads(threads, ScoreParams::defaults());
    AssemblyColumns cols = AssemblyColumns::with_columns(16);
    TemplateAssembly a;
    ASSERT_TRUE(assemble_template(align_cfg, cfg, 1, *sim.index, sim.reads, cols, a, workspaces));
    EXPECT_EQ(cols.columns[500].counts[sim.snp_base], sim.snp_depth);
    // The depth of the whole column equals the count of this one base, so no read put another base
    // or a gap there.
    EXPECT_EQ(AssemblyColumns::depth(cols.columns[500]), static_cast<std::uint32_t>(sim.snp_depth));
    EXPECT_EQ(a.consensus_row[500], "ACGT"[sim.snp_base]);
    EXPECT_EQ(a.match_row[500], '_');
    // The inserted TTG follows template position 700.
    EXPECT_EQ(a.row_len, 1003u);
    EXPECT_EQ(row(a.consensus_row, a.row_len).substr(701, 3), "TTG");
    EXPECT_EQ(row(a.template_row, a.row_len).substr(701, 3), "---");
    EXPECT_EQ(a.reads, 240u);
    // Every called column matches the template but the variant and the three inserted ones.
    EXPECT_EQ(a.identical + 4, a.aligned);
    // A lower bound, not 1003: the starts are random, and a read from the latest one, 902, still
    // ends one base short of the genome's end.
    EXPECT_GE(a.aligned, 950u);
    const std::string rows =
        row(a.template_row, a.row_len) + row(a.match_row, a.row_len) + row(a.consensus_row, a.row_len);
    if (threads == 1) {
      first_rows = rows;
      first = a;
    } else {
      EXPECT_EQ(rows, first_rows);
      EXPECT_EQ(a.depth_sum, first.depth_sum);
      EXPECT_EQ(a.depth_square_sum, first.depth_square_sum);
      EXPECT_EQ(a.score_sum, first.score_sum);
      EXPECT_EQ(a.identical, first.identical);
    }
  }
}

TEST(AssembleTemplate, SinkSeesEveryResultInOrderAndCanStop) {
  const Simulated sim = simulate();
  align::AlignSettings align_cfg;
  auto workspaces = align::AlignWorkspace::for_threads(2, ScoreParams::defaults());
  AssemblyColumns cols = AssemblyColumns::with_columns(16);
  TemplateAssembly a;
  std::vector<std::size_t> seen;
  // The callback appends to seen without a lock, so it relies on being called for one result at a
  // time, even with two workspaces.
  ASSERT_TRUE(assemble_template(align_cfg, ConsensusSettings{}, 1, *sim.index, sim.reads, cols, a, workspaces,
                                [&](const AssemblyResult& r) {
                                  seen.push_back(r.fragment);
                                  EXPECT_EQ(r.template_num, 1);
                                  return true;
                                }));
  ASSERT_EQ(seen.size(), sim.reads.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
  // A sink that returns false stops the assembly, and the false result is how the caller tells
  // this from a finished one.
  EXPECT_FALSE(assemble_template(align_cfg, ConsensusSettings{}, 1, *sim.index, sim.reads, cols, a, workspaces,
                                 [](const AssemblyResult&) { return false; }));
}

TEST(SkipAssembly, CountsBasesAndReportsReadsUnmappedOnlyWithSamOutput) {
  std::vector<AssemblyFragment> frags(3);
  frags[0].codes.assign(100, 0);
  frags[1].codes.assign(50, 1);
  frags[2].codes.assign(7, 2);
  frags[1].flag = 0x10;
  for (std::int32_t sam : {0, 1}) {
    TemplateAssembly a;
    a.score_sum = 5;
    std::vector<std::uint32_t> flags;
    skip_assembly(sam, 900, frags, a, [&](const AssemblyFragment&, std::uint32_t flag) { flags.push_back(flag); });
    // The row length is the template's 900 although the row itself stays empty, and the depth sum
    // is the bases of the reads, 100 + 50 + 7 = 157.
    EXPECT_EQ(a.row_len, 900u);
    EXPECT_EQ(a.depth_sum, 157u);
    EXPECT_EQ(a.score_sum, 0);
    EXPECT_EQ(a.consensus_row[0], 0);
    // The unmapped bit 0x4 is added to the flag a read already has, so 0x10 is reported as 0x14.
    EXPECT_EQ(flags, sam ? (std::vector<std::uint32_t>{0x4, 0x14, 0x4}) : std::vector<std::uint32_t>{});
  }
}

}  // namespace
}  // namespace orvan::refhits::assembly
