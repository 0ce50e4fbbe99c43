/*
 * Runs align_read end to end on reads whose correct alignment is known by construction. The
 * fixture draws one random template, packs and indexes it, and each test builds reads by cutting,
 * editing and joining pieces of it with unrelated random bases. Every run returns a summary record
 * and leaves the alignment rows in a shared workspace, so the rows must be examined before the
 * next run. The tests cover scores and positions, unaligned ends, reads without seeds and the
 * settings that decide whether a record is returned.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/align.hpp"

namespace orvan::refhits::align {
namespace {

// Packs 32 two-bit codes per word, the first in the highest bits: code 33 lands in word 1, shifted
// left by 60. The size always leaves at least one unused base slot after the last code, and the
// mask would turn an N (4) into 0.
std::vector<std::uint64_t> pack_codes(const std::vector<std::uint8_t>& codes) {
  std::vector<std::uint64_t> w(codes.size() / 32 + 1, 0);
  for (std::size_t i = 0; i < codes.size(); ++i) w[i / 32] |= std::uint64_t(codes[i] & 3) << (62 - 2 * (i % 32));
  return w;
}

std::vector<std::uint8_t> random_seq(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 4);
  return v;
}

std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& v, int from, int to) {
  return {v.begin() + from, v.begin() + to};
}

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class AlignReadTest : public ::testing::Test {
 protected:
  // The fixed seed gives each test the same template, since googletest builds a new fixture per
  // test. Changing the order of the draws changes every sequence.
  void SetUp() override {
    std::mt19937 rng(2024);
    tmpl = random_seq(rng, 1500);
    words = pack_codes(tmpl);
    index = HashMapCci::build(1500, 16, words.data(), words.size());
    other = random_seq(rng, 400);
  }
  // The record points into the caller's vectors, which must stay alive during the call. The tags
  // and the 5 and 9 are arbitrary values that tests look for in the result.
  std::optional<ReadAlignment> run(const std::vector<std::uint8_t>& codes, const AlignSettings& cfg,
                                   const std::vector<std::uint8_t>& header = {}) {
    FragmentRead r;
    r.codes = codes.data();
    r.len = static_cast<std::int32_t>(codes.size());
    r.header = header.data();
    r.header_len = static_cast<std::int32_t>(header.size());
    r.tag1 = 11;
    r.tag2 = 22;
    r.t_start = 5;
    r.t_end = 9;
    return align_read(cfg, r, *index, ws);
  }
  // The rows without gaps are the template stretch from the reported start and the read (in the
  // orientation aligned) without its unaligned ends; the match row marks equal columns.
  void check_rows(const ReadAlignment& r, const std::vector<std::uint8_t>& read) {
    const Alignment& a = ws.result;
    ASSERT_EQ(a.len, r.len);
    std::vector<std::uint8_t> trow, qrow;
    std::int32_t score = 0;
    for (std::int32_t c = 0; c < a.len; ++c) {
      if (a.t[c] != 5) trow.push_back(a.t[c]);
      if (a.q[c] != 5) qrow.push_back(a.q[c]);
      EXPECT_EQ(a.s[c], a.t[c] == a.q[c] && a.t[c] < 4 ? '|' : '_');
      if (a.t[c] != 5 && a.q[c] != 5) score += ws.params.matrix[a.t[c]][a.q[c]];
    }
    EXPECT_EQ(a.s[a.len], 0);
    EXPECT_EQ(trow, cut(tmpl, r.pos, r.pos + static_cast<int>(trow.size())));
    auto rc = read;
    reverse_complement_codes(rc.data(), rc.size());
    const auto want_q = cut(read, a.start, static_cast<int>(read.size()) - a.end);
    const auto want_rc = cut(rc, a.start, static_cast<int>(rc.size()) - a.end);
    EXPECT_TRUE(qrow == want_q || qrow == want_rc);
    EXPECT_EQ(r.len, r.match + r.q_gaps + r.t_gaps);
    // Columns counted in q_gaps hold no template base, so they don't advance the template end: 102
    // columns from 500 with 2 such gaps end at 600.
    EXPECT_EQ(r.end, r.pos + r.len - r.q_gaps);
  }
  std::vector<std::uint8_t> tmpl, other;
  std::vector<std::uint64_t> words;
  std::shared_ptr<const HashMapCci> index;
  // Reused by every run of a test; its result holds the rows of the latest one only.
  AlignWorkspace ws{ScoreParams::defaults()};
};

TEST_F(AlignReadTest, ReadsOfKnownShape) {
  const ScoreParams sc = ScoreParams::defaults();
  auto substituted = cut(tmpl, 300, 400);
  // Adding 2 modulo 4 always yields a different base, for example 3 becomes 1.
  substituted[60] = static_cast<std::uint8_t>((substituted[60] + 2) % 4);
  auto reversed = cut(tmpl, 700, 800);
  reverse_complement_codes(reversed.data(), reversed.size());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> read;
    std::int32_t score, pos, start, end;
  };
  // A score of -1 skips the score and position checks. A negative start is a lower bound instead
  // of an exact value: -20 accepts 20 to 40 unaligned bases.
  const Case cases[] = {
      {"exact copy", cut(tmpl, 200, 300), 100, 200, 0, 0},
      {"one substitution", substituted, 99 + sc.matrix[tmpl[360]][substituted[60]], 300, 0, 0},
      {"insertion of two bases", cat(cat(cut(tmpl, 500, 550), {0, 0}), cut(tmpl, 550, 600)),
       100 + sc.gap_open + sc.gap_extend, 500, 0, 0},
      {"reverse strand", reversed, 100, 700, 0, 0},
      // First seed at query offset 40, template offset 10: the first 20 bases stay unaligned, and
      // the free start of the window may leave more.
      {"overhang before the template start", cat(cut(other, 0, 40), cut(tmpl, 10, 110)), -1, -1, -20, 0},
  };
  AlignSettings cfg;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run(c.read, cfg);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tag1, 11u);
    EXPECT_EQ(r->tag2, 22u);
    if (c.score >= 0) {
      EXPECT_EQ(r->score, c.score);
      EXPECT_EQ(r->final_score, c.score);
      EXPECT_EQ(r->pos, c.pos);
      EXPECT_TRUE(r->accepted);
    }
    if (c.start >= 0) {
      EXPECT_EQ(ws.result.start, c.start);
    } else {
      EXPECT_GE(ws.result.start, -c.start);
      EXPECT_LE(ws.result.start, 40);
    }
    EXPECT_EQ(ws.result.end, c.end);
    check_rows(*r, c.read);
  }
}

TEST_F(AlignReadTest, WholeTemplatePaysLocalOpenTwiceAndShortAlignmentsScoreZero) {
  AlignSettings cfg;
  const auto r = run(tmpl, cfg);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->score, 1500);
  EXPECT_EQ(r->final_score, 1500 + 2 * ws.params.local_open);
  EXPECT_EQ(r->end, 1500);

  // One more than the 100 columns this read aligns to, so the length limit rejects it. With
  // sam_flag 4 a zero-scored record still comes back, with 0 nothing does.
  cfg.min_length = 101;
  cfg.sam_flag = 4;
  const auto shorter = run(cut(tmpl, 200, 300), cfg);
  ASSERT_TRUE(shorter.has_value());
  EXPECT_EQ(shorter->final_score, 0);
  EXPECT_FALSE(shorter->accepted);
  EXPECT_FALSE(shorter->scored);
  cfg.sam_flag = 0;
  EXPECT_FALSE(run(cut(tmpl, 200, 300), cfg).has_value());
}

TEST_F(AlignReadTest, ReadWithoutSeedGivesARecordOnlyWhenTheSamSettingAsksForOne) {
  const auto read = cut(other, 100, 200);
  struct Case {
    std::int32_t sam;
    bool record;
  };
  // 0x804 includes bit 4 yet expects no record, so testing that bit alone would not be enough.
  for (const Case c : {Case{0, false}, Case{4, true}, Case{16, false}, Case{1, true}, Case{0x804, false}}) {
    SCOPED_TRACE(c.sam);
    AlignSettings cfg;
    cfg.sam_flag = c.sam;
    const auto r = run(read, cfg);
    ASSERT_EQ(r.has_value(), c.record);
    if (r) {
      EXPECT_EQ(r->score, 0);
      EXPECT_FALSE(r->accepted);
      // With nothing aligned, the record carries the t_start and t_end that run() put in the read.
      EXPECT_EQ(r->start, 5);
      EXPECT_EQ(r->end, 9);
    }
  }
}

TEST_F(AlignReadTest, SeedsBoundLeavesTheEndsAndRangeMarkLimitsTheSearch) {
  AlignSettings cfg;
  cfg.seeds_bound = true;
  cfg.min_relative_score = 0;
  // 30 unrelated bases, 80 from the template and 25 unrelated: the seeds can bound only read
  // offsets 30 to 110 of 135.
  const auto read = cat(cat(cut(other, 0, 30), cut(tmpl, 400, 480)), cut(other, 50, 75));
  auto r = run(read, cfg);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(ws.result.start, 30);
  EXPECT_EQ(ws.result.end, 25);
  EXPECT_EQ(r->pos, 400);
  EXPECT_EQ(r->len, 80);

  // A range mark restricting the search to the random head finds nothing to align.
  cfg = AlignSettings{};
  cfg.sam_flag = 4;
  cfg.min_relative_score = 0;
  std::vector<std::uint8_t> header = {'r', 0, 0, 0, 0, 0, 30, 0, 0, 0};
  r = run(read, cfg, header);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->scored);
  // Raising this byte from 30 to 110 brings the 80 template bases into the search, so the same
  // read is now scored.
  header[6] = 110;
  r = run(read, cfg, header);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->scored);
  EXPECT_TRUE(r->accepted);
}

}  // namespace
}  // namespace orvan::refhits::align
