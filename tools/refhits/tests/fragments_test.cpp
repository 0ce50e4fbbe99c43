/*
 * Checks how aligned reads are turned into score totals and binary fragment records. Some tests
 * feed hand-made scores straight to the functions that choose and credit templates; the others
 * align reads cut from random templates, singly or in pairs, through a shared fixture. Records
 * land in a byte buffer that a small reader decodes again, so the layout is tested along with the
 * values. Candidate lists, template arrays and read flags are changed in place, and the tests look
 * at them after the call as further results.
 */
#include "orvan/refhits/fragments.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvan::refhits::fragments {
namespace {

// One record as read back. A negative score means that a mate follows, and only then are the mate
// fields filled. Template numbers keep their sign, where minus stands for the reverse strand.
struct Record {
  std::int32_t len = 0, count = 0, score = 0, flag = 0;
  std::vector<std::uint8_t> seq, header;
  std::vector<std::int32_t> start, end, templates;
  bool has_mate = false;
  std::int32_t mate_flag = 0;
  std::vector<std::uint8_t> mate_seq;
};

// Each record opens with five numbers: read length, template count, score, header length and flag.
// Then come the bases, the header and the template lists. Records follow each other without a
// separator, so one misread length throws off the rest.
std::vector<Record> parse(const std::vector<std::uint8_t>& b) {
  std::vector<Record> out;
  std::size_t at = 0;
  // Puts the number together from the lowest byte up, whatever the byte order of the host, and
  // moves on by four. Reading past the end throws through at().
  auto i32 = [&]() {
    std::uint32_t v = b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
    at += 4;
    return static_cast<std::int32_t>(v);
  };
  // Needs n to be zero or more and at + n to stay within the buffer.
  auto bytes = [&](std::int32_t n) {
    std::vector<std::uint8_t> v(b.begin() + at, b.begin() + at + n);
    at += n;
    return v;
  };
  while (at < b.size()) {
    Record r;
    r.len = i32();
    // Only the size of the stored count matters here; its sign is dropped.
    r.count = std::abs(i32());
    r.score = i32();
    const std::int32_t h = i32();
    r.flag = i32();
    r.seq = bytes(r.len);
    r.header = bytes(h);
    // The lists are stored one after another, all starts, then all ends, then all templates, not
    // as triples.
    for (auto* list : {&r.start, &r.end, &r.templates})
      for (std::int32_t i = 0; i < r.count; ++i) list->push_back(i32());
    if (r.score < 0) {
      r.has_mate = true;
      const std::int32_t l2 = i32(), h2 = i32();
      r.mate_flag = i32();
      r.mate_seq = bytes(l2);
      // The mate's header is not kept but must be stepped over, or the next record would be read
      // from the middle of it.
      bytes(h2);
    }
    out.push_back(std::move(r));
  }
  EXPECT_EQ(at, b.size());
  return out;
}

TEST(ScoreUpdate, ProximityRulesKeepAndCreditTemplates) {
  struct Case {
    // The size of this value sets a share of the best score, and its sign picks the credit. At
    // 0.75 the bar is 0.75 * 50 = 37.5, so 40 stays and 20 goes, and each kept template is
    // credited with the best score, 50. At -0.75 the same templates stay but get their own scores,
    // so template 2 gets 40. At 0.3 the bar is 15 and the score of 20 stays as well.
    double proximity;
    std::vector<std::int32_t> kept;
    std::vector<std::int64_t> totals;  // templates 1..4
    std::vector<std::int64_t> unique;
  };
  // Templates 1..4 scoring 50, 40, 50, 20 with best 50.
  const Case cases[] = {
      {1.0, {1, -3}, {50, 0, 50, 0}, {0, 0, 0, 0}},      {-0.75, {1, 2, -3}, {50, 40, 50, 0}, {0, 0, 0, 0}},
      {0.75, {1, 2, -3}, {50, 50, 50, 0}, {0, 0, 0, 0}}, {0.3, {1, 2, -3, 4}, {50, 50, 50, 50}, {0, 0, 0, 0}},
      {0.99, {1, -3}, {50, 0, 50, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proximity);
    ScoreTotals totals(4);
    std::vector<std::int32_t> start = {0, 10, 20, 30}, end = {5, 15, 25, 35}, tmpl = {1, 2, -3, 4};
    const std::vector<std::int32_t> scores = {50, 40, 50, 20};
    MateRead read{{0, 1, 2, 3}, {'q'}, 0x40};
    std::vector<std::uint8_t> out;
    const auto kept = update_scores_single(read, c.proximity, 4, 50, start.data(), end.data(), tmpl.data(),
                                           scores.data(), totals, out);
    ASSERT_EQ(kept, static_cast<std::int32_t>(c.kept.size()));
    // Kept templates are moved to the front of the array with their signs, so only the first kept
    // entries count.
    EXPECT_EQ(std::vector<std::int32_t>(tmpl.begin(), tmpl.begin() + kept), c.kept);
    // Totals are indexed by template number without its sign, so -3 adds to entry 3. Entry 0 is
    // skipped because numbers start at 1.
    EXPECT_EQ(std::vector<std::int64_t>(totals.align_score.begin() + 1, totals.align_score.end()), c.totals);
    const auto recs = parse(out);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].score, 50);
    EXPECT_EQ(recs[0].templates, c.kept);
    EXPECT_EQ(recs[0].flag, 0x40);
  }
  // One kept template also gets the unique total; an empty read writes nothing.
  ScoreTotals totals(2);
  std::vector<std::int32_t> start = {0}, end = {9}, tmpl = {2};
  const std::vector<std::int32_t> scores = {30};
  std::vector<std::uint8_t> out;
  // The read has no bases, yet its score of 30 still goes into the totals of template 2.
  update_scores_single(MateRead{}, 1.0, 1, 30, start.data(), end.data(), tmpl.data(), scores.data(), totals, out);
  EXPECT_EQ(totals.unique_score[2], 30);
  EXPECT_TRUE(out.empty());
}

std::vector<std::uint8_t> random_seq(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 4);
  return v;
}

// Three random templates of 800 bases with an index for each, from a fixed seed so that every run
// sees the same ones. Template t sits at t - 1 in tmpl and index but at t in lengths, whose entry
// 0 is a filler.
class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(17);
    lengths = {0};
    for (int t = 1; t <= 3; ++t) {
      tmpl.push_back(random_seq(rng, 800));
      std::vector<std::uint64_t> w(800 / 32 + 1, 0);
      // Two bits per base and 32 bases per word, the first in the top bits: base 0 is shifted by
      // 62, base 31 by 0, and base 32 starts the next word at 62 again. The bases fill 25 words,
      // and a 26th stays zero.
      for (std::size_t i = 0; i < 800; ++i) w[i / 32] |= std::uint64_t(tmpl.back()[i]) << (62 - 2 * (i % 32));
      index.push_back(align::HashMapCci::build(800, 16, w.data(), w.size()));
      lengths.push_back(800);
    }
    noise = random_seq(rng, 100);
  }
  // Cuts the half-open range [a, b), counted from 0, out of template t. The ranges used below are
  // 100 bases long, and a full match scores 100.
  MateRead from(int t, int a, int b, bool reverse) {
    MateRead m;
    m.codes.assign(tmpl[t - 1].begin() + a, tmpl[t - 1].begin() + b);
    if (reverse) align::reverse_complement_codes(m.codes.data(), m.codes.size());
    m.header = {'m'};
    return m;
  }
  // A candidate list starts with its own length: {2, 1, 2} names templates 1 and 2, {0} names
  // none, and {1, -1} is template 1 on the reverse strand. The list and both mates are kept in
  // members afterwards, so that a test can see what the call made of them.
  PairResult run(PairingMethod method, std::vector<std::int32_t> cand, MateRead m1, MateRead m2,
                 std::vector<std::uint8_t>& out, ScoreTotals& totals) {
    StageWorkspace ws(3, ScoreParams::defaults());
    AlignThresholds th;
    th.min_score = 16;
    candidates = cand;
    // Both mates start out with the proper-pair bit 0x2 set, plus 0x40 for the first and 0x80 for
    // the second, replacing any flag the test gave. A pairing that fails therefore has to clear
    // 0x2 itself.
    m1.flag = 0x43;
    m2.flag = 0x83;
    auto r = align_pair(
        th, method, [&](std::int32_t t) -> const align::HashMapCci& { return *index[t - 1]; }, lengths, candidates, m1,
        m2, false, ws, totals, out);
    mate1 = m1;
    mate2 = m2;
    return r;
  }
  std::vector<std::vector<std::uint8_t>> tmpl;
  std::vector<std::shared_ptr<const align::HashMapCci>> index;
  std::vector<std::int32_t> lengths, candidates;
  std::vector<std::uint8_t> noise;
  MateRead mate1, mate2;
};

TEST_F(PairTest, ProperPairIsWrittenPairedToItsTemplateUnderEveryMethod) {
  for (auto method : {PairingMethod::kUnion, PairingMethod::kPenalty, PairingMethod::kForced}) {
    SCOPED_TRACE(static_cast<int>(method));
    std::vector<std::uint8_t> out;
    ScoreTotals totals(3);
    const auto r = run(method, {2, 1, 2}, from(2, 100, 200, false), from(2, 300, 400, false), out, totals);
    EXPECT_EQ(r.code, 0);
    const auto recs = parse(out);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].has_mate);
    EXPECT_EQ(recs[0].templates, std::vector<std::int32_t>{2});
    // Two full matches make 100 + 100 = 200, and the penalty method adds 7 for pairing. The record
    // holds the sum negated, as a mate follows, while the totals get it as a positive number.
    const std::int32_t pair = method == PairingMethod::kPenalty ? 200 + 7 : 200;
    EXPECT_EQ(recs[0].score, -pair);
    // The record spans the whole pair, from the start of the first mate at 100 to the end of the
    // second at 400.
    EXPECT_EQ(recs[0].start, std::vector<std::int32_t>{100});
    EXPECT_EQ(recs[0].end, std::vector<std::int32_t>{400});
    EXPECT_EQ(totals.align_score[2], pair);
    EXPECT_EQ(totals.unique_score[2], pair);
    EXPECT_EQ(totals.align_score[1], 0);
    // The list was {2, 1, 2} and has been cut down to the one template kept.
    EXPECT_EQ(candidates[0], 1);
  }
}

TEST_F(PairTest, LoneMatesEmptyListsAndTheRewardedEmptyPair) {
  // Mate 2 is noise: the union method writes mate 1 alone and marks the mate unmapped; the
  // penalty method still pairs, with the reward and no template.
  std::vector<std::uint8_t> out;
  ScoreTotals totals(3);
  MateRead lone;
  lone.codes = noise;
  auto r = run(PairingMethod::kUnion, {1, 3}, from(3, 10, 110, false), lone, out, totals);
  // In these tests code 0 is a written pair, 2 is mate 1 written alone and 3 is nothing written.
  EXPECT_EQ(r.code, 2);
  auto recs = parse(out);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_FALSE(recs[0].has_mate);
  EXPECT_EQ(recs[0].score, 100);
  EXPECT_EQ(recs[0].flag & 0x8, 0x8);
  EXPECT_EQ(recs[0].flag & 0x2, 0);
  EXPECT_EQ(mate2.flag & 0x4, 0x4);

  // The three runs share one buffer, and without clearing it the counts of records below would
  // include earlier ones.
  out.clear();
  r = run(PairingMethod::kPenalty, {1, 3}, from(3, 10, 110, false), lone, out, totals);
  EXPECT_EQ(r.code, 0);
  recs = parse(out);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_TRUE(recs[0].has_mate);
  // With a count of zero the three template lists take no bytes, and the mate's fields come right
  // after the header.
  EXPECT_EQ(recs[0].count, 0);
  EXPECT_EQ(recs[0].score, -(100 + 7));

  out.clear();
  r = run(PairingMethod::kUnion, {0}, from(3, 10, 110, false), lone, out, totals);
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(out.empty());
}

TEST_F(PairTest, ReverseStrandCandidateWritesTheReadsAsStored) {
  // Both mates come from the reverse strand of template 1 and the candidate is -1.
  std::vector<std::uint8_t> out;
  ScoreTotals totals(3);
  const MateRead m1 = from(1, 400, 500, true), m2 = from(1, 200, 300, true);
  const auto r = run(PairingMethod::kUnion, {1, -1}, m1, m2, out, totals);
  EXPECT_EQ(r.code, 0);
  const auto recs = parse(out);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].templates, std::vector<std::int32_t>{1});
  // The first template was negative: mate 2 is written first, in the orientation aligned.
  auto m2_turned = m2.codes;
  // The mate was cut as a reverse complement, so turning it once more gives bases 200 to 299 of
  // template 1 as the template has them.
  align::reverse_complement_codes(m2_turned.data(), m2_turned.size());
  EXPECT_EQ(recs[0].seq, m2_turned);
  EXPECT_EQ(recs[0].score, -200);
}

}  // namespace
}  // namespace orvan::refhits::fragments

namespace orvan::refhits::fragments {
namespace {

TEST(SingleTotals, ProximityKeepsByBestOrNormalizedScore) {
  struct Case {
    // A template stays if either its score or its score per base reaches the bar. At 0.95 the bars
    // are 95 and 1.14: template 2 misses the first with 60 but passes the second with 60 / 50 =
    // 1.2, while template 3 fails both with 90 and 0.9. The sign picks the credit, the best score
    // when positive and the template's own when negative.
    double proximity;
    std::vector<std::int32_t> kept;
    std::vector<std::int64_t> totals;  // templates 1..3
  };
  // Scores 100, 60, 90 over lengths 100, 50, 100: best 100, best normalized 1.2 (60 / 50).
  const Case cases[] = {
      // Whole-number quotients 1, 1 and 0 never equal 1.2: only the best score is kept.
      {1.0, {1}, {100, 0, 0}},
      {-0.5, {1, 2, 3}, {100, 60, 90}},
      {0.5, {1, 2, 3}, {100, 100, 100}},
      {0.95, {1, 2}, {100, 100, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proximity);
    ScoreTotals totals(3);
    std::vector<std::int32_t> tmpl = {1, 2, 3}, start = {0, 1, 2}, end = {5, 6, 7};
    const std::vector<std::int32_t> scores = {100, 60, 90}, lengths = {100, 50, 100};
    const auto k = update_single_totals(c.proximity, 3, 100, 1.2, tmpl.data(), start.data(), end.data(), scores.data(),
                                        lengths.data(), totals);
    ASSERT_EQ(k, static_cast<std::int32_t>(c.kept.size()));
    EXPECT_EQ(std::vector<std::int32_t>(tmpl.begin(), tmpl.begin() + k), c.kept);
    EXPECT_EQ(std::vector<std::int64_t>(totals.align_score.begin() + 1, totals.align_score.end()), c.totals);
    // The unique total is given only when a single template is left, which here happens at 1.0
    // alone.
    EXPECT_EQ(totals.unique_score[1], k == 1 ? 100 : 0);
  }
}

TEST_F(PairTest, SingleReadsOnEitherStrandAndUnmappedOnes) {
  const AlignThresholds th = [] {
    AlignThresholds t;
    t.min_score = 16;
    return t;
  }();
  // Works for t from 1 up only, so a candidate such as -3 has to be looked up as 3.
  auto provider = [&](std::int32_t t) -> const align::HashMapCci& { return *index[t - 1]; };
  struct Case {
    const char* name;
    MateRead read;
    std::vector<std::int32_t> cand;
    // When set, candidates come without a strand and the aligner has to find it; otherwise their
    // signs are taken as given.
    bool undetermined;
    std::vector<std::int32_t> written;  // templates in the record; empty: unmapped
  };
  // The third and the last case use the same reversed read and candidates. With the strand open it
  // is written as -2, and with the strand fixed as forward it stays unmapped.
  const Case cases[] = {
      {"forward", from(3, 50, 150, false), {2, 1, 3}, false, {3}},
      {"reverse known", from(3, 50, 150, true), {1, -3}, false, {-3}},
      {"strand found by the seeds", from(2, 300, 400, true), {2, 1, 2}, true, {-2}},
      {"no candidate", from(2, 300, 400, false), {0}, false, {}},
      {"wrong strand", from(2, 300, 400, true), {1, 2}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StageWorkspace ws(3, ScoreParams::defaults());
    ScoreTotals totals(3);
    std::vector<std::uint8_t> out;
    // The read and its candidates are copied because the call changes both, and the cases are
    // constant.
    MateRead read = c.read;
    read.flag = 0;
    std::vector<std::int32_t> cand = c.cand;
    const bool ok = align_single(th, provider, lengths, cand, read, c.undetermined, ws, totals, out);
    EXPECT_EQ(ok, !c.written.empty());
    if (c.written.empty()) {
      // An unmapped read shows only in its flag bit 0x4, as nothing is written for it.
      EXPECT_EQ(read.flag & 0x4, 0x4);
      EXPECT_TRUE(out.empty());
      continue;
    }
    const auto recs = parse(out);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].templates, c.written);
    EXPECT_EQ(recs[0].score, 100);
    EXPECT_EQ(cand[0], 1);
    // Totals do not part the strands: a match written as -3 is credited to entry 3.
    EXPECT_EQ(totals.align_score[std::abs(c.written[0])], 100);
    EXPECT_EQ(totals.unique_score[std::abs(c.written[0])], 100);
  }
}

}  // namespace
}  // namespace orvan::refhits::fragments
