// Scores of the start nodes: coding potential, start codon type, RBS or upstream motif, and
// upstream composition; and the score change between neighbouring genes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// Gives start nodes a coding score (cscore) and a start score (sscore), the latter summed from
// codon type, RBS or motif, and upstream terms. raw_coding_score runs first, then the RBS bins or
// the motif search, and the final loop of score_nodes_keeping_gc combines and corrects the
// results. The nodes carry the data between these steps; the model is read, except by
// count_upstream_composition, which adds training counts to it. The frame walks rely on nodes
// sorted by position, because running state per reading frame passes from one node to the next.
int gc_base(Packed s, std::int64_t i) {
  const int b = s.base(i);
  return (b == 1 || b == 2) ? 1 : 0;
}

// A reverse node's pos counts along the forward strand, so it is mirrored: with slen 1000, pos 990
// becomes index 9. The result indexes seq for forward nodes and rseq for reverse ones.
int strand_index(const Node& n, std::int64_t slen) {
  return n.strand == 1 ? n.pos : static_cast<int>(slen - 1 - n.pos);
}

// True when the codon begins within the first three bases of its own strand, where a frame may run
// off the sequence. With slen 1000 that is pos 0 to 2 forward and 997 to 999 reverse.
bool at_strand_start(const Node& n, std::int64_t slen) { return n.strand == 1 ? n.pos <= 2 : n.pos >= slen - 3; }

// Log odds against an open frame of n codons arising by chance, relative to one of 80 codons. ns
// is the chance that a random codon is not a stop. A frame of 80 codons gets 0, a shorter one a
// negative value.
double length_factor(double n, double ns) {
  const auto odds = [&](double k) {
    const double p = std::pow(ns, k);
    // The floors keep the division and the logarithm finite when p rounds to 1 or underflows to 0.
    return std::log(std::max(1.0 - p, 1e-300) / std::max(p, 1e-300));
  };
  if (n > 1000) {
    const double p1000 = std::pow(ns, 1000.0);
    const double p80 = std::pow(ns, 80.0);
    // Past 1000 codons the value follows the straight line through 80 and 1000, so it meets the
    // other branch at 1000 without a step. For n = 1920 it is 1840 / 920 = 2 times the value at
    // 1000.
    return (n - 80) / 920 * (std::log((1 - p1000) / p1000) - std::log((1 - p80) / p80));
  }
  return odds(n) - odds(80.0);
}

}  // namespace

// Stores in gc_cont the GC share from a start through its stop codon. The count grows from start
// to start within a frame, so no codon is read twice for nested starts; this needs the stop to be
// visited before its starts, hence the downward walk for the forward strand and the upward one for
// the reverse.
void calc_orf_gc(Packed seq, std::int64_t slen, std::vector<Node>& nodes) {
  (void)slen;
  std::int64_t last[3] = {0, 0, 0};
  double gc[3] = {0, 0, 0};
  for (std::size_t k = nodes.size(); k-- > 0;) {
    Node& n = nodes[k];
    if (n.strand != 1) continue;
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      last[fr] = n.pos;
      gc[fr] = gc_base(seq, n.pos) + gc_base(seq, n.pos + 1) + gc_base(seq, n.pos + 2);
    } else {
      // With a stop at 300 and starts at 240 and 210, the first start adds the 20 codons from 297
      // down to 240 and the second only the 10 from 237 down to 210. The divisors are 63 and 93
      // bases, the stop codon included.
      for (std::int64_t j = last[fr] - 3; j >= n.pos; j -= 3) {
        gc[fr] += gc_base(seq, j) + gc_base(seq, j + 1) + gc_base(seq, j + 2);
      }
      n.gc_cont = gc[fr] / static_cast<double>(std::abs(n.orf_bound - n.pos) + 3);
      last[fr] = n.pos;
    }
  }
  for (auto& n : nodes) {
    if (n.strand != -1) continue;
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      last[fr] = n.pos;
      // A reverse node's pos is the highest coordinate of its codon, so the codon's other two
      // bases lie below it.
      gc[fr] = gc_base(seq, n.pos) + gc_base(seq, n.pos - 1) + gc_base(seq, n.pos - 2);
    } else {
      for (std::int64_t j = last[fr] + 3; j <= n.pos; j += 3) {
        gc[fr] += gc_base(seq, j) + gc_base(seq, j - 1) + gc_base(seq, j - 2);
      }
      n.gc_cont = gc[fr] / static_cast<double>(std::abs(n.orf_bound - n.pos) + 3);
      last[fr] = n.pos;
    }
  }
}

// Rewrites cscore in three steps whose order matters: the hexamer sum, the penalty for starts
// beaten by a longer frame, then the length factor, which is added to the already penalised sum.
void raw_coding_score(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf) {
  const double g = tinf.gc;
  const double q = 1.0 - g;
  const double w = tinf.trans_table == 11 ? 0.25 : 0.125;
  // Chance that a random codon is not a stop. For table 11 at g = 0.5 this subtracts 0.125 * 0.25
  // + 0.125 * 0.125 = 3/64, leaving 61/64.
  const double ns = 1.0 - (g * q * q * w + q * q * q * 0.125);
  const std::size_t count = nodes.size();

  // Hexamer sums, carried from each start to the next one upstream in the same frame.
  std::int64_t last[3] = {0, 0, 0};
  double sum[3] = {0, 0, 0};
  for (std::size_t k = count; k-- > 0;) {
    Node& n = nodes[k];
    if (n.strand != 1) continue;
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      sum[fr] = 0;
      last[fr] = n.pos;
    } else {
      // Hexamers advance by one codon and so overlap by one. The first one read after a stop spans
      // the last codon and the stop codon itself.
      for (std::int64_t j = last[fr] - 3; j >= n.pos; j -= 3) sum[fr] += tinf.dicodon_scores[mer_ndx(seq, j, 6)];
      n.cscore = sum[fr];
      last[fr] = n.pos;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    Node& n = nodes[k];
    if (n.strand != -1) continue;
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      sum[fr] = 0;
      last[fr] = n.pos;
    } else {
      for (std::int64_t j = last[fr] + 3; j <= n.pos; j += 3) {
        // rseq runs in the reverse strand's reading direction, so the hexamer is looked up at the
        // mirrored index.
        sum[fr] += tinf.dicodon_scores[mer_ndx(rseq, slen - 1 - j, 6)];
      }
      n.cscore = sum[fr];
      last[fr] = n.pos;
    }
  }

  // A start whose score is below a start nearer the stop loses the difference once more.
  const auto climb = [&](Node& n, double* best) {
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      // The stop comes after its starts in these passes, so the reset keeps one open frame's best
      // from reaching the next frame.
      best[fr] = -10000.0;
    } else if (n.cscore > best[fr]) {
      best[fr] = n.cscore;
    } else {
      // best holds the highest score among the starts already visited, which lie farther from the
      // stop. After a start with 12, one with 10 drops to 10 - 2 = 8, so a shorter gene needs a
      // better sum to compete.
      n.cscore -= best[fr] - n.cscore;
    }
  };
  double best[3] = {-10000.0, -10000.0, -10000.0};
  // Upward for the forward strand and downward for the reverse, opposite to the summing walks, so
  // that the longest frame is seen first.
  for (std::size_t k = 0; k < count; ++k) {
    if (nodes[k].strand == 1) climb(nodes[k], best);
  }
  std::fill(std::begin(best), std::end(best), -10000.0);
  for (std::size_t k = count; k-- > 0;) {
    if (nodes[k].strand == -1) climb(nodes[k], best);
  }

  // Length factor: long open frames are unlikely by chance.
  const auto lengthen = [&](Node& n, double* best_l) {
    const int fr = n.pos % 3;
    if (n.is_stop()) {
      best_l[fr] = -10000.0;
      return;
    }
    const double len = static_cast<double>((std::abs(n.orf_bound - n.pos) + 3) / 3);
    double lfac = length_factor(len, ns);
    if (lfac > best_l[fr]) {
      best_l[fr] = lfac;
    } else {
      // The cut equals the gap to the best factor but never takes a positive factor below 0: with
      // a best of 10, a factor of 6 becomes 2 and a factor of 3 becomes 0. A negative factor is
      // left as it is.
      lfac -= std::max(0.0, std::min(best_l[fr] - lfac, lfac));
    }
    // A long frame with a poor hexamer sum is lifted before the factor is added: factor 8 and
    // cscore -2 give 4, then 12.
    if (lfac > 3 && n.cscore < 0.5 * lfac) n.cscore = 0.5 * lfac;
    n.cscore += lfac;
  };
  std::fill(std::begin(best), std::end(best), -10000.0);
  for (std::size_t k = 0; k < count; ++k) {
    if (nodes[k].strand == 1) lengthen(nodes[k], best);
  }
  std::fill(std::begin(best), std::end(best), -10000.0);
  for (std::size_t k = count; k-- > 0;) {
    if (nodes[k].strand == -1) lengthen(nodes[k], best);
  }
}

void rbs_score(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf) {
  const ShineDalgarnoBins sd(tinf.rbs_weights);
  for (auto& n : nodes) {
    // Stops have no start site to score, and an edge node stands for a gene already open at the
    // sequence end; both keep the bins they had.
    if (n.is_stop() || n.edge == 1) continue;
    const bool fwd = n.strand == 1;
    const Packed s = fwd ? seq : rseq;
    const std::int64_t st = strand_index(n, slen);
    const std::array<int, 2> bins = sd.upstream(s, st, fwd);
    n.rbs_bins = {bins[0], bins[1]};
  }
}

namespace {
// Strand positions of the 32 upstream bases, in row order.
template <class F>
void for_upstream(std::int64_t s, F&& f) {
  for (int k = 0; k < 32; ++k) {
    // Rows 0 and 1 are the bases 1 and 2 before the start, rows 2 to 31 those 15 to 44 before it.
    // The bases between are left out, and rows falling before the sequence are skipped.
    const std::int64_t p = k < 2 ? s - 1 - k : s - 15 - (k - 2);
    if (p >= 0) f(k, p);
  }
}
}  // namespace

void count_upstream_composition(Packed seq, std::int64_t slen, int strand, std::int64_t pos, TrainingInfo& tinf) {
  // The index is on the gene's own strand, so callers must pass rseq for a reverse start.
  const std::int64_t s = strand == 1 ? pos : slen - 1 - pos;
  for_upstream(s, [&](int k, std::int64_t p) { tinf.ups_comp[k][seq.base(p)] += 1.0; });
}

void score_upstream_composition(Packed seq, std::int64_t slen, Node& node, const TrainingInfo& tinf) {
  const std::int64_t s = strand_index(node, slen);
  double u = 0.0;
  if (s >= 44) {
    // Every row's base is there: the two before the start and the thirty from 44 to 15 bases
    // before it, read in a few words, added in row order.
    const int near = mer_ndx(seq, s - 2, 2);
    // Thirty bases at two bits each fill 60 bits, with the base at s - 44 lowest. Row k is
    // therefore found at bit 2 * (31 - k): row 2 at bit 58, row 31 at bit 0.
    const std::uint64_t far = static_cast<std::uint64_t>(mer_ndx(seq, s - 44, 12)) |
                              static_cast<std::uint64_t>(mer_ndx(seq, s - 32, 12)) << 24 |
                              static_cast<std::uint64_t>(mer_ndx(seq, s - 20, 6)) << 48;
    u += 0.4 * tinf.start_weight * tinf.ups_comp[0][near >> 2];
    u += 0.4 * tinf.start_weight * tinf.ups_comp[1][near & 3];
    // Floating-point sums depend on their order, so keeping the row order makes this branch agree
    // with the base-by-base one.
    for (int k = 2; k < 32; ++k) u += 0.4 * tinf.start_weight * tinf.ups_comp[k][far >> (2 * (31 - k)) & 3];
  } else {
    for_upstream(s, [&](int k, std::int64_t p) { u += 0.4 * tinf.start_weight * tinf.ups_comp[k][seq.base(p)]; });
  }
  node.uscore = u;
}

void find_best_upstream_motif(const TrainingInfo& tinf, Packed seq, Packed rseq, std::int64_t slen, Node& node,
                              int stage) {
  if (node.is_stop() || node.edge == 1) return;
  const Packed w = node.strand == 1 ? seq : rseq;
  const std::int64_t s = strand_index(node, slen);
  // The motifs lie within the 21 to 4 bases before the start: read once.
  const std::int64_t first = s - 21;
  std::uint64_t word = 0;
  const bool in_word = read_bases(w, first, word);
  const auto spacer_class = [](std::int64_t d) { return d >= 13 ? 3 : d >= 11 ? 2 : d <= 4 ? 1 : 0; };
  double best = -100.0;
  UpstreamMotif win;
  if (in_word) {
    // The same windows in the same order (longest motifs first, each from 15 to 3 bases before
    // the start), the winner's fields filled in once at the end.
    int win_len = 0;
    int win_d = 0;
    for (int len = 6; len >= 3; --len) {
      const double* rows = tinf.motif_weights.data() + static_cast<std::size_t>(len - 3) * 4 * 4096;
      const std::uint64_t mask = (std::uint64_t{1} << (2 * len)) - 1;
      // Windows of length len start 6 - len bases into the word, which gives every length the same
      // first spacer of 15.
      std::uint64_t at = word >> (2 * (6 - len));
      int d = 15;
      // The spacers of one class in a run: 15 to 13 bases, 12 and 11, 10 to 5, then 4 and 3.
      const auto run = [&](int cls, int spacers) {
        const double* row = rows + static_cast<std::size_t>(cls) * 4096;
        for (int k = 0; k < spacers; ++k, --d, at >>= 2) {
          const double v = row[at & mask];
          // The strict comparison lets the first of equal weights win: the longer motif, then the
          // wider spacer. The fallback loop visits windows in the same order, so both paths choose
          // alike.
          if (v > best) {
            best = v;
            win_len = len;
            win_d = d;
          }
        }
      };
      run(3, 3);
      run(2, 2);
      run(0, 6);
      run(1, 2);
    }
    if (win_len > 0) {
      // Recovers the winner's index from its offset in the word: length 4 with spacer 7 begins 21
      // - 4 - 7 = 10 bases in, so the shift is 20 bits and the mask 8 bits wide.
      const int index = static_cast<int>(word >> (2 * (s - win_len - win_d - first)) &
                                         ((std::uint64_t{1} << (2 * win_len)) - 1));
      win = UpstreamMotif{index, win_len, win_d, spacer_class(win_d), best};
    }
  } else {
    for (int len = 6; len >= 3; --len) {
      for (std::int64_t j = std::max<std::int64_t>(0, s - 15 - len); j <= s - 3 - len; ++j) {
        const std::int64_t d = s - len - j;
        const int cls = spacer_class(d);
        const int index = mer_ndx(w, j, len);
        const double v = tinf.motif(len - 3, cls, index);
        if (v > best) {
          best = v;
          win = UpstreamMotif{index, len, static_cast<std::int32_t>(d), cls, v};
        }
      }
    }
  }
  // In stage 2 a motif must clearly beat having none. With no_motif_weight 1.0, a best of 1.5 is
  // below 1.69 and is dropped, and the node takes 1.0 as its score. Earlier stages keep the best
  // motif whatever its weight.
  if (stage == 2 && (best == -4.0 || best < tinf.no_motif_weight + 0.69)) {
    node.motif = UpstreamMotif{};
    node.motif.score = tinf.no_motif_weight;
    return;
  }
  win.score = best;
  node.motif = win;
}

void score_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf,
                 bool closed, bool metagenomic) {
  // GC content depends on the sequence and nodes but not on the model, so scoring the same nodes
  // with another model can skip this step.
  calc_orf_gc(seq, slen, nodes);
  score_nodes_keeping_gc(seq, rseq, slen, nodes, tinf, closed, metagenomic);
}

void score_nodes_keeping_gc(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes,
                            const TrainingInfo& tinf, bool closed, bool metagenomic) {
  const double sw = tinf.start_weight;
  raw_coding_score(seq, rseq, slen, nodes, tinf);
  if (tinf.uses_sd == 1) {
    rbs_score(seq, rseq, slen, nodes, tinf);
  } else {
    for (auto& n : nodes) find_best_upstream_motif(tinf, seq, rseq, slen, n, 2);
  }
  const auto count = static_cast<std::int64_t>(nodes.size());
  const double dlen = static_cast<double>(slen);
  // The nodes marked as edges, before the loop or by it (a mark is only ever added): the search
  // for an edge node of the same frame looks at these few rather than at hundreds of neighbours.
  std::vector<std::int64_t> edges;
  for (std::int64_t i = 0; i < count; ++i) {
    if (nodes[i].edge == 1) edges.push_back(i);
  }
  const auto edge_in_frame = [&](const Node& n, std::int64_t from, std::int64_t to) {
    for (const std::int64_t j : edges) {
      // Nodes of one open frame share orf_bound, which serves as the frame test here.
      if (j >= from && j < to && nodes[j].edge == 1 && nodes[j].orf_bound == n.orf_bound) return true;
    }
    return false;
  };
  for (std::int64_t i = 0; i < count; ++i) {
    Node& n = nodes[i];
    if (n.is_stop()) continue;
    const double d = std::abs(n.pos - n.orf_bound);
    const bool fwd = n.strand == 1;
    const Packed s = fwd ? seq : rseq;
    const std::int64_t bound = fwd ? n.orf_bound : slen - 1 - n.orf_bound;
    // e counts the open ends of the gene, from 0 to 2: one for an edge start, one when no stop
    // codon is found at its bound.
    int e = (n.edge == 1 ? 1 : 0) + (is_stop(s, bound, tinf) ? 0 : 1);
    if (n.edge == 1) {
      n.tscore = 0.74 * sw / e;
      n.uscore = 0.0;
      n.rscore = 0.0;
    } else {
      n.tscore = tinf.start_type_weights[n.codon_type] * sw;
      // rbs_score is not run here in motif mode, so the bins are then those the nodes already
      // hold.
      const double sd = std::max(tinf.rbs_weights[n.rbs_bins[0]], tinf.rbs_weights[n.rbs_bins[1]]) * sw;
      if (tinf.uses_sd == 1) {
        n.rscore = sd;
      } else {
        n.rscore = n.motif.score * sw;
        if (sd > n.rscore && tinf.no_motif_weight > -0.5) n.rscore = sd;
      }
      score_upstream_composition(s, slen, n, tinf);
      bool lowered = false;
      if (!closed && at_strand_start(n, slen)) {
        lowered = true;
      } else if (fwd && i < 500) {
        lowered = edge_in_frame(n, 0, i);
      } else if (!fwd && i >= std::max<std::int64_t>(0, count - 500)) {
        // This looks at nodes the loop has not reached yet, so it finds marks set before the loop.
        // The forward case also sees marks the loop itself has made.
        lowered = edge_in_frame(n, i + 1, count);
      }
      if (lowered) n.uscore -= sw;
    }
    if (!closed && n.edge == 0 && at_strand_start(n, slen)) {
      n.edge = 1;
      edges.push_back(i);
      ++e;
      n.tscore = 0.0;
      // Replaces the upstream score worked out above, including any lowering. The start now counts
      // as an open end itself, so with a missing stop as well e is 2 and the bonus is halved.
      n.uscore = 0.74 * sw / e;
      n.rscore = 0.0;
    }
    if (n.edge == 0 && e == 1) n.uscore -= 0.37 * sw;
    // Short closed genes get weaker evidence in both directions: at d = 125 a term of -2 becomes
    // -4 and one of 3 becomes 1.5.
    if (e == 0 && d < 250) {
      for (double* x : {&n.rscore, &n.uscore, &n.tscore}) {
        if (*x < 0) {
          *x *= 250.0 / d;
        } else if (*x > 0) {
          *x *= d / 250.0;
        }
      }
    }
    if (metagenomic && slen < 3000 && e == 0 && (d < 120 || n.cscore < 5)) {
      // The penalty shrinks as the sequence grows: 7.5 at 300 bases and 3.75 at 1650. It comes
      // before the sign tests on cscore below, so it can change which of them applies.
      n.cscore -= 7.5 * std::max(0.0, (3000.0 - dlen) / 2700.0);
    }
    n.sscore = n.tscore + n.rscore + n.uscore;
    if (n.cscore < 0) {
      if (e >= 1 && n.edge == 0) {
        // For a real start whose stop end is open. In short metagenomic input the penalty falls
        // with length, from 8.31 at 500 bases to 4.31 at 1500.
        n.sscore -= (metagenomic && slen <= 1500) ? 10.31 - 0.004 * dlen : sw;
      } else if (metagenomic && n.edge == 1 && slen < 3000) {
        // At slen 900 the limit is 5 * 30 = 150 bases; an edge gene at least that long loses its
        // start score, and a shorter one keeps it.
        if (d >= 5 * std::sqrt(dlen)) n.sscore = n.uscore = 0.0;
      } else {
        n.sscore -= 0.5;
      }
    } else if (metagenomic && d < 120 && n.cscore < 5 && n.sscore < 0) {
      n.sscore -= sw;
    }
  }
}

}  // namespace orvan::genecall
