// The query k-mer step: every query of the converted stream scored against the index, its
// templates, strand and score chosen, and its hit record(s) written for the alignment stage.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/hit_records.hpp"
#include "orvan/refhits/hmm.hpp"
#include "orvan/refhits/kmeranker.hpp"
#include "orvan/refhits/proximity.hpp"
#include "orvan/refhits/qseqs.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/score_params.hpp"

namespace orvan::refhits {

// Where the step's records go. A confirmed pair is written as two records: the first read
// with an empty template list, then the second with the list.
class HitSink {
 public:
  virtual ~HitSink() = default;
  virtual void single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                      std::int32_t flag) = 0;
  virtual void pair(TemplateList templates, const CompDna& first, std::int32_t first_score, const Qseqs& first_header,
                    const CompDna& second, std::int32_t second_score, const Qseqs& second_header,
                    std::int32_t first_flag, std::int32_t second_flag) = 0;
};

// The hit stream of an ordinary index: scores written as given.
class PlainHitSink : public HitSink {
 public:
  explicit PlainHitSink(base::OutputStream& out) : out_(out) {}
  void single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
              std::int32_t flag) override;
  void pair(TemplateList templates, const CompDna& first, std::int32_t first_score, const Qseqs& first_header,
            const CompDna& second, std::int32_t second_score, const Qseqs& second_header, std::int32_t first_flag,
            std::int32_t second_flag) override;

 private:
  base::OutputStream& out_;
};

// The split-database stream: every record carries the query ordinal.
class SplitHitSink : public HitSink {
 public:
  explicit SplitHitSink(SplitDbSink& sink) : sink_(sink) {}
  void single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
              std::int32_t flag) override;
  void pair(TemplateList templates, const CompDna& first, std::int32_t first_score, const Qseqs& first_header,
            const CompDna& second, std::int32_t second_score, const Qseqs& second_header, std::int32_t first_flag,
            std::int32_t second_flag) override;

 private:
  SplitDbSink& sink_;
};

// The stream of a sparse or prefixed index, with its optional template filter.
class SparseHitSink : public HitSink {
 public:
  explicit SparseHitSink(SparseSink& sink) : sink_(sink) {}
  void single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
              std::int32_t flag) override;
  void pair(TemplateList templates, const CompDna& first, std::int32_t first_score, const Qseqs& first_header,
            const CompDna& second, std::int32_t second_score, const Qseqs& second_header, std::int32_t first_flag,
            std::int32_t second_flag) override;

 private:
  SparseSink& sink_;
};

// Pairing methods of read pairs.
enum class PairingMethod : std::int32_t { unite = 0, penalty = 1, force = 2 };

// The run options the step reads.
struct StepSettings {
  ScoreParams params = ScoreParams::defaults();
  double proxi = 1.0;      // proximity fraction, negative for soft
  bool proximity = false;  // proximity selection switched on
  bool count_kmers = false;
  bool exhaustive = false;
  bool decon = false;
  PairingMethod pairing = PairingMethod::unite;
  double mct = 0.1;
  double mrs = 0.5;
  double mrc = 0.0;
  std::int32_t min_len = 16;
  bool lc = false;
  // Soft proximity of the template selection stage ("-mem_mode" with a negative fraction): the
  // selections add into per-template sums.
  bool mem_mode = false;
  bool selection_stage = false;
};

// One worker's scoring of queries: its state and buffers, made once and reused, only grown.
class QueryScorer {
 public:
  QueryScorer(const StepSettings& settings, const HashMapRefhits& index, const std::vector<std::uint32_t>& lengths,
              bool one_to_one, bool use_hmm);

  // The query buffers: the first read and its header; the mate (or the single read's reverse
  // complement) and the mate's header.
  CompDna read = CompDna::with_capacity(1024);
  CompDna second = CompDna::with_capacity(1024);
  Qseqs header, mate_header;

  // Scores the single read in `read` and writes what it selects; gives 1 when the chained
  // selection left it unmapped, else 0.
  int single(HitSink& sink);
  // Resolves the pair in `read` and `second` and writes what it selects.
  void pair(HitSink& sink);

  ScoreState& state() { return state_; }

 private:
  void count_single(HitSink& sink);
  void prefix_single(HitSink& sink);
  void align_single(HitSink& sink);
  std::int32_t strand_score(bool scored, std::int32_t hits, std::int32_t* list, std::int32_t* scores);
  void choose_strand(HitSink& sink, std::int32_t a, std::int32_t b);

  std::int32_t score_read(CompDna& r);
  void orient(CompDna& x, std::int32_t* list, std::int32_t& s) const;
  void write_alone(HitSink& sink, bool first_read, std::int32_t* list, std::int32_t s);
  void write_confirmed(HitSink& sink, std::int32_t s_first, std::int32_t s_mate);
  void write_both(HitSink& sink, bool with_first, bool with_mate, std::int32_t a, std::int32_t b);
  void clear_listed();
  void pair_unite(HitSink& sink);
  void pair_penalty(HitSink& sink);
  void pair_force(HitSink& sink);

  const StepSettings& settings_;
  const HashMapRefhits& index_;
  const std::vector<std::uint32_t>& lengths_;
  bool one_to_one_, use_hmm_;
  bool strand_aware_;
  std::int32_t k_;
  ScoreState state_;
  SelectionLimits limits_;
  HitBuffers buffers_;
  HmmScratch hmm_;
};

// Reads every query of the pipe, scores it and writes its records; `count` holds the ordinal of
// the query in work. Gives the number of queries read. Reader and sink failures propagate.
std::int32_t run_query_kmers(const StepSettings& settings, const HashMapRefhits& index,
                             const std::vector<std::uint32_t>& lengths, MemPipe& pipe, bool one_to_one, bool use_hmm,
                             std::int32_t& count, HitSink& sink);

}  // namespace orvan::refhits
