#include "orvan/search/core/extend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {
namespace {

// The 20 unambiguous residues (NCBIstdaa), all scoring positively against themselves.
constexpr std::uint8_t kResidues[20] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
std::vector<std::uint8_t> random_residues(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> v(n);
  for (auto& r : v) r = kResidues[rng() % 20];
  return v;
}
std::vector<std::uint8_t> random_bases(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() & 3);
  return v;
}
std::vector<std::uint8_t> pack_with_count(const std::vector<std::uint8_t>& bases) {
  std::vector<std::uint8_t> out(bases.size() / 4 + 1, 0);
  for (std::size_t i = 0; i < bases.size(); ++i)
    out[i / 4] |= static_cast<std::uint8_t>(bases[i] << (6 - 2 * (i % 4)));
  out.back() |= static_cast<std::uint8_t>(bases.size() % 4);
  return out;
}

TEST(Extend, ScoreTableAndUnpack) {
  auto t = nucl_score_table(1, -3);
  EXPECT_EQ(t[0], 4);
  EXPECT_EQ(t[192], 0);
  EXPECT_EQ(t[255], -12);
  auto t2 = nucl_score_table(1, -2);
  EXPECT_EQ(t2[0], 4);
  EXPECT_EQ(t2[1], 1);
  EXPECT_EQ(t2[255], -8);
  EXPECT_EQ(unpack_ncbi2na_to_lsearchna(std::vector<std::uint8_t>{229}), (std::vector<std::uint8_t>{3}));
  EXPECT_TRUE(unpack_ncbi2na_to_lsearchna(std::vector<std::uint8_t>{}).empty());
  std::mt19937 rng(1);
  for (std::size_t n : {0u, 1u, 4u, 7u, 100u}) {
    auto b = random_bases(n, rng);
    EXPECT_EQ(unpack_ncbi2na_to_lsearchna(pack_with_count(b)), b) << n;
  }
}

TEST(Extend, DiagTableSizes) {
  DiagTable a(100, 40);
  EXPECT_EQ(a.last_hit.size(), 256u);
  EXPECT_EQ(a.diag_mask, 255u);
  EXPECT_EQ(a.offset, 40);
  DiagTable b(0, 0);
  EXPECT_EQ(b.last_hit.size(), 1u);
  a.exit_subject(1000);
  EXPECT_EQ(a.offset, 40 + 1040);
  a.offset = DiagTable::kClearAt;
  a.last_hit[3] = 77;
  a.exit_subject(10);
  EXPECT_EQ(a.offset, 40);
  EXPECT_EQ(a.last_hit[3], -40);
}

TEST(Extend, ProteinOneHitCoversPlantedRegion) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(2);
  auto q = random_residues(60, rng);
  auto s = random_residues(30, rng);
  s.insert(s.end(), q.begin() + 10, q.begin() + 40);
  auto tail = random_residues(30, rng);
  s.insert(s.end(), tail.begin(), tail.end());
  const auto r = aa_ungapped_align(q, s, 20, 40, matrix_view(m), 16);
  EXPECT_LE(r.hsp_q, 10);
  EXPECT_GE(r.hsp_q + r.len, 40);
  EXPECT_EQ(r.hsp_s - r.hsp_q, 20);
  std::int32_t self = 0;
  for (int i = 10; i < 40; ++i) self += m.score(q[static_cast<std::size_t>(i)], q[static_cast<std::size_t>(i)]);
  EXPECT_GE(r.score, self);
  // Identity over the whole query: the one-hit extension spans everything.
  const auto full = aa_ungapped_align(q, q, 30, 30, matrix_view(m), 16);
  EXPECT_EQ(full.hsp_q, 0);
  EXPECT_EQ(full.len, 60);
}

TEST(Extend, TwoHitRules) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(3);
  const auto q = random_residues(80, rng);
  UngappedSettings st;
  st.program = LsearchProgram::Lsearchp;
  st.word_size = 3;
  st.window = 40;
  st.xdrop = 16;
  st.cutoff = 1;
  std::vector<InitHSP> out;

  // Subject identical to the query: hits on diagonal 0.
  {
    UngappedExtender ex(q, m, st);
    const std::vector<OffsetPair> close{{10, 10}, {12, 12}};  // 2 apart: second does nothing
    ex.extend_protein(close, q, out);
    EXPECT_TRUE(out.empty());
    const std::vector<OffsetPair> far{{50, 50}};  // 40 past the first: a new first hit
    ex.extend_protein(far, q, out);
    EXPECT_TRUE(out.empty());
    const std::vector<OffsetPair> pair{{60, 60}};  // 10 past: extension over the whole diagonal
    ex.extend_protein(pair, q, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].hsp_q, 0);
    EXPECT_EQ(out[0].len, 80);
    EXPECT_EQ(out[0].q_off, 60);
  }
  // A left extension that does not reach back to the first hit does not go right.
  {
    auto s = q;
    for (int i = 20; i < 30; ++i) s[static_cast<std::size_t>(i)] = 25;  // stops score badly
    const auto r = aa_extend_two_hit(q, s, matrix_view(m), 13, 35, 35, 10, 3);
    EXPECT_FALSE(r.right_extended);
    EXPECT_EQ(r.s_last_off, 38);
    out.clear();
    UngappedExtender ex(q, m, st);
    ex.extend_protein(std::vector<OffsetPair>{{10, 10}, {35, 35}}, s, out);
    ex.extend_protein(std::vector<OffsetPair>{{36, 36}}, s, out);  // within word size of 35
    EXPECT_LE(out.size(), 1u);
  }
}

// One word hit against its diagonal's state (offset 40, window 40, word 3): the cases of the
// two-hit rule, with the extension's left bound and what the state becomes.
TEST(Extend, TwoHitWordStates) {
  constexpr std::int32_t kOffset = 40, kWindow = 40, kW = 3;
  struct Case {
    const char* name;
    std::int32_t q, s, last;
    std::uint8_t flag;
    bool right_extended;
    std::int32_t left;  // left bound handed to the extension; -1: no extension
    std::int32_t last_after;
    std::uint8_t flag_after;
  };
  const Case cases[] = {
      {"blocked before the extension's end", 20, 10, 60, 1, false, -1, 60, 1},
      {"unblocked at the extension's end", 20, 20, 60, 1, false, -1, 60, 0},
      {"unblocked past it", 20, 25, 60, 1, false, -1, 65, 0},
      {"a window away: a new first hit", 50, 50, 50, 0, false, -1, 90, 0},
      {"closer than a word: nothing", 50, 50, 88, 0, false, -1, 88, 0},
      {"first hit before the query start", 2, 50, 87, 0, false, -1, 90, 0},
      {"extension reaching right", 10, 50, 87, 0, true, 50, 70 - kW + 1 + kOffset, 1},
      {"extension stopping short", 10, 50, 87, 0, false, 50, 90, 0},
  };
  for (const Case& c : cases) {
    std::int32_t last = c.last;
    std::uint8_t flag = c.flag;
    std::int32_t left = -1;
    two_hit_word(c.q, c.s, last, flag, kOffset, kWindow, kW, [&](std::int32_t s_left_off) {
      left = s_left_off;
      return TwoHitResult{30, 0, 0, 10, c.right_extended, 70};
    });
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_EQ(last, c.last_after) << c.name;
    EXPECT_EQ(flag, c.flag_after) << c.name;
  }
}

TEST(Extend, NucleotideExactAndFourAtATime) {
  const ScoreMatrix m = nucl_block_matrix(1, -3);
  std::mt19937 rng(4);
  const auto q = random_bases(200, rng);
  const auto exact = nucl_ungapped_extend_exact(q, q, matrix_view(m), 100, 100, -20);
  EXPECT_EQ(exact, (UngappedResult{0, 0, 200, 200}));
  const auto table = nucl_score_table(1, -3);
  // Above the threshold the fast form hands over to the exact one.
  EXPECT_EQ(nucl_ungapped_extend(q, q, matrix_view(m), 101, 129, 101, -20, table, 10), exact);
  // Planted 60-base match in unrelated flanks.
  auto s = random_bases(100, rng);
  s.insert(s.end(), q.begin() + 50, q.begin() + 110);
  auto tail = random_bases(100, rng);
  s.insert(s.end(), tail.begin(), tail.end());
  const auto r = nucl_ungapped_extend_exact(q, s, matrix_view(m), 70, 120, -20);
  EXPECT_LE(r.hsp_q, 50);
  EXPECT_GE(r.hsp_q + r.len, 110);
  EXPECT_GE(r.score, 60);
  // A low estimate is returned as is, covering at least the word.
  const auto low = nucl_ungapped_extend(q, s, matrix_view(m), 70, 148, 120, -20, table, 1000);
  EXPECT_LT(low.score, 1000);
  EXPECT_GE(low.hsp_s + low.len, 148);
}

// The walks that step over runs of matches give what the base-by-base and group-by-group
// twins give: related pairs at several distances, ambiguity codes in the query, words near
// both ends, each scoring pair, and a matrix whose bases score unevenly against themselves.
TEST(Extend, NucleotideRunStepsMatchTheirTwins) {
  struct Scores {
    std::int32_t reward, penalty;
    bool uneven;
  };
  const Scores cases[] = {{1, -3, false}, {1, -2, false}, {2, -3, false}, {1, -1, false}, {1, -3, true}};
  std::mt19937 rng(11);
  std::size_t compared = 0, long_runs = 0;
  for (const Scores& c : cases) {
    ScoreMatrix m = nucl_block_matrix(c.reward, c.penalty);
    if (c.uneven) m.data[2 * m.cols + 2] += 1;  // G against G
    const MatrixView view = matrix_view(m);
    const auto table = nucl_score_table(c.reward, c.penalty);
    for (const double change : {0.0, 0.002, 0.02, 0.1, 0.3, 0.75}) {
      for (int round = 0; round < 40; ++round) {
        const auto q = random_bases(20 + rng() % 400, rng);
        std::vector<std::uint8_t> s;
        const std::size_t lead = rng() % 40;
        const auto head = random_bases(lead, rng);
        s.insert(s.end(), head.begin(), head.end());
        for (std::uint8_t b : q) s.push_back(std::uniform_real_distribution<>(0, 1)(rng) < change ? rng() & 3 : b);
        const auto tail = random_bases(rng() % 40, rng);
        s.insert(s.end(), tail.begin(), tail.end());
        auto qa = q;
        if (round % 4 == 0) qa[rng() % qa.size()] = static_cast<std::uint8_t>(4 + rng() % 11);
        const std::int32_t qn = static_cast<std::int32_t>(qa.size());
        for (int pick = 0; pick < 8; ++pick) {
          const std::int32_t qpos = pick == 0 ? 0 : pick == 1 ? qn - 1 : static_cast<std::int32_t>(rng() % qn);
          const std::int32_t spos = qpos + static_cast<std::int32_t>(lead);
          for (const std::int32_t xdrop : {-1, -6, -20, -60}) {
            EXPECT_EQ(nucl_ungapped_extend_exact(qa, s, view, qpos, spos, xdrop),
                      nucl_ungapped_extend_exact_plain(qa, s, view, qpos, spos, xdrop));
            // The group walk is called on a word of more than ten bases that lies in both sequences.
            const std::int32_t wq = std::min(qpos, qn - 11), ws = wq + static_cast<std::int32_t>(lead);
            for (const std::int32_t threshold : {0, 30, 1 << 30}) {
              const std::int32_t word_end = ws + 11;
              const auto fast = nucl_ungapped_extend(qa, s, view, wq, word_end, ws, xdrop, table, threshold);
              EXPECT_EQ(fast, nucl_ungapped_extend_plain(qa, s, view, wq, word_end, ws, xdrop, table, threshold));
              long_runs += fast.len >= 64;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(long_runs, compared / 10);  // the runs' steps were taken, not only the single ones
}

TEST(Extend, NucleotideRulesOnScannedHits) {
  auto blk = ScoreBlk::new_lsearchn(1, -3, 0, 0);
  ASSERT_TRUE(blk.has_value());
  std::mt19937 rng(5);
  const auto q = random_bases(500, rng);
  auto sb = random_bases(300, rng);
  sb.insert(sb.end(), q.begin() + 100, q.begin() + 300);
  auto tail = random_bases(301, rng);
  sb.insert(sb.end(), tail.begin(), tail.end());
  const auto packed = pack_with_count(sb);
  for (std::uint32_t ws : {11u, 28u}) {
    const auto t = MbLookup::build(q, 11, ws);
    std::vector<OffsetPair> hits;
    ScanRange range = initial_na_range(packed.size());
    scan_mb_subject(t, packed, hits, kScanMaxHits, range);
    UngappedSettings st;
    st.program = LsearchProgram::Lsearchn;
    st.word_size = static_cast<std::int32_t>(ws);
    st.table_width = 11;
    st.xdrop = 20;
    st.cutoff = 30;
    UngappedExtender ex(q, *blk->matrix, st);
    std::vector<InitHSP> out;
    ex.extend_nucleotide(hits, packed, out);
    ASSERT_EQ(out.size(), 1u) << ws;  // the covered diagonal stops repeats
    EXPECT_LE(out[0].hsp_q, 100);
    EXPECT_GE(out[0].hsp_q + out[0].len, 300);
    EXPECT_EQ(out[0].hsp_s - out[0].hsp_q, 200);
    ex.exit_subject(static_cast<std::int32_t>(4 * packed.size()));

    // With every query position masked nothing is extended.
    std::vector<std::uint8_t> mask(q.size(), 1);
    UngappedExtender masked(q, *blk->matrix, st, mask);
    out.clear();
    masked.extend_nucleotide(hits, packed, out);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Extend, NucleotideWordConfirmation) {
  auto blk = ScoreBlk::new_lsearchn(1, -3, 0, 0);
  ASSERT_TRUE(blk.has_value());
  std::mt19937 rng(6);
  const auto q = random_bases(100, rng);
  auto sb = q;
  sb[45] = static_cast<std::uint8_t>((sb[45] + 1) & 3);  // mismatch just left of the word at 46
  sb[58] = static_cast<std::uint8_t>((sb[58] + 1) & 3);  // and one in the 3 bases right of it
  const auto packed = pack_with_count(sb);
  UngappedSettings st;
  st.program = LsearchProgram::Lsearchn;
  st.word_size = 14;
  st.table_width = 11;
  st.xdrop = 20;
  st.cutoff = 1;
  UngappedExtender ex(q, *blk->matrix, st);
  std::vector<InitHSP> out;
  ex.extend_nucleotide(std::vector<OffsetPair>{{46, 46}}, packed, out);
  EXPECT_TRUE(out.empty());  // 11 + 0 left + 3 right needs 57..59 to match
  EXPECT_EQ(ex.counters().incomplete_words, 1u);
  ex.extend_nucleotide(std::vector<OffsetPair>{{20, 20}}, packed, out);
  EXPECT_EQ(out.size(), 1u);
  ex.extend_nucleotide(std::vector<OffsetPair>{{22, 22}}, packed, out);  // same diagonal, covered
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(ex.counters().skipped_by_diagonal, 1u);
  EXPECT_EQ(ex.counters().extensions, 1u);
}

TEST(Extend, TracebackOrder) {
  std::vector<InitHSP> v{{0, 5, 10, 30, 0, 0, 0}, {1, 2, 10, 30, 0, 0, 0}, {0, 2, 12, 30, 0, 0, 0},
                         {3, 2, 12, 30, 0, 0, 0}, {0, 0, 5, 40, 0, 0, 0}};
  sort_init_hsps_for_traceback(v);
  EXPECT_EQ(v[0].score, 40);
  EXPECT_EQ((std::vector<std::int32_t>{v[1].hsp_q, v[2].hsp_q, v[3].hsp_q, v[4].hsp_q}),
            (std::vector<std::int32_t>{0, 3, 1, 0}));
  EXPECT_EQ(v[4].hsp_s, 5);
}

TEST(Extend, CoveredDiagGrowsAndClears) {
  CoveredDiag c(4);
  for (int k = -500; k < 500; ++k) c.set(k, k * 2);
  std::int32_t e = 0;
  for (int k = -500; k < 500; ++k) {
    ASSERT_TRUE(c.find(k, e));
    ASSERT_EQ(e, k * 2);
  }
  c.clear();
  EXPECT_FALSE(c.find(3, e));
  c.set(3, 9);
  EXPECT_TRUE(c.find(3, e));
  EXPECT_EQ(e, 9);
}

}  // namespace
}  // namespace orvan::search
