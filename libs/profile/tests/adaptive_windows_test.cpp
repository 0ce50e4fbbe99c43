// Adaptive windows of long strands: the seed scans agree with their scalar twins, planted
// copies end up inside windows on both strands and across block borders, random sequence
// yields little, and the windowing data of a model holds what the window extension reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "model_maker.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/profile/long_target.hpp"

namespace orvan::profile {
namespace {

constexpr int kM = 80;

Hmm dna_model() {
  Hmm h = testing::with_stats(testing::random_model(kM, Alphabet::dna(), 11));
  h.name = "rrs";
  h.max_length = 2 * kM;
  return h;
}

std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

struct Adaptive : ::testing::Test {
  Hmm h = dna_model();
  NullModel null = NullModel::dna();
  Alphabet dna = Alphabet::dna();
  Profile gm{h};
  LongTargetContext ctx;
  LongTargetCounters counters;
  void SetUp() override {
    gm.configure(h, null, ProfileMode::local, 100);
    ctx.scoring.emplace(h, null, gm);
  }
  std::vector<TargetWindow> windows(const DigitalSequence& dsq, int strand,
                                    FilterKernel kernel = FilterKernel::vector) {
    return prepare_windows(dsq, strand, h, null, true, 10000, 1000, counters, ctx, strand ? &*dna.complement : nullptr,
                           true, kernel);
  }
};

// True when one window (strand coordinates) holds the residues from..to.
bool covered(const std::vector<TargetWindow>& ws, std::int64_t from, std::int64_t to) {
  return std::any_of(ws.begin(), ws.end(), [&](const TargetWindow& w) {
    const std::int64_t end = w.start + static_cast<std::int64_t>(w.bytes.size()) - 3;
    return w.start <= from && to <= end;
  });
}

TEST_F(Adaptive, PlantedCopiesOnBothStrandsAndAcrossBlocks) {
  std::mt19937 rng(5);
  // A copy on each strand, and one across the border of the first 262,144-residue block.
  std::string contig = testing::random_residues(Alphabet::dna(), 270000, rng);
  const std::string cons = testing::consensus(h);
  contig.replace(5000, kM, cons);
  contig.replace(40000, kM, revcomp(cons));
  contig.replace(262100, kM, cons);
  const Alphabet a = Alphabet::dna();
  const auto dsq = a.digitize(contig).value();
  const std::int64_t L = static_cast<std::int64_t>(contig.size());

  const auto forward = windows(dsq, 0);
  EXPECT_TRUE(covered(forward, 5001, 5000 + kM));
  EXPECT_TRUE(covered(forward, 262101, 262100 + kM));
  const auto reverse = windows(dsq, 1);
  // The reverse copy at forward 40,001..40,080 reads at L+1-40,080 .. L+1-40,001 there.
  EXPECT_TRUE(covered(reverse, L + 1 - 40080, L + 1 - 40001));
  for (const auto& w : reverse) {
    ASSERT_GE(w.bytes.size(), 3u);
    EXPECT_EQ(w.bytes.front(), kSentinel);
    EXPECT_EQ(w.bytes.back(), kSentinel);
    // The window holds the reverse complement of the forward residues it names.
    const std::int64_t q = w.start;
    EXPECT_EQ(w.bytes[1], (*a.complement)[dsq[static_cast<std::size_t>(L + 1 - q)]]);
  }
  // Windows stay small next to the target: the random sequence is mostly filtered out.
  std::uint64_t searched = 0;
  for (const auto* ws : {&forward, &reverse}) {
    for (const auto& w : *ws) searched += w.bytes.size() - 2;
  }
  EXPECT_LT(searched, 40000u);
  EXPECT_GE(counters.past_msv, counters.past_bias);
  EXPECT_GT(counters.past_viterbi, 0u);
  EXPECT_LE(counters.past_viterbi, searched + 0u);
}

TEST_F(Adaptive, SeedScansAgreeWithScalarTwins) {
  std::mt19937 rng(9);
  std::string s = testing::random_residues(Alphabet::dna(), 20000, rng);
  const std::string cons = testing::consensus(h);
  for (int at : {100, 7000, 15000}) s.replace(at, kM, cons);
  // A degraded copy: every seventh residue changed.
  std::string weak = cons;
  for (std::size_t i = 0; i < weak.size(); i += 7) weak[i] = weak[i] == 'A' ? 'C' : 'A';
  s.replace(11000, kM, weak);
  const auto dsq = Alphabet::dna().digitize(s).value();
  auto& sc = *ctx.scoring;
  auto key = [](const std::vector<CandidateWindow>& v) {
    std::vector<std::tuple<std::int64_t, std::int64_t, int, float>> out;
    for (auto& w : v) out.emplace_back(w.start, w.length, w.end_node, w.score);
    return out;
  };
  const auto seeds = ssv_seed_scan(dsq, static_cast<int>(s.size()), h, sc, FilterKernel::vector);
  EXPECT_GE(seeds.size(), 3u);
  EXPECT_EQ(key(seeds), key(ssv_seed_scan(dsq, static_cast<int>(s.size()), h, sc, FilterKernel::scalar)));

  sc.profile.reconfig_length(2 * kM);
  VectorProfile::reconfig_viterbi_length(sc.vit, sc.profile);
  for (std::int16_t threshold : {std::int16_t{12000}, std::int16_t{14000}, std::int16_t{20000}}) {
    const auto v = viterbi_seed_scan(dsq, static_cast<int>(s.size()), sc.vit, threshold, FilterKernel::vector);
    EXPECT_EQ(key(v), key(viterbi_seed_scan(dsq, static_cast<int>(s.size()), sc.vit, threshold, FilterKernel::scalar)))
        << threshold;
  }
  // The whole windowing comes out the same with either kernel.
  LongTargetCounters c1, c2;
  const auto& comp = *dna.complement;
  for (int strand : {0, 1}) {
    auto w1 = prepare_windows(dsq, strand, h, null, true, 10000, 1000, c1, ctx, &comp, true, FilterKernel::vector);
    auto w2 = prepare_windows(dsq, strand, h, null, true, 10000, 1000, c2, ctx, &comp, true, FilterKernel::scalar);
    ASSERT_EQ(w1.size(), w2.size());
    for (std::size_t i = 0; i < w1.size(); ++i) {
      EXPECT_EQ(w1[i].start, w2[i].start);
      EXPECT_EQ(w1[i].bytes, w2[i].bytes);
    }
  }
  EXPECT_EQ(c1.past_msv, c2.past_msv);
  EXPECT_EQ(c1.past_viterbi, c2.past_viterbi);
}

TEST_F(Adaptive, RefusalsAndFallbacks) {
  const auto dsq = Alphabet::dna().digitize(std::string(500, 'A')).value();
  LongTargetContext bare;
  try {
    prepare_windows(dsq, 0, h, null, true, 10000, 1000, counters, bare, nullptr, true);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "préparation long-target");
  }
  try {
    prepare_windows(dsq, 1, h, null, true, 10000, 1000, counters, ctx, nullptr, true);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "table de complément du brin reverse");
  }
  // Not adaptive: fixed windows, with or without the data.
  EXPECT_EQ(prepare_windows(dsq, 0, h, null, true, 200, 50, counters, bare, nullptr, false).size(), 3u);
  // A model without score statistics is never filtered: its strand gets fixed windows.
  Hmm plain = h;
  plain.stats = {};
  auto fixed = prepare_windows(dsq, 0, plain, null, true, 200, 50, counters, ctx, nullptr, true);
  ASSERT_EQ(fixed.size(), 3u);
  EXPECT_EQ(fixed[1].start, 151);
  // Its reverse strand is cut from the reverse complement (all T here), and still needs the map.
  auto reverse = prepare_windows(dsq, 1, plain, null, true, 200, 50, counters, ctx, &*dna.complement, true);
  ASSERT_EQ(reverse.size(), 3u);
  EXPECT_EQ(reverse[1].start, 151);
  for (const auto& w : reverse) {
    EXPECT_EQ(w.bytes.front(), kSentinel);
    EXPECT_EQ(w.bytes.back(), kSentinel);
    EXPECT_EQ(std::count(w.bytes.begin() + 1, w.bytes.end() - 1, (*dna.complement)[dsq[1]]),
              static_cast<std::ptrdiff_t>(w.bytes.size() - 2));
  }
  EXPECT_THROW(prepare_windows(dsq, 1, plain, null, true, 200, 50, counters, ctx, nullptr, true), base::Error);
  // Nothing to scan.
  EXPECT_TRUE(windows(DigitalSequence{kSentinel, kSentinel}, 0).empty());
}

// A model whose composition was never set has no composition to score a window against: the
// bias test is skipped for it, as the per-target pipeline skips it, and its windows and counters
// are those of a search with the bias filter off.
TEST_F(Adaptive, ModelWithoutCompositionSkipsTheBiasTest) {
  std::mt19937 rng(21);
  std::string contig = testing::random_residues(Alphabet::dna(), 30000, rng);
  const std::string cons = testing::consensus(h);
  for (std::size_t at : {3000u, 17000u}) contig.replace(at, kM, cons);
  const auto dsq = Alphabet::dna().digitize(contig).value();
  Hmm bare = h;
  bare.composition.assign(4, -1.0f);
  struct Outcome {
    std::vector<std::pair<std::int64_t, std::size_t>> windows;
    std::uint64_t msv, bias, viterbi;
  };
  auto run = [&](bool bias_filter) {
    LongTargetCounters n;
    Outcome o;
    for (const auto& w : prepare_windows(dsq, 0, bare, null, bias_filter, 10000, 1000, n, ctx, nullptr, true))
      o.windows.emplace_back(w.start, w.bytes.size());
    o.msv = n.past_msv;
    o.bias = n.past_bias;
    o.viterbi = n.past_viterbi;
    return o;
  };
  const Outcome on = run(true), off = run(false);
  EXPECT_FALSE(on.windows.empty());
  EXPECT_EQ(on.windows, off.windows);
  EXPECT_EQ(on.msv, off.msv);
  EXPECT_EQ(on.bias, off.bias);
  EXPECT_EQ(on.viterbi, off.viterbi);
}

// The seed scan worked out again by model position, without lanes: rows of saturated bytes from
// a constant start level, and for each row that reaches the threshold its best cell (the first
// highest in the striped visiting order), walked back to where its score started and forward
// while it still grows.
std::vector<CandidateWindow> seed_scan_by_node(const DigitalSequence& b, int Lb, const Hmm& h,
                                               const LongTargetScoring& sc) {
  const MsvPart& p = sc.ssv;
  const int M = p.m, Kp = h.alphabet.Kp, Q = static_cast<int>(p.segments);
  const double t = std::ceil((sc.null_score + std::log(2.0) * (h.stats[0] + 3.9019386579358333 / h.stats[1]) + 3.0) *
                                 p.byte_scale +
                             p.byte_base + p.e_move_cost + p.nj_move_cost);
  std::vector<CandidateWindow> out;
  if (t > 255) return out;
  auto sat = [](int v) { return std::clamp(v, 0, 255); };
  const int start = sat(p.byte_base - sat(p.entry_cost + p.nj_move_cost));
  const int start_plain = p.byte_base - p.entry_cost - p.nj_move_cost;
  auto score = [&](int i, int k) { return p.bias - sc.ssv_table[static_cast<std::size_t>(k) * Kp + b[i]]; };
  std::vector<int> prev(M + 1, 0), cur(M + 1, 0);
  for (int i = 1; i <= Lb; ++i) {
    int row_max = 0;
    for (int k = 1; k <= M; ++k) {
      cur[k] = sat(sat(std::max(k > 1 ? prev[k - 1] : 0, start) + p.bias) - (p.bias - score(i, k)));
      row_max = std::max(row_max, cur[k]);
    }
    if (row_max >= t) {
      int best = -1, best_k = 0;
      for (int q = 0; q < Q; ++q) {
        for (int z = 0; z < MsvPart::kLanes; ++z) {
          const int k = z * Q + q + 1;
          if (k <= M && cur[k] >= t && cur[k] > best) best = cur[k], best_k = k;
        }
      }
      int v = best, r = i, k = best_k;
      for (;;) {
        v -= score(r, k);
        if (v <= start_plain || k == 1 || r == 1) break;
        --r, --k;
      }
      int maxv = best, end = best_k;
      if (best_k < M - 1 && i < Lb) {
        int run = best, below = 0;
        for (int kk = best_k + 1, ii = i + 1; kk <= M && ii <= Lb; ++kk, ++ii) {
          run += score(ii, kk);
          if (run >= maxv) {
            maxv = run, end = kk, below = 0;
          } else if (++below == 5) {
            break;
          }
        }
      }
      out.push_back({r, end - k + 1, Lb, end,
                     static_cast<float>(maxv - p.nj_move_cost - p.byte_base) / p.byte_scale - 3.0f});
      std::fill(cur.begin(), cur.end(), 0);
    }
    std::swap(prev, cur);
  }
  return out;
}

TEST_F(Adaptive, SeedScanFollowsItsRules) {
  std::mt19937 rng(17);
  std::string s = testing::random_residues(Alphabet::dna(), 30000, rng);
  const std::string cons = testing::consensus(h);
  // Whole copies, copies cut short at either end, and copies degraded more and more.
  s.replace(500, kM, cons);
  s.replace(2000, kM - 30, cons.substr(30));
  s.replace(3500, kM - 25, cons.substr(0, kM - 25));
  for (int j = 1; j <= 8; ++j) {
    std::string copy = cons;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (rng() % 16 < static_cast<unsigned>(j)) copy[i] = "ACGT"[rng() % 4];
    }
    s.replace(5000 + 2500 * static_cast<std::size_t>(j), kM, copy);
  }
  s.replace(s.size() - kM, kM, cons);  // ending in the last row
  const auto dsq = Alphabet::dna().digitize(s).value();
  const int L = static_cast<int>(s.size());
  auto key = [](const std::vector<CandidateWindow>& v) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, int, float>> out;
    for (auto& w : v) out.emplace_back(w.start, w.length, w.target_length, w.end_node, w.score);
    return out;
  };
  const auto want = seed_scan_by_node(dsq, L, h, *ctx.scoring);
  EXPECT_GE(want.size(), 10u);
  for (FilterKernel k : {FilterKernel::vector, FilterKernel::scalar}) {
    EXPECT_EQ(key(ssv_seed_scan(dsq, L, h, *ctx.scoring, k)), key(want));
  }
  // A model whose second half repeats its first: a copy of the half scores alike on two
  // diagonals of every row, and the first of the highest cells is taken.
  Hmm twice = h;
  for (int k = kM / 2 + 1; k <= kM; ++k) {
    std::copy(h.match(k - kM / 2).begin(), h.match(k - kM / 2).end(), twice.match(k).begin());
    if (k < kM) twice.transitions[k] = h.transitions[k - kM / 2];
  }
  Profile g2(twice);
  g2.configure(twice, null, ProfileMode::local, 100);
  LongTargetScoring sc2(twice, null, g2);
  std::string t = testing::random_residues(Alphabet::dna(), 2000, rng);
  t.replace(700, kM / 2, testing::consensus(twice).substr(0, kM / 2));
  const auto d2 = Alphabet::dna().digitize(t).value();
  const auto want2 = seed_scan_by_node(d2, 2000, twice, sc2);
  EXPECT_FALSE(want2.empty());
  EXPECT_EQ(key(ssv_seed_scan(d2, 2000, twice, sc2)), key(want2));
}

// The window tests, worked out again for one block from the seed regions: the MSV test with the
// N move cost of the region's length, the bias test over at most 110 residues, the Viterbi scan
// at the threshold of a target of min(W, lw) residues, and what each stage adds to its counter.
TEST_F(Adaptive, WindowTestsOfOneBlock) {
  std::mt19937 rng(33);
  std::string contig = testing::random_residues(Alphabet::dna(), 46000, rng);
  const std::string cons = testing::consensus(h);
  // A model whose composition leans to A, and copies degraded more and more towards A, so that
  // regions stop at every test.
  h.composition = {0.7f, 0.1f, 0.1f, 0.1f};
  for (int j = 0; j < 12; ++j) {
    std::string copy = cons;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (rng() % 12 < static_cast<unsigned>(j)) copy[i] = rng() % 3 ? 'A' : "ACGT"[rng() % 4];
    }
    contig.replace(1000 + 3000 * static_cast<std::size_t>(j), kM, copy);
  }
  // Copies close enough to share one seed region longer than W, whose Viterbi windows partly
  // overlap (two of them stay apart at the half-overlap merge).
  for (std::size_t at : {37000u, 37105u, 37210u, 41000u, 41090u}) contig.replace(at, kM, cons);
  const auto dsq = Alphabet::dna().digitize(contig).value();
  const int L = static_cast<int>(contig.size());
  const auto& st = h.stats;
  const double ln2 = std::log(2.0);
  auto survival = [](double x, float mu, float lambda) {
    const double y = std::exp(-static_cast<double>(lambda) * (x - mu));
    return y < 5e-9 ? y : 1.0 - std::exp(-y);
  };
  auto null_of = [](std::int64_t n) {
    const float p = static_cast<float>(n) / static_cast<float>(n + 1);
    return static_cast<double>(n) * std::log(static_cast<double>(p)) + std::log(1.0 - static_cast<double>(p));
  };
  auto& sc = *ctx.scoring;
  std::vector<CandidateWindow> seeds = ssv_seed_scan(dsq, L, h, sc);
  merge_hit_windows(h.max_length, sc.prefix, sc.suffix, seeds, 0.0f);

  LongTargetCounters want;
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> want_windows;
  int dropped_msv = 0, dropped_bias = 0;
  for (const auto& c : seeds) {
    const std::int64_t from = std::max<std::int64_t>(c.start, 1), to = std::min<std::int64_t>(c.start + c.length - 1, L);
    const std::int64_t lw = to - from + 1;
    DigitalSequence region{kSentinel};
    region.insert(region.end(), dsq.begin() + from, dsq.begin() + to + 1);
    region.push_back(kSentinel);
    MsvPart msv = sc.ssv;
    msv.nj_move_cost = static_cast<std::uint8_t>(
        std::clamp(-std::round(std::log(3.0f / (static_cast<float>(lw) + 3.0f)) * msv.byte_scale), 0.0f, 255.0f));
    MsvWorkspace ws;
    const float s = msv_filter(region, static_cast<int>(lw), msv, ws);
    const double nullsc = null_of(lw);
    if (survival((s - nullsc) / ln2, st[0], st[1]) > 0.02) {
      ++dropped_msv;
      continue;
    }
    want.past_msv += lw;
    const double shift = null.bias_filter_score(region, static_cast<int>(lw), h.composition, h.m) - nullsc;
    if (survival((s - nullsc - shift * std::min<std::int64_t>(lw, 110) / lw) / ln2, st[0], st[1]) > 0.02) {
      ++dropped_bias;
      continue;
    }
    want.past_bias += lw;
    const int lv = static_cast<int>(std::min<std::int64_t>(h.max_length, lw));
    Profile g = gm;
    g.reconfig_length(lv);
    ViterbiPart vit = sc.vit;
    VectorProfile::reconfig_viterbi_length(vit, g);
    const double T = std::ceil(vit.word_base +
                               vit.word_scale * (null_of(lv) + shift * std::min<std::int64_t>(lw, 240) / lw +
                                                 ln2 * (st[2] + 5.807641111931951 / st[3]) + 3.0) -
                               vit.special_words[1] - vit.special_words[7]);
    ASSERT_LE(T, 32767);
    auto hits = viterbi_seed_scan(region, static_cast<int>(lw), vit, static_cast<std::int16_t>(std::max(T, -32768.0)));
    merge_hit_windows(h.max_length, sc.prefix, sc.suffix, hits, 0.5f);
    std::int64_t end = 0;
    for (const auto& w : hits) {
      want.past_viterbi += w.length - std::max<std::int64_t>(0, end - w.start);
      end = w.start + w.length;
      const std::int64_t a = std::max<std::int64_t>(w.start, 1), b = std::min(w.start + w.length - 1, lw);
      std::vector<std::uint8_t> bytes{kSentinel};
      bytes.insert(bytes.end(), region.begin() + a, region.begin() + b + 1);
      bytes.push_back(kSentinel);
      want_windows.emplace_back(a + from - 1, std::move(bytes));
    }
  }
  // Each test drops some region here, and some pass them all.
  EXPECT_GT(dropped_msv, 0);
  EXPECT_GT(dropped_bias, 0);
  ASSERT_FALSE(want_windows.empty());

  const auto got = windows(dsq, 0);
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> got_windows;
  for (const auto& w : got) got_windows.emplace_back(w.start, w.bytes);
  EXPECT_EQ(got_windows, want_windows);
  EXPECT_EQ(counters.past_msv, want.past_msv);
  EXPECT_EQ(counters.past_bias, want.past_bias);
  EXPECT_EQ(counters.past_viterbi, want.past_viterbi);
}

TEST_F(Adaptive, WindowingDataOfTheModel) {
  const auto& sc = *ctx.scoring;
  ASSERT_EQ(sc.prefix.size(), static_cast<std::size_t>(kM) + 1);
  ASSERT_EQ(sc.suffix.size(), static_cast<std::size_t>(kM) + 1);
  // The insert fractions are normalised over nodes 1..M-1: the prefix sums reach 1 at M-1,
  // the suffix sums reach 1 at node 1, and both ends are 0.
  EXPECT_NEAR(sc.prefix[kM - 1], 1.0f, 1e-5);
  EXPECT_NEAR(sc.suffix[1], 1.0f, 1e-5);
  EXPECT_EQ(sc.prefix[0], 0.0f);
  EXPECT_EQ(sc.prefix[kM], 0.0f);
  EXPECT_EQ(sc.suffix[0], 0.0f);
  EXPECT_TRUE(std::is_sorted(sc.prefix.begin(), sc.prefix.end() - 1));
  // The seed score table holds the seed part's striped bytes by model position.
  const int Kp = Alphabet::dna().Kp;
  const std::size_t Q = sc.ssv.segments;
  for (int k : {1, 17, kM}) {
    const std::size_t q = (k - 1) % Q, z = (k - 1) / Q;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(sc.ssv_table[k * Kp + x], sc.ssv.row(x)[q * 16 + z]) << k;
  }
  // Null score of the window length W = 160.
  const double W = 160, p = W / (W + 1);
  EXPECT_NEAR(sc.null_score, W * std::log(p) + std::log(1 - p), 1e-3);
  // A one-node model has no insert fractions at all.
  Hmm one = testing::random_model(1, Alphabet::dna(), 3);
  Profile g1(one);
  g1.configure(one, null, ProfileMode::local, 100);
  LongTargetScoring s1(one, null, g1);
  EXPECT_EQ(s1.prefix, std::vector<float>(2, 0.0f));
  EXPECT_EQ(s1.suffix, std::vector<float>(2, 0.0f));
}

}  // namespace
}  // namespace orvan::profile
