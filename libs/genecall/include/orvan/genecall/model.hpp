// Candidate starts and stops (nodes), their scoring, the dynamic programming that picks the
// genes, the training of the model from a sequence, and the gene output writers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/genecall/sequence.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::base {
class OutputStream;
}

namespace orvan::genecall {

struct UpstreamMotif {
  std::int32_t mer_index = 0;
  std::int32_t length = 0;
  std::int32_t spacer = 0;
  std::int32_t spacer_class = 0;
  double score = 0.0;
};

struct Node {
  std::int32_t codon_type = 3;  // 0 ATG, 1 GTG, 2 TTG, 3 stop
  std::int32_t edge = 0;
  std::int32_t pos = 0;
  std::int32_t strand = 0;
  std::int32_t orf_bound = 0;
  std::array<std::int32_t, 3> near_starts{};
  std::int32_t gc_frame = 0;
  std::array<double, 3> gc_frame_scores{};
  double cscore = 0.0;
  double gc_cont = 0.0;
  std::array<std::int32_t, 2> rbs_bins{};
  UpstreamMotif motif;
  double uscore = 0.0;
  double tscore = 0.0;
  double rscore = 0.0;
  double sscore = 0.0;
  double score = 0.0;
  std::int32_t trace_back = -1;
  std::int32_t trace_forward = -1;
  std::int32_t overlap_frame = -1;
  std::int32_t eliminated = 0;

  bool is_stop() const { return codon_type == 3; }
};

struct Gene {
  std::string gene_data;
  std::string score_data;
  std::size_t start_node = 0;
  std::size_t stop_node = 0;
  std::int32_t begin = 0;
  std::int32_t end = 0;
};

inline constexpr std::size_t kMaxGenes = 30000;

// --- nodes and scoring ---
std::size_t add_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, bool closed,
                      const std::vector<Mask>& masks, const TrainingInfo& tinf);
bool compare_nodes(const Node& a, const Node& b);
// add_nodes, cut to the count and sorted.
void build_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, bool closed,
                 const std::vector<Mask>& masks, const TrainingInfo& tinf);
void calc_orf_gc(Packed seq, std::int64_t slen, std::vector<Node>& nodes);
void raw_coding_score(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf);
void rbs_score(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf);
void find_best_upstream_motif(const TrainingInfo& tinf, Packed seq, Packed rseq, std::int64_t slen, Node& node,
                              int stage);
void count_upstream_composition(Packed seq, std::int64_t slen, int strand, std::int64_t pos, TrainingInfo& tinf);
void score_upstream_composition(Packed seq, std::int64_t slen, Node& node, const TrainingInfo& tinf);
void score_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, const TrainingInfo& tinf,
                 bool closed, bool metagenomic);
// score_nodes but for calc_orf_gc: the frames' GC content depends on the built nodes only, and
// the metagenomic mode scores one build under many models.
void score_nodes_keeping_gc(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes,
                            const TrainingInfo& tinf, bool closed, bool metagenomic);
// Inline: the gene chain's dynamic programming calls it for most pairs of nodes it weighs.
inline double intergenic_mod(const Node& left, const Node& right, const TrainingInfo& tinf) {
  const double sw = tinf.start_weight;
  const int dist = std::abs(left.pos - right.pos);
  double rv = 0.0;
  const bool same = left.strand == right.strand;
  if (same && (left.pos + 2 == right.pos || left.pos - 1 == right.pos)) {
    const Node& n = left.strand == 1 ? right : left;
    if (n.rscore < 0) rv -= n.rscore;
    if (n.uscore < 0) rv -= n.uscore;
  }
  const double bonus = rv + (2.0 - dist / 60.0) * 0.15 * sw;
  if (left.strand == 1 && right.strand == 1 && left.pos + 2 >= right.pos) {
    if (dist > 180) return rv - 0.15 * sw;
    if (dist < 15) return bonus;
    return rv;
  }
  if (left.strand == -1 && right.strand == -1) {
    if (dist > 180) return rv - 0.15 * sw;
    if (dist <= 60 && (left.pos < right.pos + 2 || dist < 15)) return bonus;
    return rv;
  }
  if (!same || dist > 180) return rv - 0.15 * sw;
  if (dist <= 60) return bonus;
  return rv;
}
// Resets every score of the nodes so that they can be scored under another model.
void reset_node_scores(std::vector<Node>& nodes);

// --- dynamic programming and genes ---
void record_overlapping_starts(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode);
int dprog(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode);
// The same chain weighing every connection one by one: the reference dprog is tested against.
int dprog_plain(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode);
void score_connection(std::vector<Node>& nodes, int p1, int p2, const TrainingInfo& tinf, int mode);
void eliminate_bad_genes(std::vector<Node>& nodes, int last, const TrainingInfo& tinf);
std::vector<Gene> add_genes(const std::vector<Node>& nodes, int last);
void tweak_final_starts(std::vector<Gene>& genes, std::vector<Node>& nodes, const TrainingInfo& tinf);
void record_gene_data(std::vector<Gene>& genes, const std::vector<Node>& nodes, const TrainingInfo& tinf,
                      std::int32_t seq_number);
std::string_view rbs_motif_text(int bin);
std::string_view rbs_spacer_text(int bin);

// --- training ---
void record_gc_bias(const std::vector<std::int32_t>& gc_frames, std::vector<Node>& nodes, TrainingInfo& tinf);
void calc_dicodon_gene(TrainingInfo& tinf, Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes,
                       int last);
void train_starts_sd(Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes, TrainingInfo& tinf);
// The starts' motif searches of each round run on up to `threads` threads; the model is the same
// for any count.
void train_starts_nonsd(Packed seq, Packed rseq, std::int64_t slen, const std::vector<Node>& nodes, TrainingInfo& tinf,
                        std::uint32_t threads = 1);
void update_motif_counts(std::vector<double>& counts, double& no_motif, Packed seq, Packed rseq, std::int64_t slen,
                         const Node& node, int stage);
void build_coverage_map(const std::vector<double>& counts, std::vector<std::int32_t>& good, int gene_count);
void ups_comp_to_log(TrainingInfo& tinf);
void determine_sd_usage(TrainingInfo& tinf);

// --- writers (each returns after the first failed write by throwing base::Error) ---
struct SequenceText {
  std::int32_t number = 0;  // 1 for the first record
  std::int64_t length = 0;
  std::string_view header;
  std::string_view short_header;
};
void print_genes(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                 const SequenceText& s, int format, bool metagenomic, std::string_view description,
                 const TrainingInfo& tinf, std::string_view version);
void write_translations(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                        Packed seq, const std::uint8_t* unk, Packed rseq, const TrainingInfo& tinf,
                        const SequenceText& s);
void write_nucleotide_seqs(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                           Packed seq, const std::uint8_t* unk, Packed rseq, const TrainingInfo& tinf,
                           const SequenceText& s);
void write_start_file(base::OutputStream& out, std::vector<Node>& nodes, const TrainingInfo& tinf,
                      const SequenceText& s, bool metagenomic, std::string_view description, std::string_view version);

}  // namespace orvan::genecall
