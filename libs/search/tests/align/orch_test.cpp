#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "orvan/search/align/orch.hpp"

namespace orvan::search {
namespace {

std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(c)));
  return v;
}

// Score of a script over the sequences from the given starts (a gap of k costs open + k·extend).
int rescore(const GapEditScript& s, const std::vector<std::uint8_t>& q, const std::vector<std::uint8_t>& t, int qi,
            int ti, const ScoreMatrix& mx, int open, int extend) {
  int sc = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.ops[i] == GapEditOp::Substitution) {
      for (int k = 0; k < s.counts[i]; ++k) sc += mx.score(q[qi++], t[ti++]);
    } else {
      sc -= open + extend * s.counts[i];
      (s.ops[i] == GapEditOp::Insertion ? qi : ti) += s.counts[i];
    }
  }
  return sc;
}

TEST(Orchestration, DynamicProgrammingEntryPoints) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(100, 30);
  // Query has one extra letter to the right of the seed.
  const auto q = codes("TTTTACGTACGTAACGTACGTACGTTTTT"), t = codes("GGGGACGTACGTACGTACGTACGTGGGGG");
  const int qs = 6, ts = 6;
  const auto so = gapped_score_only(q, t, qs, ts, 29, 29, mx, 5, 2, ctx, false);
  const auto tb = gapped_align_and_traceback(q, t, qs, ts, 29, 29, mx, 5, 2, ctx);
  EXPECT_EQ(so.score, tb.score);
  EXPECT_EQ(so.q_start, tb.q_start);
  EXPECT_EQ(so.q_end, tb.q_end);
  EXPECT_EQ(so.s_start, tb.s_start);
  EXPECT_EQ(so.s_end, tb.s_end);
  ASSERT_TRUE(tb.script);
  EXPECT_EQ(tb.q_start, 4);
  EXPECT_EQ(tb.s_start, 4);
  EXPECT_EQ(tb.q_end, 25);
  EXPECT_EQ(tb.s_end, 24);
  EXPECT_EQ(tb.score, 20 * 2 - 7);
  EXPECT_EQ(rescore(*tb.script, q, t, tb.q_start, tb.s_start, mx, 5, 2), tb.score);
  EXPECT_FALSE(tb.greedy_seed);
  EXPECT_LE(restricted_gapped_score(q, t, qs, ts, 29, 29, mx, 5, 2, ctx), so.score);
}

TEST(Orchestration, GapNextToTheSeedIsTrimmedFromTheScript) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(100, 20);
  // The seed pair G/T scores -3, so the left half keeps nothing; the right half opens with the
  // subject's extra T before twelve matches (-7 + 24). The script loses that leading gap, the
  // alignment starts past it and the score takes the gap's cost back: 17 + 5 + 1 x 2.
  const auto q = codes("GACGTACGTACGT"), t = codes("TTACGTACGTACGT");
  const auto tb = gapped_align_and_traceback(q, t, 0, 0, 13, 14, mx, 5, 2, ctx);
  ASSERT_TRUE(tb.script);
  EXPECT_EQ(tb.script->ops, std::vector<GapEditOp>{GapEditOp::Substitution});
  EXPECT_EQ(tb.script->counts, std::vector<std::int32_t>{12});
  EXPECT_EQ(tb.score, 24);
  EXPECT_EQ(tb.q_start, 1);
  EXPECT_EQ(tb.s_start, 2);
  EXPECT_EQ(tb.q_end, 13);
  EXPECT_EQ(tb.s_end, 14);
  EXPECT_FALSE(tb.fence_hit);
}

TEST(Orchestration, SeedAtTheEnds) {
  const ScoreMatrix mx = nucleotide_matrix(2, -3);
  GapAlignContext ctx = GapAlignContext::create(100, 30);
  const auto q = codes("ACGTACGT");
  // Seed at the last query position: the right half runs with nothing to align.
  const auto last = gapped_score_only(q, q, 7, 7, 8, 8, mx, 5, 2, ctx, false);
  EXPECT_EQ(last.q_end, 8);
  EXPECT_EQ(last.q_start, 0);
  EXPECT_EQ(last.score, 16);
  // Seed equal to the query length: no right half, ends one before the seed.
  const auto past = gapped_score_only(q, q, 7, 7, 7, 8, mx, 5, 2, ctx, false);
  EXPECT_EQ(past.q_end, 6);
  EXPECT_EQ(past.s_end, 6);
  EXPECT_EQ(past.score, 16);
  EXPECT_EQ(restricted_gapped_score(q, q, 7, 7, 7, 8, mx, 5, 2, ctx), 16);
  // A fence left of the seed.
  std::vector<std::uint8_t> f = q;
  f[2] = 201;
  const auto fenced = gapped_align_and_traceback(q, f, 5, 5, 8, 8, mx, 5, 2, ctx);
  EXPECT_TRUE(fenced.fence_hit);
  EXPECT_FALSE(fenced.script);
  EXPECT_EQ(fenced.q_end, 4);  // the right half did not run
}

TEST(Orchestration, TracebackMatchesScoreOnlyOnRandomProteins) {
  std::mt19937 rng(5);
  const ScoreMatrix mx = blosum62();
  GapAlignContext ctx = GapAlignContext::create(1000, 40);
  for (int it = 0; it < 100; ++it) {
    const int n = 30 + static_cast<int>(rng() % 150);
    std::vector<std::uint8_t> q(n), t;
    for (auto& c : q) c = static_cast<std::uint8_t>(1 + rng() % 22);
    for (int i = 0; i < n; ++i) {
      const unsigned r = rng() % 20;
      if (r == 0) continue;
      if (r == 1) t.push_back(static_cast<std::uint8_t>(1 + rng() % 22));
      t.push_back(r < 5 ? static_cast<std::uint8_t>(1 + rng() % 22) : q[i]);
    }
    const int qs = n / 2;
    int ts = std::min<int>(qs, static_cast<int>(t.size()) - 1);
    const auto so = gapped_score_only(q, t, qs, ts, n, static_cast<int>(t.size()), mx, 11, 1, ctx, false);
    const auto tb = gapped_align_and_traceback(q, t, qs, ts, n, static_cast<int>(t.size()), mx, 11, 1, ctx);
    ASSERT_FALSE(tb.fence_hit);
    if (!tb.script) continue;
    EXPECT_EQ(rescore(*tb.script, q, t, tb.q_start, tb.s_start, mx, 11, 1), tb.score) << it;
    EXPECT_EQ(so.score, tb.score) << it;
    EXPECT_EQ(tb.script->ops.front(), GapEditOp::Substitution);
    EXPECT_EQ(tb.script->ops.back(), GapEditOp::Substitution);
  }
}

TEST(Orchestration, GreedyEntryPoint) {
  // Identical query and subject from seed (0, 0).
  const auto q = codes("ACGTACGTTGCAACGTACGA");
  const auto r = greedy_align_and_traceback(q, q, 0, 0, 20, 20, 1, -2, 10);
  ASSERT_TRUE(r.script);
  EXPECT_EQ(r.q_start, 0);
  EXPECT_EQ(r.s_start, 0);
  EXPECT_EQ(r.q_end, 20);
  EXPECT_EQ(r.s_end, 20);
  EXPECT_EQ(r.score, 20);
  EXPECT_EQ(r.script->size(), 1u);
  ASSERT_TRUE(r.greedy_seed);
  // Seed in the middle, one extra letter in the query: 20 pairs, one gap letter,
  // (2·20 − (1 + 4)) / 2 = 17 (half units, truncated).
  const auto q2 = codes("ACGTACGTTGCAAACGTACGA"), s2 = codes("ACGTACGTTGCAACGTACGA");
  const auto g = greedy_align_and_traceback(q2, s2, 4, 4, 21, 20, 1, -2, 10);
  ASSERT_TRUE(g.script);
  EXPECT_EQ(g.q_end - g.q_start, 21);
  EXPECT_EQ(g.s_end - g.s_start, 20);
  EXPECT_EQ(g.score, 17);
  EXPECT_EQ(g.script->total_ops(), 21);
  // Too many differences for the distance limit: the empty result.
  std::mt19937 rng(1);
  std::vector<std::uint8_t> a(6000), b(6000);
  for (auto& c : a) c = static_cast<std::uint8_t>(rng() % 4);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? a[i] : static_cast<std::uint8_t>((a[i] + 1) % 4);
  const auto none = greedy_align_and_traceback(a, b, 0, 0, 6000, 6000, 1, -2, 1000000);
  EXPECT_FALSE(none.script);
  EXPECT_FALSE(none.greedy_seed);
  EXPECT_EQ(none.score, 0);
  EXPECT_EQ(none.q_end, 0);
}

// One thread extending with three X-drops in turn (the two traceback passes, and a third
// setting) reuses and replaces its work spaces: every result is the one a thread that has
// never extended before gets.
TEST(Orchestration, GreedyWorkSpacesOfAlternatingSettingsGiveFreshResults) {
  std::mt19937 rng(5);
  struct Case {
    std::vector<std::uint8_t> q, s;
    std::int32_t xdrop;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 60; ++i) {
    std::vector<std::uint8_t> q(200 + rng() % 600);
    for (auto& c : q) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> s;
    for (std::uint8_t c : q) {
      const unsigned r = rng() % (i % 4 == 0 ? 6 : 40);
      if (r == 0) continue;
      if (r == 1) s.push_back(static_cast<std::uint8_t>(rng() % 4));
      s.push_back(r == 2 ? static_cast<std::uint8_t>((c + 1) % 4) : c);
    }
    static constexpr std::int32_t kXdrops[] = {16, 64, 16, 64, 30};
    cases.push_back({std::move(q), std::move(s), kXdrops[i % 5]});
  }
  auto run = [](const Case& c) {
    const auto qlen = static_cast<std::int32_t>(c.q.size()), slen = static_cast<std::int32_t>(c.s.size());
    const std::int32_t seed = std::min(qlen, slen) / 2;
    return greedy_align_and_traceback(c.q, c.s, seed, seed, qlen, slen, 1, -2, c.xdrop);
  };
  std::vector<TracebackResult> reused;
  for (const Case& c : cases) reused.push_back(run(c));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TracebackResult fresh;
    std::thread([&] { fresh = run(cases[i]); }).join();
    EXPECT_EQ(reused[i].score, fresh.score) << i;
    EXPECT_EQ(reused[i].q_start, fresh.q_start) << i;
    EXPECT_EQ(reused[i].q_end, fresh.q_end) << i;
    EXPECT_EQ(reused[i].s_start, fresh.s_start) << i;
    EXPECT_EQ(reused[i].s_end, fresh.s_end) << i;
    EXPECT_EQ(reused[i].greedy_seed, fresh.greedy_seed) << i;
    ASSERT_EQ(reused[i].script.has_value(), fresh.script.has_value()) << i;
    if (fresh.script) {
      EXPECT_EQ(reused[i].script->ops, fresh.script->ops) << i;
      EXPECT_EQ(reused[i].script->counts, fresh.script->counts) << i;
    }
  }
}

}  // namespace
}  // namespace orvan::search
