// Genes read off the best path, their final start choice and their annotation texts.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// Turns the best path through the node array into gene records and then fills in their details.
// add_genes follows the path's links and collects coordinates and node indices. tweak_final_starts
// may then move a gene to another start with the same stop, and record_gene_data writes the
// annotation and score texts from the start node a gene ends up with, so it has to run last. Genes
// refer to nodes by index, so the node array must keep its order across these calls.
struct BinText {
  std::string_view motif;
  std::string_view spacer;
};
// Indexed by the same bin number as TrainingInfo::rbs_weights, so the row order is part of the
// model: moving a row changes the reported motif without changing a score. Bin 0 is "None" and bin
// 27 is AGGAGG with a 5-10bp spacer.
constexpr BinText kBinTexts[28] = {
    {"None", "None"},
    {"GGA/GAG/AGG", "3-4bp"},
    {"3Base/5BMM", "13-15bp"},
    {"4Base/6BMM", "13-15bp"},
    {"AGxAG", "11-12bp"},
    {"AGxAG", "3-4bp"},
    {"GGA/GAG/AGG", "11-12bp"},
    {"GGxGG", "11-12bp"},
    {"GGxGG", "3-4bp"},
    {"AGxAG", "5-10bp"},
    {"AGGAG(G)/GGAGG", "13-15bp"},
    {"AGGA/GGAG/GAGG", "3-4bp"},
    {"AGGA/GGAG/GAGG", "11-12bp"},
    {"GGA/GAG/AGG", "5-10bp"},
    {"GGxGG", "5-10bp"},
    {"AGGA", "5-10bp"},
    {"GGAG/GAGG", "5-10bp"},
    {"AGxAGG/AGGxGG", "11-12bp"},
    {"AGxAGG/AGGxGG", "3-4bp"},
    {"AGxAGG/AGGxGG", "5-10bp"},
    {"AGGAG/GGAGG", "11-12bp"},
    {"AGGAG", "3-4bp"},
    {"AGGAG", "5-10bp"},
    {"GGAGG", "3-4bp"},
    {"GGAGG", "5-10bp"},
    {"AGGAGG", "11-12bp"},
    {"AGGAGG", "3-4bp"},
    {"AGGAGG", "5-10bp"},
};

// Indexed by codon_type. It has no entry for a start at a sequence edge, so callers test edge
// before they look here.
constexpr std::string_view kTypeText[3] = {"ATG", "GTG", "TTG"};

}  // namespace

// The bin is used directly as an index and must lie in 0..27.
std::string_view rbs_motif_text(int bin) { return kBinTexts[bin].motif; }
std::string_view rbs_spacer_text(int bin) { return kBinTexts[bin].spacer; }

// `last` is the index of the path's final node, or -1 for no path, which gives an empty list. The
// walk first rewinds through trace_back to the path's head and then goes forward through
// trace_forward, so both link sets must be filled in and genes come out in path order.
std::vector<Gene> add_genes(const std::vector<Node>& nodes, int last) {
  std::vector<Gene> genes;
  if (last == -1) return genes;
  int path = last;
  while (nodes[path].trace_back != -1) path = nodes[path].trace_back;
  // Holds a half-built gene between its left and right ends. On the forward strand the start comes
  // first and the stop closes the gene; on the reverse strand the stop comes first and the start
  // closes it.
  Gene pending;
  for (; path != -1; path = nodes[path].trace_forward) {
    const Node& n = nodes[path];
    // Eliminated nodes remain linked into the path, so they are stepped over here while the walk
    // still uses their trace_forward.
    if (n.eliminated) continue;
    const auto idx = static_cast<std::size_t>(path);
    bool append = false;
    if (n.strand == 1 && !n.is_stop()) {
      // Node positions count from 0 and gene coordinates from 1. A forward start at pos 9 gives
      // begin 10, and a stop at pos 99 gives end 102, the last base of the stop codon.
      pending.begin = n.pos + 1;
      pending.start_node = idx;
    } else if (n.strand == -1 && n.is_stop()) {
      // A reverse stop's pos is the highest base of its codon: pos 20 covers 1-based 19 to 21, so
      // begin is 19.
      pending.begin = n.pos - 1;
      pending.stop_node = idx;
    } else if (n.strand == 1) {
      pending.end = n.pos + 3;
      pending.stop_node = idx;
      append = true;
    } else {
      pending.end = n.pos + 1;
      pending.start_node = idx;
      append = true;
    }
    if (!append) continue;
    genes.push_back(pending);
    pending = Gene{};
    if (genes.size() == kMaxGenes) {
      std::fputs("warning, max # of genes exceeded, truncating...\n", stderr);
      return genes;
    }
  }
  return genes;
}

// Reconsiders each gene's start against nearby starts that share its stop. Genes are updated in
// place from left to right, so gene k is judged against its left neighbour's already revised start
// but its right neighbour's original one.
void tweak_final_starts(std::vector<Gene>& genes, std::vector<Node>& nodes, const TrainingInfo& tinf) {
  const double sw = tinf.start_weight;
  const int ng = static_cast<int>(genes.size());
  const int count = static_cast<int>(nodes.size());
  // A candidate start: its node index, its own score (adjusted later), and the intergenic modifier
  // it would get against the neighbouring gene.
  struct Held {
    int node;
    double v;
    double t;
  };
  for (int k = 0; k < ng; ++k) {
    const int s = static_cast<int>(genes[k].start_node);
    const Node& st = nodes[s];
    const double sc = st.cscore + st.sscore;
    const Node* prev_start = k > 0 ? &nodes[genes[k - 1].start_node] : nullptr;
    const Node* prev_stop = k > 0 ? &nodes[genes[k - 1].stop_node] : nullptr;
    const Node* next_start = k < ng - 1 ? &nodes[genes[k + 1].start_node] : nullptr;
    const Node* next_stop = k < ng - 1 ? &nodes[genes[k + 1].stop_node] : nullptr;
    double igm = 0.0;
    // Only the neighbour upstream of the start counts: the previous gene for a forward start, the
    // next one for a reverse start. The node passed is that neighbour's facing end, which is its
    // start if the strands differ and its stop if they match.
    if (prev_start && st.strand == 1) {
      igm = prev_start->strand == -1 ? intergenic_mod(*prev_start, st, tinf) : intergenic_mod(*prev_stop, st, tinf);
    }
    if (next_start && st.strand == -1) {
      igm = next_start->strand == -1 ? intergenic_mod(st, *next_stop, tinf) : intergenic_mod(st, *next_start, tinf);
    }
    std::optional<Held> slot[2];
    // The window counts nodes, not bases, and is clipped to the array: s = 30 with 80 nodes scans
    // 0 to 79.
    for (int j = std::max(0, s - 100); j < std::min(count, s + 100); ++j) {
      const Node& c = nodes[j];
      // Same strand as well as the same stop: a number can name a stop on either strand.
      if (j == s || c.is_stop() || c.orf_bound != st.orf_bound || c.strand != st.strand) continue;
      double t = 0.0;
      if (c.strand == 1 && prev_start) {
        if (prev_start->strand == -1) {
          if (!(prev_start->pos < c.pos)) continue;
          t = intergenic_mod(*prev_start, c, tinf);
        } else {
          // A same-strand neighbour may overlap up to a position difference of 60: with its stop
          // at 500, a candidate at 440 stays and one at 439 is dropped. Against an opposite-strand
          // neighbour the starts may not cross at all.
          if (prev_stop->pos - c.pos > 60) continue;
          t = intergenic_mod(*prev_stop, c, tinf);
        }
      } else if (c.strand == -1 && next_start) {
        if (next_start->strand == -1) {
          if (c.pos - next_stop->pos > 60) continue;
          t = intergenic_mod(c, *next_stop, tinf);
        } else {
          if (!(c.pos < next_start->pos)) continue;
          t = intergenic_mod(c, *next_start, tinf);
        }
      }
      const Held h{j, c.cscore + c.sscore, t};
      if (!slot[0]) {
        slot[0] = h;
      } else if (h.v + h.t > slot[0]->v) {
        slot[1] = slot[0];
        slot[0] = h;
      } else if (!slot[1] || h.v + h.t > slot[1]->v) {
        slot[1] = h;
      }
    }
    for (auto& h : slot) {
      if (!h) continue;
      const Node& c = nodes[h->node];
      const int dist = std::abs(c.pos - st.pos);
      // A distant candidate with a poorer start codon gets the codon difference refunded if it
      // wins on the other three scores and by at least sw without codon scores. With sc 10,
      // st.tscore 2 and sw 4, a candidate of 11 with tscore -1 reaches the limit (12 >= 12) and
      // rises to 14.
      if (c.tscore < st.tscore && h->v - c.tscore >= sc - st.tscore + sw && c.rscore > st.rscore &&
          c.uscore > st.uscore && c.cscore > st.cscore && dist > 15) {
        // Within 15 bases, a better rscore plus tscore is enough to cancel the candidate's
        // deficits in coding, upstream and intergenic scores. Starts at a sequence edge are
        // excluded on both sides.
        h->v += st.tscore - c.tscore;
      } else if (dist <= 15 && c.rscore + c.tscore > st.rscore + st.tscore && c.edge == 0 && st.edge == 0) {
        if (st.cscore > c.cscore) h->v += st.cscore - c.cscore;
        if (st.uscore > c.uscore) h->v += st.uscore - c.uscore;
        if (igm > h->t) h->v += igm - h->t;
      } else {
        // Fits neither case, so the score is pushed far down and the current start is kept in
        // practice.
        h->v = -1000.0;
      }
    }
    int chosen = -1;
    // A replacement must be strictly better than the current start including its intergenic
    // modifier, so a tie keeps the gene as it was.
    if (slot[0] && slot[0]->v + slot[0]->t > sc + igm) {
      chosen = 0;
      if (slot[1] && slot[1]->v + slot[1]->t > slot[0]->v + slot[0]->t) chosen = 1;
    } else if (slot[1] && slot[1]->v + slot[1]->t > sc + igm) {
      chosen = 1;
    }
    if (chosen < 0) continue;
    const int c = slot[chosen]->node;
    genes[k].start_node = static_cast<std::size_t>(c);
    // Only the start side moves: begin on the forward strand, end on the reverse. The stop and its
    // coordinate stay.
    if (nodes[c].strand == 1) {
      genes[k].begin = nodes[c].pos + 1;
    } else {
      genes[k].end = nodes[c].pos + 1;
    }
  }
}

// Fills gene_data and score_data from each gene's two nodes. start_weight must not be zero, since
// the confidence divides by it.
void record_gene_data(std::vector<Gene>& genes, const std::vector<Node>& nodes, const TrainingInfo& tinf,
                      std::int32_t seq_number) {
  const double sw = tinf.start_weight;
  for (std::size_t k = 0; k < genes.size(); ++k) {
    const Node& s = nodes[genes[k].start_node];
    const Node& e = nodes[genes[k].stop_node];
    const bool fwd = s.strand == 1;
    // Left and right refer to the sequence, not to the gene's direction, so on the reverse strand
    // the stop decides the left flag. The two digits are printed together: partial=10 means cut
    // off at the left end only.
    const int partial_left = (s.edge == 1 && fwd) || (e.edge == 1 && !fwd) ? 1 : 0;
    const int partial_right = (e.edge == 1 && fwd) || (s.edge == 1 && !fwd) ? 1 : 0;
    const std::string_view type = s.edge == 1 ? std::string_view("Edge") : kTypeText[s.codon_type];
    const double r0 = tinf.rbs_weights[s.rbs_bins[0]] * sw;
    const double r1 = tinf.rbs_weights[s.rbs_bins[1]] * sw;
    std::string rbs;
    const auto bin_text = [](int bin) {
      return fmt::format("rbs_motif={};rbs_spacer={}", kBinTexts[bin].motif, kBinTexts[bin].spacer);
    };
    if (tinf.uses_sd == 1) {
      rbs = bin_text(r0 > r1 ? s.rbs_bins[0] : s.rbs_bins[1]);
    } else {
      const double m = s.motif.score * sw;
      // The two bins compete with the motif score only while no_motif_weight is above -0.5,
      // otherwise the motif is reported. Equal bin weights go to the second bin, here as in the
      // uses_sd branch.
      if (tinf.no_motif_weight > -0.5 && r0 > r1 && r0 > m) {
        rbs = bin_text(s.rbs_bins[0]);
      } else if (tinf.no_motif_weight > -0.5 && r1 >= r0 && r1 > m) {
        rbs = bin_text(s.rbs_bins[1]);
      } else if (s.motif.length == 0) {
        rbs = "rbs_motif=None;rbs_spacer=None";
      } else {
        rbs = fmt::format("rbs_motif={};rbs_spacer={}bp", mer_text(s.motif.length, s.motif.mer_index), s.motif.spacer);
      }
    }
    genes[k].gene_data = fmt::format("ID={}_{};partial={}{};start_type={};{};gc_cont={:.3f}", seq_number, k + 1,
                                     partial_left, partial_right, type, rbs, s.gc_cont);
    const double total = s.cscore + s.sscore;
    // Confidence is the logistic of total / sw, as a percentage with a floor of 50: total 8.8 with
    // sw 4.4 gives x = 2 and 88.08. The cut at 41 also keeps a very large x from overflowing exp,
    // which would turn the ratio into infinity over infinity.
    const double x = total / sw;
    double conf;
    if (x >= 41) {
      conf = 99.99;
    } else {
      const double ex = std::exp(x);
      conf = std::max(50.0, 100.0 * ex / (ex + 1.0));
    }
    genes[k].score_data =
        fmt::format("conf={:.2f};score={:.2f};cscore={:.2f};sscore={:.2f};rscore={:.2f};uscore={:.2f};tscore={:.2f};",
                    conf, total, s.cscore, s.sscore, s.rscore, s.uscore, s.tscore);
  }
}

}  // namespace orvan::genecall
