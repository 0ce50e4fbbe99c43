// Nodes, their scores, the dynamic programming and the training steps on small hand-made cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "helpers.hpp"
#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

std::vector<Node> nodes_of(const test::PackedText& p, bool closed, const TrainingInfo& t = TrainingInfo{}) {
  std::vector<Node> nodes;
  build_nodes(p.fwd(), p.rev(), p.len, nodes, closed, p.masks, t);
  return nodes;
}

std::vector<Node> forward_frame(const std::vector<Node>& nodes, int frame) {
  std::vector<Node> out;
  for (const auto& n : nodes) {
    if (n.strand == 1 && n.pos % 3 == frame) out.push_back(n);
  }
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(Nodes, MinimumReadingFrameLengths) {
  // A stop, then ATG and k GCT codons and a stop: the frame from the start through the stop
  // holds 6 + 3k bases.
  for (const auto& [k, expect_start] : std::vector<std::pair<int, bool>>{{27, false}, {28, true}}) {
    const auto p = test::pack(
        "TAA"
        "ATG" +
        repeat("GCT", k) + "TAA" + repeat("C", 30));
    const auto frame0 = forward_frame(nodes_of(p, false), 0);
    bool has_start = false;
    for (const auto& n : frame0) has_start = has_start || (!n.is_stop() && n.pos == 3);
    EXPECT_EQ(has_start, expect_start) << k;
  }
  // Running off the end, 60 bases are enough: ATG plus 19 codons reaching the last codon.
  const auto open = test::pack(
      "TAA"
      "ATG" +
      repeat("GCT", 19));
  const auto frame0 = forward_frame(nodes_of(open, false), 0);
  ASSERT_EQ(frame0.size(), 2u);
  EXPECT_EQ(frame0[0].pos, 3);
  EXPECT_EQ(frame0[1].pos, static_cast<int>(open.len) - 3);
  EXPECT_EQ(frame0[1].edge, 1);  // its codon is no real stop
  EXPECT_EQ(frame0[1].orf_bound, 0);
  const auto shorter = test::pack(
      "TAA"
      "ATG" +
      repeat("GCT", 18));
  EXPECT_TRUE(forward_frame(nodes_of(shorter, false), 0).empty());
}

TEST(Nodes, ClosedEndsAndEdgeStarts) {
  // Frame 0 has no stop before its start: an edge start at position 0 in an open sequence.
  const std::string body = "GCT" + repeat("GCT", 30) + "ATG" + repeat("GCT", 30) + "TAA" + repeat("C", 9);
  const auto p = test::pack(body);
  const auto open = forward_frame(nodes_of(p, false), 0);
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.front().pos, 0);
  EXPECT_EQ(open.front().edge, 1);
  EXPECT_EQ(open.front().codon_type, 0);
  EXPECT_EQ(open.back().is_stop(), true);
  EXPECT_EQ(open.back().edge, 0);
  EXPECT_EQ(open.back().orf_bound, -6);
  // Closed: no node runs off an end; the real start before the real stop stays.
  const auto closed = nodes_of(p, true);
  for (const auto& n : closed) EXPECT_EQ(n.edge, 0);
  const auto closed0 = forward_frame(closed, 0);
  ASSERT_EQ(closed0.size(), 2u);
  EXPECT_EQ(closed0[0].pos, 93);
  // Closed, without any stop in the frame: no start is taken at all.
  const auto no_stop = test::pack(repeat("GCT", 40) + "ATG" + repeat("GCT", 40));
  EXPECT_TRUE(forward_frame(nodes_of(no_stop, true), 0).empty());
  EXPECT_FALSE(forward_frame(nodes_of(no_stop, false), 0).empty());
}

TEST(Nodes, MaskedRunsBlockStarts) {
  const std::string gene =
      "TAA"
      "ATG" +
      repeat("GCT", 40) + std::string(60, 'N') + repeat("GCT", 40) + "TAA";
  const auto unmasked = test::pack(gene + repeat("C", 30), false);
  const auto masked = test::pack(gene + repeat("C", 30), true);
  ASSERT_EQ(masked.masks.size(), 1u);
  const auto count_starts = [](const std::vector<Node>& v) {
    int n = 0;
    for (const auto& x : v) n += (!x.is_stop() && x.pos == 3);
    return n;
  };
  EXPECT_EQ(count_starts(nodes_of(unmasked, false)), 1);
  EXPECT_EQ(count_starts(nodes_of(masked, false)), 0);
}

TEST(Nodes, OrderPutsForwardFirstAtEqualPositions) {
  Node a, b;
  a.pos = b.pos = 10;
  a.strand = -1;
  b.strand = 1;
  EXPECT_TRUE(compare_nodes(b, a));
  EXPECT_FALSE(compare_nodes(a, b));
  b.pos = 11;
  EXPECT_TRUE(compare_nodes(a, b));
}

TEST(Scoring, ShortGenesScaleStartComponents) {
  const auto p = test::pack(repeat("CCC", 10) +
                            "TAA"
                            "ATG" +
                            repeat("GCT", 48) + "TAA" + repeat("CCC", 10));
  for (const double weight : {1.0, -1.0}) {
    TrainingInfo t;
    t.gc = 0.5;
    t.start_type_weights = {weight, 0, 0};
    auto nodes = nodes_of(p, false, t);
    score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, false);
    const Node* start = nullptr;
    for (const auto& n : nodes) {
      if (n.strand == 1 && n.pos == 33) start = &n;
    }
    ASSERT_NE(start, nullptr);
    const double d = 147;
    const double expected = weight > 0 ? 4.35 * d / 250 : -4.35 * 250 / d;
    EXPECT_NEAR(start->tscore, expected, 1e-9);
    EXPECT_NEAR(start->sscore, start->tscore + start->rscore + start->uscore - (start->cscore < 0 ? 0.5 : 0), 1e-9);
  }
}

// The start scoring of one start node under a model that gives no RBS, motif or upstream
// evidence (so only the start type, the edge rules and the penalties move the scores), and a
// flat hexamer table whose sign sets the sign of the coding score.
TEST(Scoring, StartScoresFollowTheEdgeAndPenaltyRules) {
  const double sw = 4.35;
  const std::string gene = repeat("CCC", 10) + "TAA" + "ATG" + repeat("GCT", 100);  // runs off the end
  const std::string after_edge = repeat("GCT", 30) + "ATG" + repeat("GCT", 100) + "TAA" + repeat("C", 30);
  std::string reversed(after_edge.rbegin(), after_edge.rend());
  for (auto& c : reversed) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : 'G';
  const int rev_pos = static_cast<int>(reversed.size()) - 1 - 90;
  struct Row {
    const char* what;
    std::string seq;
    bool closed, meta;
    double hexamer;  // every dicodon score
    int strand, pos;
    double t, u, r, s;
  };
  const std::vector<Row> rows = {
      {"edge start, real stop", repeat("GCT", 100) + "TAA" + repeat("C", 30), false, false, 2, 1, 0,
       0.74 * sw, 0, 0, 0.74 * sw},
      {"edge start running off both ends", repeat("GCT", 100), false, false, 2, 1, 0, 0.37 * sw, 0, 0, 0.37 * sw},
      {"edge start, negative coding score", repeat("GCT", 100) + "TAA" + repeat("C", 30), false, false, -2, 1, 0,
       0.74 * sw, 0, 0, 0.74 * sw - 0.5},
      {"metagenomic edge start far from its stop, negative coding score",
       repeat("GCT", 100) + "TAA" + repeat("C", 30), false, true, -2, 1, 0, 0.74 * sw, 0, 0, 0},
      {"metagenomic edge start near its stop, negative coding score", repeat("GCT", 21) + "TAA" + repeat("C", 100),
       false, true, -2, 1, 0, 0.74 * sw, 0, 0, 0.74 * sw},
      {"start codon at the strand's first base", "ATG" + repeat("GCT", 100) + "TAA" + repeat("C", 30), false, false, 2,
       1, 0, 0, 0.74 * sw, 0, 0.74 * sw},
      {"the same, closed", "ATG" + repeat("GCT", 100) + "TAA" + repeat("C", 30), true, false, 2, 1, 0, sw, 0, 0, sw},
      {"start whose stop runs off the end", gene, false, false, 2, 1, 33, sw, -0.37 * sw, 0, sw - 0.37 * sw},
      {"the same, negative coding score", gene, false, false, -2, 1, 33, sw, -0.37 * sw, 0, sw - 0.37 * sw - sw},
      {"the same, metagenomic", gene, false, true, -2, 1, 33, sw, -0.37 * sw, 0,
       sw - 0.37 * sw - (10.31 - 0.004 * static_cast<double>(gene.size()))},
      {"start after an edge start of its frame", after_edge, false, false, 2, 1, 90, sw, -sw, 0, 0},
      {"the same on the reverse strand", reversed, false, false, 2, -1, rev_pos, sw, -sw, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto p = test::pack(row.seq);
    TrainingInfo t;
    t.gc = 0.5;
    t.start_type_weights = {1, 0, 0};
    t.dicodon_scores.fill(row.hexamer);
    auto nodes = nodes_of(p, row.closed, t);
    score_nodes(p.fwd(), p.rev(), p.len, nodes, t, row.closed, row.meta);
    const Node* n = nullptr;
    for (const auto& x : nodes) {
      if (!x.is_stop() && x.strand == row.strand && x.pos == row.pos) n = &x;
    }
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->cscore > 0, row.hexamer > 0) << n->cscore;
    EXPECT_NEAR(n->tscore, row.t, 1e-9);
    EXPECT_NEAR(n->uscore, row.u, 1e-9);
    EXPECT_NEAR(n->rscore, row.r, 1e-9);
    EXPECT_NEAR(n->sscore, row.s, 1e-9);
  }
}

// A metagenomic sequence under 3000 bases lowers the coding score of a short gene by
// 7.5 x (3000 - length) / 2700; one whose coding score then lies in [0, 5) and whose start score
// is negative loses start_weight more.
TEST(Scoring, MetagenomicShortGenePenalties) {
  const auto p = test::pack(repeat("CCC", 10) + "TAA" + "ATG" + repeat("GCT", 30) + "TAA" + repeat("CCC", 10));
  TrainingInfo t;
  t.gc = 0.5;
  t.start_type_weights = {-1, 0, 0};
  t.dicodon_scores.fill(0.4);
  const auto start_of = [&](bool meta) {
    auto nodes = nodes_of(p, false, t);
    score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, meta);
    for (const auto& x : nodes) {
      if (!x.is_stop() && x.strand == 1 && x.pos == 33) return x;
    }
    ADD_FAILURE() << "no start";
    return Node{};
  };
  const Node plain = start_of(false), meta = start_of(true);
  EXPECT_NEAR(meta.cscore - plain.cscore, -7.5 * (3000.0 - static_cast<double>(p.len)) / 2700.0, 1e-9);
  ASSERT_GE(meta.cscore, 0);
  ASSERT_LT(meta.cscore, 5);
  const double t_score = -4.35 * 250.0 / 93.0;  // a gene of 93 bases: negative evidence amplified
  EXPECT_NEAR(plain.tscore, t_score, 1e-9);
  EXPECT_NEAR(plain.sscore, t_score, 1e-9);
  EXPECT_NEAR(meta.sscore, t_score - 4.35, 1e-9);
}

// Coding scores of two starts of one frame and of one long gene under a flat hexamer table: the
// sums carried from the stop, the climb penalty of the start nearer the stop, and the length
// factor (lowered for the nearer start, the half-factor floor, the long-frame line past 1000
// codons); and the GC fraction of each reading frame. The reverse complement gives the same
// values on the reverse strand.
TEST(Scoring, CodingScoreAndFrameGc) {
  const double ns = 1 - (0.5 * 0.25 * 0.25 + 0.125 * 0.125);  // GC 0.5, table 11
  const auto odds = [&](double n) {
    const double p = std::pow(ns, n);
    return std::log(std::max(1 - p, 1e-300) / std::max(p, 1e-300));
  };
  const auto lfac = [&](double n) { return n > 1000 ? (n - 80) / 920 * (odds(1000) - odds(80)) : odds(n) - odds(80); };
  const double v = 0.01;
  struct Gene {
    int k1, k2;  // codons before the second start, and from it to the stop (k1 < 0: one start)
  };
  for (const Gene& gn : {Gene{20, 150}, Gene{-1, 1100}}) {
    std::string text = repeat("CCC", 10) + "TAA" + "ATG";
    if (gn.k1 >= 0) text += repeat("GCT", gn.k1) + "ATG";
    text += repeat("GCC", gn.k2) + "TAA" + repeat("CCC", 10);
    const int a = 33, b = gn.k1 >= 0 ? 33 + 3 + 3 * gn.k1 : -1, stop = static_cast<int>(text.size()) - 33;
    // Expected, from the stop upstream: hexamer sums, then the climb and the length factor.
    const double na = (stop - a + 3) / 3, ca_sum = v * (na - 1);
    double ca = ca_sum, la = lfac(na);
    if (la > 3 && ca < 0.5 * la) ca = 0.5 * la;
    ca += la;
    double cb = 0;
    if (b >= 0) {
      const double nb = (stop - b + 3) / 3, cb_sum = v * (nb - 1);
      cb = cb_sum - (ca_sum - cb_sum);
      double lb = lfac(nb);
      lb -= std::max(0.0, std::min(la - lb, lb));
      if (lb > 3 && cb < 0.5 * lb) cb = 0.5 * lb;
      cb += lb;
    }
    const auto gc_of = [&](int from) {
      const std::string frame = text.substr(from, stop + 3 - from);
      return static_cast<double>(std::count_if(frame.begin(), frame.end(), [](char c) { return c == 'G' || c == 'C'; })) /
             static_cast<double>(frame.size());
    };
    std::string reversed(text.rbegin(), text.rend());
    for (auto& c : reversed) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : 'G';
    for (const int strand : {1, -1}) {
      SCOPED_TRACE(strand);
      const auto p = test::pack(strand == 1 ? text : reversed);
      TrainingInfo t;
      t.gc = 0.5;
      t.dicodon_scores.fill(v);
      auto nodes = nodes_of(p, false, t);
      score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, false);
      const auto at = [&](int pos) -> const Node* {
        const int want = strand == 1 ? pos : static_cast<int>(p.len) - 1 - pos;
        for (const auto& x : nodes) {
          if (!x.is_stop() && x.strand == strand && x.pos == want) return &x;
        }
        return nullptr;
      };
      ASSERT_NE(at(a), nullptr);
      EXPECT_NEAR(at(a)->cscore, ca, 1e-9);
      EXPECT_NEAR(at(a)->gc_cont, gc_of(a), 1e-12);
      if (b >= 0) {
        ASSERT_NE(at(b), nullptr);
        EXPECT_NEAR(at(b)->cscore, cb, 1e-9);
        EXPECT_NEAR(at(b)->gc_cont, gc_of(b), 1e-12);
      }
    }
  }
}

TEST(Scoring, IntergenicChangeCancelsNegativeStartEvidenceOfAdjacentGenes) {
  TrainingInfo t;
  Node stop, start;
  stop.strand = start.strand = 1;
  stop.codon_type = 3;
  stop.pos = 100;
  start.pos = 102;  // the stop's last base is the start's first
  start.rscore = -3;
  start.uscore = -2;
  const double bonus = (2 - 2 / 60.0) * 0.15 * 4.35;
  EXPECT_NEAR(intergenic_mod(stop, start, t), 5 + bonus, 1e-12);
  start.pos = 99;  // one base before the stop
  EXPECT_NEAR(intergenic_mod(stop, start, t), 5 + (2 - 1 / 60.0) * 0.15 * 4.35, 1e-12);
  start.pos = 400;  // far apart, same strand: the gap penalty
  EXPECT_NEAR(intergenic_mod(stop, start, t), -0.15 * 4.35, 1e-12);
  start.pos = 130;  // a short gap: bonus without the cancellation
  EXPECT_NEAR(intergenic_mod(stop, start, t), (2 - 30 / 60.0) * 0.15 * 4.35, 1e-12);
  start.strand = -1;  // opposite strands
  EXPECT_NEAR(intergenic_mod(stop, start, t), -0.15 * 4.35, 1e-12);
}

// The change between neighbouring genes by strand and distance (left is the first gene's node,
// right the next one's): a gap or overlap past 180 bases costs, a short one gains a bonus that
// shrinks with the distance, and adjacent genes of one strand cancel the negative RBS and
// upstream scores of the start they meet.
TEST(Scoring, IntergenicChangeByStrandAndDistance) {
  const double sw = 4.35;
  const auto bonus = [&](double dist) { return (2 - dist / 60) * 0.15 * sw; };
  struct Case {
    int ls, lp, rs, rp;
    double want;
  };
  const std::vector<Case> cases = {
      {1, 300, 1, 100, -0.15 * sw},  // forward, overlapping by 200
      {1, 110, 1, 100, bonus(10)},   // forward, overlapping by 10
      {1, 150, 1, 100, 0},           // forward, overlapping by 50
      {1, 100, 1, 150, bonus(50)},   // forward gap of 50
      {1, 100, 1, 200, 0},           // forward gap of 100
      {-1, 100, -1, 130, bonus(30)},
      {-1, 130, -1, 100, 0},  // reverse, overlapping, neither below 15 nor ending before
      {-1, 110, -1, 100, bonus(10)},
      {-1, 100, -1, 170, 0},
      {-1, 100, -1, 300, -0.15 * sw},
      {1, 100, -1, 110, -0.15 * sw},  // opposite strands
      {-1, 100, 1, 110, -0.15 * sw},
  };
  TrainingInfo t;
  for (const Case& c : cases) {
    Node l, r;
    l.strand = c.ls, l.pos = c.lp, r.strand = c.rs, r.pos = c.rp;
    EXPECT_NEAR(intergenic_mod(l, r, t), c.want, 1e-12) << c.ls << " " << c.lp << " " << c.rs << " " << c.rp;
  }
  // On the reverse strand the start is the left node: its negative scores are cancelled.
  Node stop, start;
  stop.strand = start.strand = -1;
  start.pos = 100;
  stop.pos = 102;
  start.rscore = -3;
  start.uscore = -2;
  stop.rscore = -7;
  EXPECT_NEAR(intergenic_mod(start, stop, t), 5 + bonus(2), 1e-12);
}

// The best upstream motif at stage 2: a best value of exactly -4 gives the no-motif result even
// above the no-motif weight + 0.69; other values keep the first best window (six bases, 15
// before the start, when all weigh the same); at stage 1 there is no no-motif rule.
TEST(Scoring, BestUpstreamMotifAndTheNoMotifRule) {
  const auto p = test::pack(repeat("ACGT", 20));
  struct Case {
    double weight, no_motif;
    int stage;
    int length;
    double score;
  };
  for (const Case& c : {Case{-4, -5, 2, 0, -5}, Case{-4, -5, 1, 6, -4}, Case{-3.9, -5, 2, 6, -3.9},
                        Case{-3.9, -4.5, 2, 0, -4.5}, Case{-3.9, -4.6, 2, 6, -3.9}}) {
    TrainingInfo t;
    std::fill(t.motif_weights.begin(), t.motif_weights.end(), c.weight);
    t.no_motif_weight = c.no_motif;
    Node n;
    n.strand = 1;
    n.pos = 40;
    n.codon_type = 0;
    find_best_upstream_motif(t, p.fwd(), p.rev(), p.len, n, c.stage);
    EXPECT_EQ(n.motif.length, c.length) << c.weight << " " << c.no_motif << " " << c.stage;
    EXPECT_DOUBLE_EQ(n.motif.score, c.score);
    EXPECT_EQ(n.motif.spacer, c.length == 0 ? 0 : 15);
    EXPECT_EQ(n.motif.spacer_class, c.length == 0 ? 0 : 3);
  }
}

// A model without Shine-Dalgarno bins scores the start's motif, unless the best bin scores
// higher and the no-motif weight is above -0.5.
TEST(Scoring, RbsScoreOfAModelWithoutShineDalgarnoBins) {
  const auto p = test::pack(repeat("CCC", 10) + "TAA" + "ATG" + repeat("GCT", 100) + "TAA" + repeat("CCC", 10));
  struct Case {
    double no_motif, bin0, rscore;
  };
  for (const Case& c : {Case{0, 2, 2 * 4.35}, Case{-1, 2, -4.35}, Case{0, -1, 0}}) {
    TrainingInfo t;
    t.gc = 0.5;
    t.uses_sd = 0;
    t.no_motif_weight = c.no_motif;
    t.rbs_weights[0] = c.bin0;
    std::fill(t.motif_weights.begin(), t.motif_weights.end(), -3.0);  // below every no-motif bound: no motif
    auto nodes = nodes_of(p, true, t);
    score_nodes(p.fwd(), p.rev(), p.len, nodes, t, true, false);
    const Node* n = nullptr;
    for (const auto& x : nodes) {
      if (!x.is_stop() && x.strand == 1 && x.pos == 33) n = &x;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->rscore, c.rscore, 1e-12) << c.no_motif << " " << c.bin0;
  }
}

// A forward gene: start at s, stop at e, with the given start score.
void add_gene(std::vector<Node>& v, int s, int e, double cscore, int bound_before) {
  Node a;
  a.strand = 1;
  a.codon_type = 0;
  a.pos = s;
  a.orf_bound = e;
  a.cscore = cscore;
  Node b;
  b.strand = 1;
  b.codon_type = 3;
  b.pos = e;
  b.orf_bound = bound_before;
  v.push_back(a);
  v.push_back(b);
}

TEST(DynamicProgramming, NoPathAboveMinusOne) {
  TrainingInfo t;
  std::vector<Node> nodes;
  add_gene(nodes, 0, 300, -50, -6);
  record_overlapping_starts(nodes, t, 1);
  EXPECT_EQ(dprog(nodes, t, 1), -1);
  EXPECT_TRUE(add_genes(nodes, -1).empty());
  std::vector<Node> none;
  EXPECT_EQ(dprog(none, t, 1), -1);
}

TEST(DynamicProgramming, LaterOfEqualPredecessorsWins) {
  TrainingInfo t;
  std::vector<Node> nodes;
  Node s1;
  s1.strand = 1;
  s1.codon_type = 0;
  s1.pos = 0;
  s1.orf_bound = 300;
  s1.cscore = 10;
  Node s2 = s1;
  s2.pos = 30;
  nodes = {s1, s2};
  Node stop;
  stop.strand = 1;
  stop.pos = 300;
  stop.orf_bound = -6;
  nodes.push_back(stop);
  record_overlapping_starts(nodes, t, 1);
  const int last = dprog(nodes, t, 1);
  ASSERT_EQ(last, 2);
  EXPECT_EQ(nodes[2].trace_back, 1);
  const auto genes = add_genes(nodes, last);
  ASSERT_EQ(genes.size(), 1u);
  EXPECT_EQ(genes[0].begin, 31);
  EXPECT_EQ(genes[0].end, 303);
}

TEST(DynamicProgramming, PoorGenesAreEliminated) {
  TrainingInfo t;
  std::vector<Node> nodes;
  add_gene(nodes, 0, 300, 40, -6);
  add_gene(nodes, 400, 700, -1, 301);
  for (int i = 0; i < 4; ++i) {
    nodes[i].trace_back = i - 1;
    nodes[i].trace_forward = i < 3 ? i + 1 : -1;
  }
  eliminate_bad_genes(nodes, 3, t);
  EXPECT_EQ(nodes[2].eliminated, 1);
  EXPECT_EQ(nodes[3].eliminated, 1);
  const auto genes = add_genes(nodes, 3);
  ASSERT_EQ(genes.size(), 1u);
  EXPECT_EQ(genes[0].begin, 1);
  EXPECT_EQ(genes[0].end, 303);
}

TEST(DynamicProgramming, StopsSharingOneBaseAreNotConnected) {
  TrainingInfo t;
  // Forward gene 0..98 (stop at 96..98); reverse gene whose stop codon sits at forward 98..100.
  const auto make = [&](int rev_stop) {
    std::vector<Node> v;
    add_gene(v, 0, 96, 30, -6);
    Node rstart;
    rstart.strand = -1;
    rstart.codon_type = 0;
    rstart.pos = rev_stop + 300;
    rstart.orf_bound = rev_stop;
    rstart.cscore = 30;
    Node rstop;
    rstop.strand = -1;
    rstop.codon_type = 3;
    rstop.pos = rev_stop;
    rstop.orf_bound = 500;
    v.push_back(rstop);
    v.push_back(rstart);
    std::sort(v.begin(), v.end(), compare_nodes);
    return v;
  };
  const double both = 60 - 0.15 * 4.35;
  for (const auto& [rev_stop, genes, score] :
       std::vector<std::tuple<int, std::size_t, double>>{{100, 1, 30}, {99, 2, both}, {140, 2, both}}) {
    auto v = make(rev_stop);
    record_overlapping_starts(v, t, 1);
    const int last = dprog(v, t, 1);
    ASSERT_GE(last, 0);
    EXPECT_EQ(v[last].strand, -1);
    EXPECT_NEAR(v[last].score, score, 1e-9) << rev_stop;
    EXPECT_EQ(add_genes(v, last).size(), genes) << rev_stop;
  }
}

// The chain that takes a node's flat-weight left nodes at once gives every node the score, trace
// and overlap frame of the loop that weighs them one by one, on random GC-rich sequences (long
// frames on both strands that overlap by every length) in both modes and under several models.
TEST(DynamicProgramming, LeftNodesTakenAtOnceAsOneByOneOnRandomSequences) {
  const auto bins = load_metagenomic_bins();
  int overlaps = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::string bases;
    for (int i = 0; i < 30000; ++i) bases += "GGGCCCATGCAT"[rng() % 12];
    const test::PackedText p = test::pack(bases);
    for (const std::size_t b : {std::size_t{8}, std::size_t{30}, std::size_t{44}}) {
      const TrainingInfo& t = bins[b].info;
      std::vector<Node> nodes = nodes_of(p, false, t);
      score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, true);
      record_overlapping_starts(nodes, t, 1);
      for (const int mode : {0, 1}) {
        auto fast = nodes, plain = nodes;
        ASSERT_EQ(dprog(fast, t, mode), dprog_plain(plain, t, mode)) << seed;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          ASSERT_EQ(fast[i].score, plain[i].score) << seed << " " << b << " " << mode << " " << i;
          ASSERT_EQ(fast[i].trace_back, plain[i].trace_back) << seed << " " << b << " " << mode << " " << i;
          ASSERT_EQ(fast[i].overlap_frame, plain[i].overlap_frame) << seed << " " << b << " " << mode << " " << i;
          overlaps += fast[i].overlap_frame != -1;
        }
      }
    }
  }
  EXPECT_GT(overlaps, 0);
}

// The upstream motif search and the upstream composition read their bases in words: at every
// start of a random sequence, near its first base and at the end of an array with no room to
// spare, they give the answers of the windows taken base by base, under weights with many ties.
TEST(Scoring, UpstreamMotifAndCompositionAsBaseByBase) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> bytes(300);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  const Packed p = packed_view(bytes);
  const auto len = p.capacity;
  TrainingInfo t;
  for (double& w : t.motif_weights) w = static_cast<double>(static_cast<int>(rng() % 5) - 2);
  for (auto& row : t.ups_comp) {
    for (double& x : row) x = std::ldexp(static_cast<double>(rng() % 1000), -7) - 3.0;
  }
  t.no_motif_weight = -0.5;
  const auto index = [&](std::int64_t j, int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) v |= p.base(j + k) << (2 * k);
    return v;
  };
  int motifs = 0;
  for (std::int64_t s = 0; s < len; ++s) {
    Node n;
    n.codon_type = 0;
    n.strand = 1;
    n.pos = static_cast<std::int32_t>(s);
    for (const int stage : {0, 1, 2}) {
      double best = -100.0;
      UpstreamMotif win;
      for (int l = 6; l >= 3; --l) {
        for (std::int64_t j = std::max<std::int64_t>(0, s - 15 - l); j <= s - 3 - l; ++j) {
          const std::int64_t d = s - l - j;
          const int cls = d >= 13 ? 3 : d >= 11 ? 2 : d <= 4 ? 1 : 0;
          const double v = t.motif(l - 3, cls, index(j, l));
          if (v > best) {
            best = v;
            win = UpstreamMotif{index(j, l), l, static_cast<std::int32_t>(d), cls, v};
          }
        }
      }
      win.score = best;  // -100 where no window fits before the start
      if (stage == 2 && (best == -4.0 || best < t.no_motif_weight + 0.69)) win = UpstreamMotif{0, 0, 0, 0, -0.5};
      find_best_upstream_motif(t, p, p, len, n, stage);
      ASSERT_EQ(n.motif.mer_index, win.mer_index) << s << " " << stage;
      ASSERT_EQ(n.motif.length, win.length) << s << " " << stage;
      ASSERT_EQ(n.motif.spacer, win.spacer) << s << " " << stage;
      ASSERT_EQ(n.motif.spacer_class, win.spacer_class) << s << " " << stage;
      ASSERT_EQ(n.motif.score, win.score) << s << " " << stage;
      motifs += win.length != 0;
    }
    double u = 0.0;
    for (int k = 0; k < 32; ++k) {
      const std::int64_t at = k < 2 ? s - 1 - k : s - 15 - (k - 2);
      if (at >= 0) u += 0.4 * t.start_weight * t.ups_comp[k][p.base(at)];
    }
    score_upstream_composition(p, len, n, t);
    ASSERT_EQ(n.uscore, u) << s;
  }
  EXPECT_GT(motifs, 1000);
}

TEST(GeneData, ConfidenceAndPartialFlags) {
  TrainingInfo t;
  t.uses_sd = 1;
  std::vector<Node> nodes;
  add_gene(nodes, 0, 300, 42 * 4.35, -6);
  add_gene(nodes, 400, 700, -20, 301);
  nodes[0].edge = 1;
  nodes[1].edge = 1;
  std::vector<Gene> genes(2);
  genes[0].start_node = 0;
  genes[0].stop_node = 1;
  genes[1].start_node = 2;
  genes[1].stop_node = 3;
  nodes[2].gc_cont = 0.4567;
  record_gene_data(genes, nodes, t, 3);
  EXPECT_EQ(genes[0].gene_data.substr(0, 42), "ID=3_1;partial=11;start_type=Edge;rbs_moti");
  EXPECT_EQ(genes[0].score_data.substr(0, 11), "conf=99.99;");
  EXPECT_EQ(genes[1].gene_data, "ID=3_2;partial=00;start_type=ATG;rbs_motif=None;rbs_spacer=None;gc_cont=0.457");
  EXPECT_EQ(genes[1].score_data,
            "conf=50.00;score=-20.00;cscore=-20.00;sscore=0.00;rscore=0.00;uscore=0.00;tscore=0.00;");
}

// The flags name the sequence's ends, left then right: a forward gene is open at the left when
// its start is an edge, a reverse gene when its stop is (its start then opens the right).
TEST(GeneData, PartialFlagsFollowTheStrand) {
  struct Case {
    int strand, start_edge, stop_edge;
    const char* flags;
  };
  const Case cases[] = {
      {1, 0, 0, "partial=00"},  {1, 1, 0, "partial=10"},  {1, 0, 1, "partial=01"},  {1, 1, 1, "partial=11"},
      {-1, 0, 0, "partial=00"}, {-1, 0, 1, "partial=10"}, {-1, 1, 0, "partial=01"}, {-1, 1, 1, "partial=11"},
  };
  TrainingInfo t;
  t.uses_sd = 1;
  for (const Case& c : cases) {
    Node start, stop;
    start.strand = stop.strand = c.strand;
    start.codon_type = 0;
    start.pos = c.strand == 1 ? 0 : 299;
    stop.pos = c.strand == 1 ? 297 : 2;
    start.edge = c.start_edge;
    stop.edge = c.stop_edge;
    const std::vector<Node> nodes = {start, stop};
    std::vector<Gene> genes(1);
    genes[0].start_node = 0;
    genes[0].stop_node = 1;
    record_gene_data(genes, nodes, t, 1);
    EXPECT_EQ(genes[0].gene_data.substr(7, 10), c.flags) << c.strand << " " << c.start_edge << c.stop_edge;
  }
}

TEST(GeneData, RbsTextsOfEveryBin) {
  EXPECT_EQ(rbs_motif_text(0), "None");
  EXPECT_EQ(rbs_motif_text(22), "AGGAG");
  EXPECT_EQ(rbs_spacer_text(22), "5-10bp");
  EXPECT_EQ(rbs_motif_text(10), "AGGAG(G)/GGAGG");
  EXPECT_EQ(rbs_spacer_text(2), "13-15bp");
}

TEST(Training, SdUsageDecision) {
  struct Case {
    std::vector<std::pair<int, double>> weights;
    int uses_sd;
  };
  const Case cases[] = {
      {{{0, 0.5}, {16, 2}}, 0},                      // no-motif weight not negative
      {{{0, -1}, {16, 2}}, 1},                       // a strong motif bin
      {{{0, -1}, {22, 2.5}}, 1},                     // weak 5-10bp bins but a long motif
      {{{0, -1}, {22, 1.5}}, 0},                     // nothing strong at all
      {{{0, -0.4}, {27, 3}}, 0},                     // weak bins and a no-motif weight near 0
      {{{0, std::nan("")}, {13, std::nan("")}}, 1},  // NaN compares false everywhere
  };
  for (const auto& c : cases) {
    TrainingInfo t;
    for (const auto& [i, w] : c.weights) t.rbs_weights[i] = w;
    determine_sd_usage(t);
    EXPECT_EQ(t.uses_sd, c.uses_sd);
  }
}

TEST(Training, CoverageMapBuildsLongerMotifsFromGoodParts) {
  std::vector<double> counts(kMotifCells, 0.0);
  std::vector<std::int32_t> good(kMotifCells, 0);
  const auto cell = [](int l, int c, int i) { return (static_cast<std::size_t>(l) * 4 + c) * 4096 + i; };
  const int gga = 1 + 1 * 4 + 0 * 16;  // G G A
  const int gag = 1 + 0 * 4 + 1 * 16;  // G A G
  counts[cell(0, 2, gga)] = 2;         // 2 of 10 genes: exactly the 0.2 threshold
  counts[cell(0, 1, gag)] = 3;
  counts[cell(0, 0, 0)] = 1;  // AAA: below the threshold
  build_coverage_map(counts, good, 10);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(good[cell(0, c, gga)], 1);
    EXPECT_EQ(good[cell(0, c, 0)], 0);
  }
  const int ggag = 1 + 1 * 4 + 0 * 16 + 1 * 64;
  EXPECT_EQ(good[cell(1, 3, ggag)], 1);
  const int ggagg = ggag + 1 * 256;  // GGA, GAG, AGG: AGG is not good
  EXPECT_EQ(good[cell(2, 0, ggagg)], 0);
  std::vector<std::int32_t> none(kMotifCells, 7);
  build_coverage_map(counts, none, 0);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<long>(kMotifCells));
}

TEST(Training, UpstreamCountsBecomeLogRatiosWithClampedGc) {
  TrainingInfo t;
  t.gc = 0.05;
  t.ups_comp[0] = {1, 0, 0, 0};
  t.ups_comp[1] = {1, 1, 1, 1};
  ups_comp_to_log(t);
  EXPECT_NEAR(t.ups_comp[0][0], std::log(2 / 0.9), 1e-12);
  EXPECT_EQ(t.ups_comp[0][1], -4.0);
  EXPECT_NEAR(t.ups_comp[1][1], std::log(0.25 * 2 / 0.1), 1e-12);
  EXPECT_EQ(t.ups_comp[5][0], 0.0);
}

TEST(Training, CodingTableWithoutGenes) {
  const auto p = test::pack("AAAAAAAC");
  TrainingInfo t;
  calc_dicodon_gene(t, p.fwd(), p.rev(), p.len, {}, -1);
  EXPECT_EQ(t.dicodon_scores[0], -5.0);    // AAAAAA: in the sequence, in no gene
  EXPECT_EQ(t.dicodon_scores[1234], 0.0);  // absent from the sequence
}

TEST(Training, GcFrameTiesGoToTheHigherFrame) {
  std::vector<Node> nodes;
  add_gene(nodes, 0, 6, 0, -6);
  // The start at 0 counts codon 0 and 3; the stop counts its own codon.
  const std::vector<std::int32_t> frames = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  TrainingInfo t;
  record_gc_bias(frames, nodes, t);
  EXPECT_EQ(nodes[0].gc_frame, 2);
  const std::vector<std::int32_t> two = {0, 0, 0, 1, 1, 1, 1, 1, 1};
  record_gc_bias(two, nodes, t);
  EXPECT_EQ(nodes[0].gc_frame, 1);
  EXPECT_NEAR(t.frame_bias[0] + t.frame_bias[1] + t.frame_bias[2], 3.0, 1e-12);
}

// The hexamer table from a path of one forward and one reverse gene: the genes' hexamers at every
// codon from the start to the one that ends before the stop (on the reverse complement for the
// reverse gene), as log-ratios over the whole sequence's hexamers, clamped to [-5, 5].
TEST(Training, CodingTableFromTheGenesOfThePath) {
  const auto revcomp = [](const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (auto& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : 'G';
    return r;
  };
  const std::string fwd_gene = "ATG" + repeat("GCT", 40) + "TAA", rev_gene = "ATG" + repeat("GCA", 30) + "TAG";
  const std::string text = repeat("A", 30) + fwd_gene + repeat("A", 30) + revcomp(rev_gene) + repeat("A", 20000);
  const auto p = test::pack(text);
  const int a = 30, s = a + static_cast<int>(fwd_gene.size()) - 3, q = s + 3 + 30;
  const int rs = q + 2, ra = q + static_cast<int>(rev_gene.size()) - 1;
  std::vector<Node> nodes(4);
  nodes[0].strand = 1, nodes[0].pos = a, nodes[0].codon_type = 0, nodes[0].orf_bound = s;
  nodes[1].strand = 1, nodes[1].pos = s, nodes[1].trace_back = 0;
  nodes[2].strand = -1, nodes[2].pos = rs, nodes[2].trace_back = 1;
  nodes[3].strand = -1, nodes[3].pos = ra, nodes[3].codon_type = 0, nodes[3].orf_bound = rs, nodes[3].trace_back = 2;
  TrainingInfo t;
  calc_dicodon_gene(t, p.fwd(), p.rev(), p.len, nodes, 3);
  // Counted here from the texts: every codon of a gene but the stop starts a hexamer.
  std::vector<double> genes(4096, 0.0);
  double total = 0;
  const auto code = [](const std::string& six) {
    int index = 0;
    for (int k = 0; k < 6; ++k) index |= std::string("AGCT").find(six[k]) << (2 * k);
    return index;
  };
  for (const std::string& g : {fwd_gene, rev_gene}) {
    for (std::size_t j = 0; j + 6 <= g.size() - 3; j += 3, ++total) genes[code(g.substr(j, 6))] += 1;
  }
  const std::vector<double> bg = calc_mer_bg(6, p.fwd(), p.rev(), p.len);
  bool clamped = false;
  for (int k = 0; k < 4096; ++k) {
    const double g = genes[k] / total;
    const double want = bg[k] == 0 ? 0.0 : g == 0 ? -5.0 : std::clamp(std::log(g / bg[k]), -5.0, 5.0);
    clamped = clamped || (g > 0 && bg[k] > 0 && std::log(g / bg[k]) > 5);
    EXPECT_NEAR(t.dicodon_scores[k], want, 1e-12) << k;
  }
  EXPECT_TRUE(clamped);
}

// Start training with Shine-Dalgarno bins on a hand-made node list: one strong start and a
// thousand weak ones, each the only start of its frame. While only the strong start passes the
// threshold of 35 (one start for 2002 nodes) the threshold halves each round, until in the last
// round weak ones of 34.9 (held down by the weights -4 of their type and bin to 0.1) pass it:
// then every start counts, the types and bins they hold get weight 0 and those none holds -4.
// Weak ones of 20 never pass: the strong start's type and bin keep the clamped weight 4.
TEST(Training, StartTypesAndBinsWithAThresholdThatHalves) {
  const auto p = test::pack(repeat("GCTA", 1600));
  struct Case {
    double weak;
    std::array<double, 3> types;
    double bin3, bin16;
    int counted;  // the starts counted in the last round, from the first
  };
  for (const Case& c : {Case{34.9, {0, 0, -4}, 0, 0, 1001}, Case{20, {-4, 4, -4}, -4, 4, 1}}) {
    SCOPED_TRACE(c.weak);
    std::vector<Node> nodes;
    for (int g = 0; g < 1001; ++g) {
      add_gene(nodes, 6 * g, 6 * g + 3, g == 0 ? 100 : c.weak, -6);
      nodes[nodes.size() - 2].codon_type = g == 0 ? 1 : 0;
      nodes[nodes.size() - 2].rbs_bins = {g == 0 ? 16 : 3, 0};
    }
    TrainingInfo t;
    t.gc = 0.5;
    train_starts_sd(p.fwd(), p.rev(), p.len, nodes, t);
    EXPECT_EQ(t.start_type_weights, c.types);
    for (int b = 0; b < 28; ++b) EXPECT_EQ(t.rbs_weights[b], b == 3 ? c.bin3 : b == 16 ? c.bin16 : -4.0) << b;
    // The upstream rows hold the bases of the starts counted in the last round, 1, 2 and 15 to
    // 44 bases before each, as log-ratios over a GC of 0.5 (0 for a row with no base).
    const std::string text = repeat("GCTA", 1600);
    std::array<std::array<double, 4>, 32> counts{};
    for (int g = 0; g < c.counted; ++g) {
      for (int k = 0; k < 32; ++k) {
        const int at = 6 * g - (k < 2 ? 1 + k : 13 + k);
        if (at >= 0) counts[k][std::string("AGCT").find(text[at])] += 1;
      }
    }
    for (int k = 0; k < 32; ++k) {
      const double n = counts[k][0] + counts[k][1] + counts[k][2] + counts[k][3];
      for (int b = 0; b < 4; ++b) {
        const double want = n == 0 ? 0.0 : std::clamp(std::log(counts[k][b] / n * 2 / 0.5), -4.0, 4.0);
        EXPECT_NEAR(t.ups_comp[k][b], want, 1e-12) << k;
      }
    }
  }
}

// The motif counts of one start by stage: at stage 0 every window of 3 to 6 bases from 15 to 3
// bases before the start in all four spacer classes; at stage 1 its own motif and every shorter
// part of it under the class of the part's own spacer; at stage 2 its own motif only. A start
// with no motif counts only as such; an edge start not at all.
TEST(Training, MotifCountsOfOneStartByStage) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "AGCT"[(i * 7 + i / 5) % 4];
  const auto p = test::pack(text);
  const auto index = [&](int j, int len) {
    int x = 0;
    for (int k = 0; k < len; ++k) x |= static_cast<int>(std::string("AGCT").find(text[j + k])) << (2 * k);
    return x;
  };
  const auto cell = [](int len, int cls, int idx) { return (static_cast<std::size_t>(len - 3) * 4 + cls) * 4096 + idx; };
  const int s = 30;
  Node n;
  n.strand = 1;
  n.pos = s;
  n.codon_type = 0;
  n.motif = UpstreamMotif{index(s - 16, 4), 4, 12, 2, 1.0};  // 4 bases, 12 before the start
  struct Stage {
    int stage;
    std::vector<std::size_t> cells;  // each counted once
  };
  std::vector<std::size_t> all;
  for (int len = 6; len >= 3; --len) {
    for (int j = s - 15 - len; j <= s - 3 - len; ++j) {
      for (int c = 0; c < 4; ++c) all.push_back(cell(len, c, index(j, len)));
    }
  }
  // Stage 1: the motif at 14..17, its three-base parts at 14 (13 + 3 bases before the start:
  // class 3) and 15 (class 2).
  const std::vector<Stage> stages = {
      {0, all},
      {1, {cell(4, 2, index(14, 4)), cell(3, 3, index(14, 3)), cell(3, 2, index(15, 3))}},
      {2, {cell(4, 2, index(14, 4))}},
  };
  for (const Stage& st : stages) {
    SCOPED_TRACE(st.stage);
    std::vector<double> counts(kMotifCells, 0.0), want(kMotifCells, 0.0);
    for (const std::size_t c : st.cells) want[c] += 1;
    double none = 0;
    update_motif_counts(counts, none, p.fwd(), p.rev(), p.len, n, st.stage);
    EXPECT_EQ(none, 0);
    for (std::size_t k = 0; k < kMotifCells; ++k) ASSERT_EQ(counts[k], want[k]) << k;
    Node no_motif = n;
    no_motif.motif = UpstreamMotif{};
    update_motif_counts(counts, none, p.fwd(), p.rev(), p.len, no_motif, st.stage);
    Node edge = n;
    edge.edge = 1;
    update_motif_counts(counts, none, p.fwd(), p.rev(), p.len, edge, st.stage);
    EXPECT_EQ(none, 1);
    EXPECT_EQ(counts, want);
  }
}

// Frame GC counts of three genes (two forward, one reverse), each start counting its codons and
// its stop's: the frame with most counts, the shares 3 x count / length, and the frame bias that
// adds (length - 2) x share / 1000 per gene, scaled to sum to 3.
TEST(Training, FrameGcScoresAndFrameBias) {
  std::vector<Node> nodes;
  add_gene(nodes, 0, 9, 0, -6);
  add_gene(nodes, 12, 27, 0, 9);
  Node stop, start;
  stop.strand = start.strand = -1;
  stop.codon_type = 3;
  stop.pos = 32, stop.orf_bound = 50;
  start.codon_type = 0;
  start.pos = 41, start.orf_bound = 32;
  nodes.push_back(stop);
  nodes.push_back(start);
  std::vector<std::int32_t> frames(45, 0);
  for (const int j : {0, 3, 6}) frames[j] = 1;  // the first gene's stop at 9 stays in frame 0
  for (int j = 12; j <= 27; j += 3) frames[j] = 2;
  frames[32] = 2;  // relative frame (2 - 2) = 0 for the reverse stop
  for (const int j : {35, 38, 41}) frames[j] = 1;
  TrainingInfo t;
  record_gc_bias(frames, nodes, t);
  const std::array<double, 3> first{0.25, 0.75, 0}, second{0, 0, 1};
  EXPECT_EQ(nodes[0].gc_frame, 1);
  EXPECT_EQ(nodes[0].gc_frame_scores, first);
  EXPECT_EQ(nodes[2].gc_frame, 2);
  EXPECT_EQ(nodes[2].gc_frame_scores, second);
  EXPECT_EQ(nodes[5].gc_frame, 1);
  EXPECT_EQ(nodes[5].gc_frame_scores, first);
  const double one = 10 * 0.75 / 1000, two = 16 * 1.0 / 1000, sum = 2 * one + two;
  EXPECT_NEAR(t.frame_bias[0], 0, 1e-12);
  EXPECT_NEAR(t.frame_bias[1], 2 * one * 3 / sum, 1e-12);
  EXPECT_NEAR(t.frame_bias[2], two * 3 / sum, 1e-12);
}

// With AAA, AAG and AGA the only good three-base motifs (in one class, every class follows):
// longer motifs are good when their parts are, a good five-base motif makes its middle-base
// variants 2, and a six-base motif takes 2 when one of its two five-base parts is 2.
TEST(Training, CoverageMapMarksMismatchVariants) {
  const auto index = [](const std::string& m) {
    int x = 0;
    for (std::size_t k = 0; k < m.size(); ++k) x |= static_cast<int>(std::string("AGCT").find(m[k])) << (2 * k);
    return x;
  };
  const auto cell = [&](const std::string& m, int c) {
    return (static_cast<std::size_t>(m.size() - 3) * 4 + c) * 4096 + index(m);
  };
  std::vector<double> counts(kMotifCells, 0.0);
  for (const char* m : {"AAA", "AAG", "AGA"}) counts[cell(m, 1)] = 2;  // 2 of 10 genes
  std::vector<std::int32_t> good(kMotifCells, 0);
  build_coverage_map(counts, good, 10);
  const std::vector<std::pair<std::string, int>> want = {
      {"AAA", 1},    {"AGG", 0},    {"AAAG", 1},   {"AAGA", 1},   {"GAAA", 0},   {"AAAAA", 1},
      {"AAAGA", 1},  {"AAGAA", 2},  {"AACAA", 2},  {"AATAA", 2},  {"AAGAG", 2},  {"ACAAA", 0},
      {"AAAAAA", 1}, {"AAAAGA", 1}, {"AAAGAA", 2}, {"AAAGAG", 2}, {"AAGAAA", 0}, {"AACAAC", 0},
  };
  for (int c = 0; c < 4; ++c) {
    for (const auto& [m, g] : want) EXPECT_EQ(good[cell(m, c)], g) << m << " class " << c;
  }
}

// The preferred bin of a start with two bins: the exact-match bin when it weighs more than the
// mismatch bin by over 1, the mismatch bin when it weighs less by over 1, else the larger bin
// number. Three strong starts (one with bin 5, two with bin 10) and a weak one with bins 5 and
// 10, in either order, that is never counted: the weak start's bins weigh within 1 of each
// other, so it keeps bin 10 in the background, and the weights settle at ln(4/3) for bin 5 and
// ln(8/9) for bin 10.
TEST(Training, PreferredBinOfAStartWithTwoBins) {
  const auto p = test::pack(repeat("GCTA", 40));
  for (const std::array<std::int32_t, 2> weak : {std::array<std::int32_t, 2>{5, 10}, std::array<std::int32_t, 2>{10, 5}}) {
    SCOPED_TRACE(weak[0]);
    std::vector<Node> nodes;
    const std::vector<std::pair<double, std::array<std::int32_t, 2>>> starts = {
        {100, {5, 0}}, {100, {10, 0}}, {100, {10, 0}}, {0, weak}};
    for (std::size_t g = 0; g < starts.size(); ++g) {
      add_gene(nodes, static_cast<int>(6 * g), static_cast<int>(6 * g + 3), starts[g].first, -6);
      nodes[nodes.size() - 2].rbs_bins = starts[g].second;
    }
    TrainingInfo t;
    t.gc = 0.5;
    train_starts_sd(p.fwd(), p.rev(), p.len, nodes, t);
    for (int b = 0; b < 28; ++b) {
      const double want = b == 5 ? std::log(4.0 / 3) : b == 10 ? std::log(8.0 / 9) : -4.0;
      EXPECT_NEAR(t.rbs_weights[b], want, 1e-12) << b;
    }
    EXPECT_EQ(t.start_type_weights, (std::array<double, 3>{0, -4, -4}));
  }
}

// With no start counted (no node at all, or none above the threshold) both start trainers leave
// neutral weights: types, bins, motifs, the no-motif weight and the upstream rows at 0.
TEST(Training, NoCountedStartGivesNeutralWeights) {
  const auto p = test::pack(repeat("GCTA", 40));
  std::vector<Node> weak;
  add_gene(weak, 60, 63, 10, -6);
  for (const auto& nodes : {std::vector<Node>{}, weak}) {
    for (const bool sd : {true, false}) {
      TrainingInfo t;
      t.gc = 0.5;
      t.start_type_weights = {1, 1, 1};
      t.rbs_weights.fill(1);
      std::fill(t.motif_weights.begin(), t.motif_weights.end(), 1.0);
      t.no_motif_weight = 1;
      for (auto& row : t.ups_comp) row.fill(1);
      if (sd) {
        train_starts_sd(p.fwd(), p.rev(), p.len, nodes, t);
        EXPECT_EQ(t.rbs_weights, (std::array<double, 28>{}));
      } else {
        train_starts_nonsd(p.fwd(), p.rev(), p.len, nodes, t, 1);
        EXPECT_EQ(std::count(t.motif_weights.begin(), t.motif_weights.end(), 0.0), static_cast<long>(kMotifCells));
        EXPECT_EQ(t.no_motif_weight, 0);
      }
      EXPECT_EQ(t.start_type_weights, (std::array<double, 3>{}));
      for (const auto& row : t.ups_comp) EXPECT_EQ(row, (std::array<double, 4>{}));
    }
  }
}

}  // namespace
}  // namespace orvan::genecall
