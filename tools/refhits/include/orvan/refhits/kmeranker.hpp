// Anchors of the chained scoring mode: stretches of a query whose consecutive k-mers found one
// value list of the index, their builders, their ranking, and the chained template selection
// that writes one record per accepted chain.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/proximity.hpp"
#include "orvan/refhits/qseqs.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/score_params.hpp"
#include "orvan/refhits/seqmenttree.hpp"

namespace orvan::refhits {

class HitSink;

inline constexpr std::uint32_t kNoAnker = 0xFFFFFFFFu;

struct KmerAnker {
  std::uint64_t value_index = 0;  // the anchor's value list in the index's value storage
  std::int32_t chain_score = 0;   // best chain ending here; 0 marks a spent anchor
  std::int32_t score = 0;         // the anchor's own score
  std::int32_t weighted_score = 0;
  std::int32_t weight = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t next = kNoAnker;
  std::uint8_t hit = 0;
};

// Per-query anchor arrays (one per strand) and the covered-interval tree; only grown.
struct HitBuffers {
  std::vector<KmerAnker> fwd = std::vector<KmerAnker>(1024);
  std::vector<KmerAnker> rev = std::vector<KmerAnker>(1024);
  SeqmentTree tree;
  std::uint32_t capacity = 1024;

  void ensure(std::uint32_t count) {
    if (count <= capacity) return;
    fwd.assign(count, KmerAnker{});
    rev.assign(count, KmerAnker{});
    capacity = count;
  }
};

// The settings of the chained selection.
struct SelectionLimits {
  bool proximity = false;
  double chain_frac = 0.0;
  double max_overlap = 0.1;    // part of a later chain that earlier chains may cover
  double min_rel_score = 0.5;  // chain score per query base of a later chain
  double min_coverage = 0.0;   // factor of the template-length filter
  double min_frac = 1.0;       // strand ratio
  std::int32_t min_length = 16;
  bool length_corrected = false;
};

// Per-template scratch of the ranking (zero between calls for every template).
struct ChainScratch {
  std::int32_t* chain;  // running chain scores
  std::int32_t* last;   // start of the anchor a template's chain was last extended at
  std::uint8_t* marks;
};

// The score of joining an anchor K positions after the end of the previous one; s the k-mer span.
std::int32_t chain_step(std::int32_t K, std::int32_t s, std::int32_t m, const ScoreParams& p);

// Keeps the anchors with a chain score of at least `minimum`; gives the head or kNoAnker.
std::uint32_t prune_ankers(KmerAnker* a, std::int32_t minimum);
// The best remaining anchor (spent ones unlinked); `ties` the anchors tied with it.
std::uint32_t best_anker(KmerAnker* a, std::uint32_t& head, std::int32_t& ties, bool weighted);
// The nearest anchor before `from` (starting after `bound`) that ties with `reference`.
std::uint32_t find_tied_anker(const KmerAnker* a, std::int64_t bound, std::uint32_t from, std::uint32_t reference,
                              bool weighted);
// Drops the templates shorter than factor × span when that exceeds the query; gives the count
// left, or 1 when no filtering applies.
std::int32_t filter_by_template_length(std::int32_t* list, const std::vector<std::uint32_t>& lengths,
                                       std::int32_t query_len, std::int32_t span, double factor);
// Traces the chain ending at `best` back to its first anchor and lists the templates reaching
// its score (or a fraction of it under proximity). Gives the first anchor or kNoAnker.
std::uint32_t chain_templates(KmerAnker* a, std::uint32_t best, const ScoreParams& params,
                              const std::vector<std::uint32_t>& lengths, std::int32_t query_len, std::int32_t span,
                              std::int32_t m, std::int32_t* list, ChainScratch scratch, const HashMapRefhits& index,
                              bool weighted, bool proximity, double fraction, std::int64_t* totals);

// Anchors of one strand of a plain index, in forward query positions. Both N lists end with the
// query length as sentinel: `walk_n` of the forward query, `scan_n` of the strand scanned.
std::uint32_t collect_kmer_ankers(const HashMapRefhits& index, std::int32_t M, std::int32_t X, KmerAnker* a,
                                  const CompDna& strand, const std::uint32_t* walk_n, const std::uint32_t* scan_n,
                                  Cmer& cmer, std::int32_t query_len, std::int32_t k, bool exhaustive, bool reverse);
// Anchors of a prefixed index over both strands (windows of prefix + k bases).
std::uint32_t collect_sparse_ankers(const HashMapRefhits& index, std::int32_t M, KmerAnker* a, const CompDna& query,
                                    const CompDna& reverse, Cmer& cmer);

// Appends a zero byte and the chain's query interval to the header (removed after the write).
void push_region_tag(Qseqs& header, std::int32_t start, std::int32_t end);

// The strands a read's two best chains keep: their scores (F forward, R reverse) and their
// intervals [t, fend) and [u, rend), the reverse one in the reverse read's positions as they stand.
struct StrandChoice {
  enum { kForward = 1, kReverse = 2, kBoth = 3 };
  int strands = 0;  // bits of kForward and kReverse; 0 for none
  std::int32_t start = 0, len = 0;
};
StrandChoice choose_strands(std::int32_t F, std::int32_t R, std::int32_t t, std::int32_t fend, std::int32_t u,
                            std::int32_t rend, const SelectionLimits& limits);

// Chained selection of one single query; writes one record per accepted chain. Gives 0 when
// something was selected, 1 when the query stayed unmapped.
int select_chained_templates(const HashMapRefhits& index, const ScoreParams& params, const SelectionLimits& limits,
                             const std::vector<std::uint32_t>& lengths, ScoreState& state, HitBuffers& buffers,
                             CompDna& query, CompDna& reverse, Qseqs& header, bool exhaustive, HitSink& sink);

}  // namespace orvan::refhits
