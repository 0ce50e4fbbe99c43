// Training of the model on the input sequence: frame GC bias, hexamer coding table, start
// codon types, RBS motif bins or general upstream motifs, and upstream composition.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "orvan/base/thread_pool.hpp"
#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// Learns the model from the input's own nodes and writes it into tinf. record_gc_bias and
// calc_dicodon_gene fill the frame bias and hexamer scores; train_starts_sd or train_starts_nonsd
// then refine start weights over a fixed number of rounds, picking the best start per open frame
// with the current weights and re-estimating the weights from the picks. The start trainers read
// cscore, so coding scores must be in the nodes beforehand. determine_sd_usage reads the RBS
// weights and belongs after train_starts_sd. Weights are logarithms of an observed share over a
// background share, clamped to a fixed range.
double clamp_log(double x, double bound) {
  const double v = std::log(x);
  return std::clamp(v, -bound, bound);  // ln(0) is -inf and ends at -bound
}

// Chooses which of a node's two bins counts. A weight lead of more than 1 decides; otherwise the
// higher bin number wins. Bins 5 and 9 with weights 1.2 and 0.7 give 9, but with 2.5 and 0.7 they
// give 5. A zero bin yields to the other one.
int preferred_bin(const Node& n, const std::array<double, 28>& w) {
  const int r0 = n.rbs_bins[0];
  const int r1 = n.rbs_bins[1];
  if (r1 == 0 || w[r0] > w[r1] + 1) return r0;
  if (r0 == 0 || w[r0] < w[r1] - 1) return r1;
  return std::max(r0, r1);
}

bool usable_start(const Node& n) { return !n.is_stop() && n.edge == 0; }

std::array<double, 3> start_type_background(const std::vector<Node>& nodes) {
  std::array<double, 3> tbg{};
  for (const auto& n : nodes) {
    // Edge starts are included here, although they are not used as training starts.
    if (!n.is_stop()) tbg[n.codon_type] += 1.0;
  }
  const double sum = tbg[0] + tbg[1] + tbg[2];
  if (sum > 0) {
    for (auto& x : tbg) x /= sum;
  }
  return tbg;
}

// Start type weights from the counted starts; the threshold halves when few were counted.
void update_type_weights(TrainingInfo& tinf, const std::array<double, 3>& treal, const std::array<double, 3>& tbg,
                         std::size_t node_count, double& threshold) {
  const double sum = treal[0] + treal[1] + treal[2];
  if (sum == 0) {
    tinf.start_type_weights = {0.0, 0.0, 0.0};
    return;
  }
  for (int t = 0; t < 3; ++t) {
    // A type making up 0.8 of the chosen starts and 0.4 of the background gets ln 2, about 0.69. A
    // type absent from the background gets the floor, which avoids dividing by zero.
    tinf.start_type_weights[t] = tbg[t] == 0 ? -4.0 : clamp_log(treal[t] / sum / tbg[t], 4.0);
  }
  // With 10000 nodes, 1 to 5 chosen starts halve the threshold, so 35 becomes 17.5 and the next
  // round accepts weaker genes.
  if (sum <= static_cast<double>(node_count) / 2000.0) threshold /= 2.0;
}

// One pass per strand: in each reading frame the best start above the threshold is counted
// when its stop is reached. `value` scores a start, `count` records the chosen one.
template <class Value, class Count>
void best_start_passes(const std::vector<Node>& nodes, double threshold, bool frame_check, Value value, Count count) {
  struct Best {
    double score = 0.0;
    int index = -1;
  };
  const auto visit = [&](int i, int strand, Best* best) {
    const Node& n = nodes[i];
    if (n.strand != strand) return;
    const int f = n.pos % 3;
    if (!n.is_stop()) {
      if (n.edge == 1) return;
      const double v = value(n);
      // The initial score of 0 shuts out starts with a negative value. On a tie the later visit
      // wins, which is the start nearer the stop.
      if (v >= best[f].score) best[f] = Best{v, i};
      return;
    }
    if (best[f].score >= threshold && best[f].index != -1 && (!frame_check || nodes[best[f].index].pos % 3 == f)) {
      count(best[f].index);
    }
    // The frame begins afresh after its stop, whether or not a start was counted.
    best[f] = Best{};
  };
  Best best[3];
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) visit(i, 1, best);
  // Drops forward starts whose stop was never reached, so they cannot be counted at a reverse
  // stop.
  std::fill(std::begin(best), std::end(best), Best{});
  // Reverse genes have their stop at the lower coordinate, so walking down again meets the starts
  // before the stop.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) visit(i, -1, best);
}

// Flat index into the motif tables: length class, then spacer class, then a block of 4096 motifs.
// Length 5 (class 2), spacer class 2 and index 10 give (2 * 4 + 2) * 4096 + 10 = 40970.
// find_best_upstream_motif steps through the weights in this same layout.
std::size_t cell(int len_class, int spacer_class, int index) {
  return (static_cast<std::size_t>(len_class) * 4 + spacer_class) * 4096 + index;
}

}  // namespace

// Finds for each start which codon position most often has the highest GC, then sums these into
// the overall bias. Counts are kept per frame and grow from the stop outwards, so a longer gene
// reuses those of the shorter ones inside it.
void record_gc_bias(const std::vector<std::int32_t>& gc_frames, std::vector<Node>& nodes, TrainingInfo& tinf) {
  int last[3] = {0, 0, 0};
  int cnt[3][3] = {};
  const auto finish = [&](Node& n, int f, int length) {
    const int* c = cnt[f];
    // Ties go to the higher position: 2 before 1 before 0.
    n.gc_frame = c[2] >= std::max(c[0], c[1]) ? 2 : (c[1] >= c[0] ? 1 : 0);
    // Turns codon counts into shares of the gene: 60 codons in 300 bases give 0.6.
    for (int k = 0; k < 3; ++k) n.gc_frame_scores[k] = 3.0 * c[k] / length;
    last[f] = n.pos;
  };
  for (std::size_t k = nodes.size(); k-- > 0;) {
    Node& n = nodes[k];
    if (n.strand != 1) continue;
    const int f = n.pos % 3;
    if (n.is_stop()) {
      last[f] = n.pos;
      cnt[f][0] = cnt[f][1] = cnt[f][2] = 0;
      // Makes the frame relative to the gene's own reading frame; adding 3 keeps the remainder
      // from going negative.
      cnt[f][(gc_frames[n.pos] - f + 3) % 3] = 1;
    } else {
      for (int j = last[f] - 3; j >= n.pos; j -= 3) ++cnt[f][(gc_frames[j] - f + 3) % 3];
      finish(n, f, n.orf_bound - n.pos + 3);
    }
  }
  for (auto& n : nodes) {
    if (n.strand != -1) continue;
    const int f = n.pos % 3;
    if (n.is_stop()) {
      last[f] = n.pos;
      cnt[f][0] = cnt[f][1] = cnt[f][2] = 0;
      // The reverse strand reads towards lower coordinates, so the difference is taken the other
      // way round.
      cnt[f][(f - gc_frames[n.pos] + 3) % 3] = 1;
    } else {
      for (int j = last[f] + 3; j <= n.pos; j += 3) ++cnt[f][(f - gc_frames[j] + 3) % 3];
      finish(n, f, n.pos - n.orf_bound + 3);
    }
  }
  tinf.frame_bias = {0.0, 0.0, 0.0};
  for (const auto& n : nodes) {
    if (n.is_stop()) continue;
    // Longer genes weigh more in the bias, and only the winning position of each start
    // contributes.
    tinf.frame_bias[n.gc_frame] += (std::abs(n.orf_bound - n.pos) + 1) * n.gc_frame_scores[n.gc_frame] / 1000.0;
  }
  const double sum = tinf.frame_bias[0] + tinf.frame_bias[1] + tinf.frame_bias[2];
  if (sum > 0) {
    // Scaled so that the three values add up to 3; no preference at all would be 1.0 each.
    for (auto& x : tinf.frame_bias) x *= 3.0 / sum;
  }
}

void calc_dicodon_gene(TrainingInfo& tinf, Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes,
                       int last) {
  const std::vector<double> bg = calc_mer_bg(6, seq, rseq, slen);
  std::vector<std::int64_t> counts(4096, 0);
  std::int64_t total = 0;
  int open = 0;  // 1 inside a forward gene, -1 inside a reverse gene
  std::int64_t right = 0;
  // trace_back leads from the last gene towards the first, so a forward gene shows its stop before
  // its start, and a reverse gene its start before its stop.
  for (int path = last; path != -1; path = nodes[path].trace_back) {
    const Node& n = nodes[path];
    if (n.strand == 1 && n.is_stop()) {
      open = 1;
      right = n.pos;
    } else if (n.strand == 1 && open == 1) {
      // The last hexamer ends just before the stop codon. A start at 100 with its stop at 400 has
      // 100 codons and gives 99 hexamers, from 100 to 394.
      for (std::int64_t j = n.pos; j <= right - 6; j += 3, ++total) ++counts[mer_ndx(seq, j, 6)];
      open = 0;
    } else if (n.strand == -1 && !n.is_stop()) {
      open = -1;
      // On the reverse strand the start has the smaller strand index, so right holds the lower end
      // of the range here and left the upper.
      right = slen - 1 - n.pos;
    } else if (n.strand == -1 && open == -1) {
      const std::int64_t left = slen - 1 - n.pos;
      for (std::int64_t j = right; j <= left - 6; j += 3, ++total) ++counts[mer_ndx(rseq, j, 6)];
      open = 0;
    }
  }
  for (int k = 0; k < 4096; ++k) {
    const double g = total == 0 ? 0.0 : static_cast<double>(counts[k]) / static_cast<double>(total);
    if (bg[k] == 0) {
      // A hexamer the background never shows has no usable ratio and stays neutral, while one seen
      // there but not in genes gets the floor of -5.
      tinf.dicodon_scores[k] = 0.0;
    } else if (g == 0) {
      tinf.dicodon_scores[k] = -5.0;
    } else {
      tinf.dicodon_scores[k] = clamp_log(g / bg[k], 5.0);
    }
  }
}

void train_starts_sd(Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes, TrainingInfo& tinf) {
  const double wt = tinf.start_weight;
  double threshold = 35.0;
  tinf.start_type_weights = {0.0, 0.0, 0.0};
  tinf.rbs_weights.fill(0.0);
  for (auto& row : tinf.ups_comp) row = {0.0, 0.0, 0.0, 0.0};
  const auto tbg = start_type_background(nodes);
  // Each round picks starts with the weights of the round before; the new weights are written
  // after the pass, so the choice does not shift halfway through it.
  for (int iter = 0; iter < 10; ++iter) {
    std::array<double, 28> rbg{};
    for (const auto& n : nodes) {
      // The background is taken over all usable starts and recounted every round, because the
      // preferred bin depends on the current weights.
      if (usable_start(n)) rbg[preferred_bin(n, tinf.rbs_weights)] += 1.0;
    }
    const double rbg_sum = std::accumulate(rbg.begin(), rbg.end(), 0.0);
    if (rbg_sum > 0) {
      for (auto& x : rbg) x /= rbg_sum;
    }
    std::array<double, 28> rreal{};
    std::array<double, 3> treal{};
    best_start_passes(
        nodes, threshold, true,
        [&](const Node& n) {
          return n.cscore + wt * tinf.rbs_weights[preferred_bin(n, tinf.rbs_weights)] +
                 wt * tinf.start_type_weights[n.codon_type];
        },
        [&](int idx) {
          const Node& n = nodes[idx];
          rreal[preferred_bin(n, tinf.rbs_weights)] += 1.0;
          treal[n.codon_type] += 1.0;
          // The upstream bases are counted in the last round alone, when the choice of starts has
          // settled.
          if (iter == 9) count_upstream_composition(n.strand == 1 ? seq : rseq, slen, n.strand, n.pos, tinf);
        });
    const double rsum = std::accumulate(rreal.begin(), rreal.end(), 0.0);
    if (rsum == 0) {
      tinf.rbs_weights.fill(0.0);
    } else {
      for (int b = 0; b < 28; ++b) {
        tinf.rbs_weights[b] = rbg[b] == 0 ? -4.0 : clamp_log(rreal[b] / rsum / rbg[b], 4.0);
      }
    }
    update_type_weights(tinf, treal, tbg, nodes.size(), threshold);
  }
  ups_comp_to_log(tinf);
}

// Adds one start's motif evidence to counts. Stage 0 counts every window, stage 1 the chosen motif
// and the shorter ones inside it, and stage 2 the chosen motif alone. Starts without a motif go to
// no_motif, and stops and edge nodes are ignored.
void update_motif_counts(std::vector<double>& counts, double& no_motif, Packed seq, Packed rseq, std::int64_t slen,
                         const Node& node, int stage) {
  if (node.is_stop() || node.edge == 1) return;
  if (node.motif.length == 0) {
    no_motif += 1.0;
    return;
  }
  const Packed w = node.strand == 1 ? seq : rseq;
  const std::int64_t s = node.strand == 1 ? node.pos : slen - 1 - node.pos;
  const UpstreamMotif& m = node.motif;
  // Every motif counted lies within the 21 to 4 bases before the start: read once.
  const std::int64_t first = s - 21;
  std::uint64_t word = 0;
  const bool in_word = read_bases(w, first, word);
  const auto mer = [&](std::int64_t j, int len) {
    // Windows outside the bases held in the word are read from the sequence instead.
    if (!in_word || j < first || j - first + len > 29) return mer_ndx(w, j, len);
    return static_cast<int>(word >> (2 * (j - first)) & ((1u << (2 * len)) - 1));
  };
  if (stage == 0 && in_word) {
    // Every window from 15 to 3 bases before the start counts in the four spacer classes.
    for (int len = 6; len >= 3; --len) {
      double* rows = counts.data() + cell(len - 3, 0, 0);
      const std::uint64_t mask = (std::uint64_t{1} << (2 * len)) - 1;
      std::uint64_t at = word >> (2 * (6 - len));
      for (int d = 15; d >= 3; --d, at >>= 2) {
        double* c = rows + (at & mask);
        c[0] += 1.0;
        c[4096] += 1.0;
        c[2 * 4096] += 1.0;
        c[3 * 4096] += 1.0;
      }
    }
    return;
  }
  if (stage == 0) {
    for (int len = 6; len >= 3; --len) {
      for (std::int64_t j = s - 15 - len; j <= s - 3 - len; ++j) {
        // Near the sequence start some windows would begin before the first base; these are
        // skipped.
        if (j < 0) continue;
        const int idx = mer(j, len);
        for (int c = 0; c < 4; ++c) counts[cell(len - 3, c, idx)] += 1.0;
      }
    }
    return;
  }
  counts[cell(m.length - 3, m.spacer_class, m.mer_index)] += 1.0;
  if (stage != 1) return;
  for (int len = 3; len < m.length; ++len) {
    for (std::int64_t j = s - m.spacer - m.length; j <= s - m.spacer - len; ++j) {
      if (j < 0) continue;
      // The shorter motif has its own spacer and so its own class. A motif of length 5 with spacer
      // 11 holds 3-mers with spacers 13, 12 and 11, which fall in classes 3, 2 and 2.
      const int cls = j <= s - 13 - len ? 3 : j <= s - 11 - len ? 2 : j >= s - 4 - len ? 1 : 0;
      counts[cell(len - 3, cls, mer(j, len))] += 1.0;
    }
  }
}

// Marks the motifs common enough to be given a weight. 3-mers are tested against the counts, and
// longer motifs qualify through the shorter ones they contain. A gene count of 0 leaves the map
// empty.
void build_coverage_map(const std::vector<double>& counts, std::vector<std::int32_t>& good, int gene_count) {
  std::fill(good.begin(), good.end(), 0);
  if (gene_count <= 0) return;
  const double n = gene_count;
  for (int idx = 0; idx < 64; ++idx) {
    bool any = false;
    // With 100 genes a 3-mer needs a count of at least 20 in one spacer class; it is then accepted
    // in all four.
    for (int c = 0; c < 4; ++c) any = any || counts[cell(0, c, idx)] / n >= 0.2;
    if (any) {
      for (int c = 0; c < 4; ++c) good[cell(0, c, idx)] = 1;
    }
  }
  for (int c = 0; c < 4; ++c) {
    for (int idx = 0; idx < 256; ++idx) {
      // The first base sits in the lowest bits, so idx % 64 is the first three bases and idx >> 2
      // the last three.
      if (good[cell(0, c, idx % 64)] && good[cell(0, c, idx >> 2)]) good[cell(1, c, idx)] = 1;
    }
    for (int idx = 0; idx < 1024; ++idx) {
      if (!(good[cell(0, c, idx % 64)] && good[cell(0, c, (idx >> 2) % 64)] && good[cell(0, c, idx >> 4)])) continue;
      good[cell(2, c, idx)] = 1;
      for (int b = 0; b < 4; ++b) {
        // Bits 4 and 5 hold the middle base of the five, so a good 5-mer also admits its variants
        // with a different middle base. They get 2, which never overwrites a 1 but is raised to 1
        // when the variant qualifies by itself.
        const int alt = (idx & ~(3 << 4)) | (b << 4);
        if (alt != idx && good[cell(2, c, alt)] == 0) good[cell(2, c, alt)] = 2;
      }
    }
    for (int idx = 0; idx < 4096; ++idx) {
      const int a = good[cell(2, c, idx % 1024)];
      const int b = good[cell(2, c, idx >> 2)];
      // A 6-mer needs both of its 5-mers, and is marked 1 only when neither got in as a variant.
      if (a != 0 && b != 0) good[cell(3, c, idx)] = (a == 1 && b == 1) ? 1 : 2;
    }
  }
}

// Learns motif weights in 20 rounds: 4 in stage 0, 8 in stage 1 and 8 in stage 2. The motif
// weights are not reset on entry, so the first search works with whatever tinf holds.
void train_starts_nonsd(Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes, TrainingInfo& tinf,
                        std::uint32_t threads) {
  const double wt = tinf.start_weight;
  double threshold = 35.0;
  std::vector<Node> copy = nodes;  // motif searches change the nodes' motif
  for (auto& row : tinf.ups_comp) row = {0.0, 0.0, 0.0, 0.0};
  tinf.start_type_weights = {0.0, 0.0, 0.0};
  const auto tbg = start_type_background(copy);
  std::vector<double> real(kMotifCells), bg(kMotifCells);
  std::vector<std::int32_t> good(kMotifCells, 0);
  // Only a large training set is worth the threads.
  std::unique_ptr<base::ThreadPool> pool;
  if (threads > 1 && copy.size() >= 4096) pool = std::make_unique<base::ThreadPool>(static_cast<int>(threads));
  for (int h = 0; h < 20; ++h) {
    const int stage = h < 4 ? 0 : h < 12 ? 1 : 2;
    std::fill(real.begin(), real.end(), 0.0);
    std::fill(bg.begin(), bg.end(), 0.0);
    double real_none = 0.0;
    double bg_none = 0.0;
    // A start's search reads only the model and writes only its own motif: the searches are
    // spread over the threads in slices, the counts then taken in order.
    const auto search = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        if (usable_start(copy[k])) find_best_upstream_motif(tinf, seq, rseq, slen, copy[k], stage);
      }
    };
    if (pool) {
      const std::size_t slices = static_cast<std::size_t>(pool->threads()) * 8;
      // Neighbouring slices compute their shared border with the same expression, so no node is
      // skipped or searched twice even when the size does not divide evenly.
      pool->parallel_for(slices, [&](std::size_t i) { search(copy.size() * i / slices, copy.size() * (i + 1) / slices); });
    } else {
      search(0, copy.size());
    }
    for (auto& n : copy) {
      // Must follow the search, which has just set the motif being counted.
      if (usable_start(n)) update_motif_counts(bg, bg_none, seq, rseq, slen, n, stage);
    }
    const double bg_total = std::accumulate(bg.begin(), bg.end(), 0.0) + bg_none;
    if (bg_total > 0) {
      for (auto& x : bg) x /= bg_total;
      bg_none /= bg_total;
    }
    std::array<double, 3> treal{};
    int genes = 0;
    best_start_passes(
        copy, threshold, false,
        [&](const Node& n) { return n.cscore + wt * n.motif.score + wt * tinf.start_type_weights[n.codon_type]; },
        [&](int idx) {
          const Node& n = copy[idx];
          treal[n.codon_type] += 1.0;
          update_motif_counts(real, real_none, seq, rseq, slen, n, stage);
          ++genes;
          if (h == 19) count_upstream_composition(n.strand == 1 ? seq : rseq, slen, n.strand, n.pos, tinf);
        });
    // Needs the raw counts, so it runs before cells are cleared below. From round 12 the map stays
    // fixed, because stage 2 no longer counts the 3-mers inside longer motifs.
    if (h < 12) build_coverage_map(real, good, genes);
    const double total = std::accumulate(real.begin(), real.end(), 0.0) + real_none;
    if (total == 0) {
      std::fill(tinf.motif_weights.begin(), tinf.motif_weights.end(), 0.0);
      tinf.no_motif_weight = 0.0;
    } else {
      for (std::size_t k = 0; k < kMotifCells; ++k) {
        if (good[k] != 0) {
          tinf.motif_weights[k] = bg[k] == 0 ? -4.0 : clamp_log(real[k] / total / bg[k], 4.0);
        } else {
          real_none += real[k];
          bg_none += real[k];
          real[k] = 0.0;
          bg[k] = 0.0;
          // This floor is the value a stage 2 search treats as no motif.
          tinf.motif_weights[k] = -4.0;
        }
      }
      tinf.no_motif_weight = bg_none == 0 ? -4.0 : clamp_log(real_none / total / bg_none, 4.0);
    }
    update_type_weights(tinf, treal, tbg, copy.size(), threshold);
  }
  ups_comp_to_log(tinf);
}

// Turns the counts into logarithms in place, so it must run once, after the last count. A row
// without counts becomes neutral.
void ups_comp_to_log(TrainingInfo& tinf) {
  // The clamp keeps the expected shares away from 0 for extreme GC values.
  const double g = std::clamp(tinf.gc, 0.1, 0.9);
  for (auto& row : tinf.ups_comp) {
    const double n = row[0] + row[1] + row[2] + row[3];
    if (n == 0) {
      row = {0.0, 0.0, 0.0, 0.0};
      continue;
    }
    for (int b = 0; b < 4; ++b) {
      const double share = (b == 0 || b == 3) ? (1 - g) : g;
      // The expected share of one base is share / 2, since two bases split it. At g = 0.5 a base
      // seen half the time gives 0.5 * 2 / 0.5 = 2, so about 0.69.
      row[b] = clamp_log(row[b] / n * 2 / share, 4.0);
    }
  }
}

void determine_sd_usage(TrainingInfo& tinf) {
  const auto& w = tinf.rbs_weights;
  tinf.uses_sd = 1;
  if (w[0] >= 0) tinf.uses_sd = 0;
  // With w[13], w[15] and w[16] all below 1, a w[0] of -0.2 is enough to switch to motifs, while a
  // w[0] of -2 also needs w[22], w[24] and w[27] below 2.
  if (w[16] < 1 && w[13] < 1 && w[15] < 1 && (w[0] >= -0.5 || (w[22] < 2 && w[24] < 2 && w[27] < 2))) {
    tinf.uses_sd = 0;
  }
}

}  // namespace orvan::genecall
