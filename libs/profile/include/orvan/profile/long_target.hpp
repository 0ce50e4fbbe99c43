// Hits of the long-target nucleotide scan and their order before duplicates from overlapping
// windows are merged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvan/profile/alignment.hpp"
#include "orvan/profile/filters.hpp"
#include "orvan/profile/pipeline.hpp"

namespace orvan::profile {

struct LongTargetHit {
  std::string target_name;
  std::string target_description;
  std::string query_name;
  std::string query_accession = "-";
  std::optional<AlignmentDisplay> alignment;
  std::uint64_t target_length = 0;
  std::int64_t ali_start = 0, ali_end = 0;  // start above end on the reverse strand
  std::int64_t env_start = 0, env_end = 0;
  double evalue = 0;
  float score = 0;
  float bias = 0;
  int model_from = 0, model_to = 0;
  float mean_posterior = 0;
  bool reverse = false;
  bool reported = false;
};

// Stable order by E-value, then (stable again) by target name, strand (forward first), lower
// alignment end ascending and upper alignment end descending: the duplicate merge compares
// each hit with the last one kept and relies on this.
void sort_long_target_hits(std::vector<LongTargetHit>& hits);

struct LongTargetOptions {
  bool use_database_size = false;
  std::uint64_t database_size = 0;  // residues, when use_database_size
  std::uint64_t fixed_window_length = 10000;
  std::uint64_t fixed_window_overlap = 1000;
  double report_evalue = 10.0;
  bool search_reverse = true;
  bool compute_bias = true;
};

// Residues passing each stage, per model; only ever increased.
struct LongTargetCounters {
  std::uint64_t past_msv = 0, past_bias = 0, past_viterbi = 0, past_forward = 0;
};

// One window of a strand: its first residue's strand position (1-based) and its codes framed
// by sentinels.
struct TargetWindow {
  std::int64_t start = 0;
  std::vector<std::uint8_t> bytes;
};

// A hit window before extension and merging.
struct CandidateWindow {
  std::int64_t start = 0, length = 0, target_length = 0;
  int end_node = 0;
  float score = 0;
};

// One domain rescored on its own envelope; coordinates are window coordinates.
struct RescoreResult {
  AlignmentDisplay alignment;
  double pvalue = 1.0;
  int ali_from = 0, ali_to = 0, env_from = 0, env_to = 0, hmm_from = 0, hmm_to = 0;
  float score = 0, bias = 0, acc = 0;
};

// The scoring data of adaptive windowing, made once per model for its window length W (the
// model's maximum length, 1 when below 2).
struct LongTargetScoring {
  // Builds every part from the model's configured profile (local multi-hit, any length).
  LongTargetScoring(const Hmm& hmm, const NullModel& null, const Profile& configured);

  MsvPart ssv;  // seed scan
  MsvWorkspace ssv_row;
  // The seed scan on 256-bit vectors where the processor has them: the same cells striped over
  // 32 lanes, and the row re-striped over 16 lanes for the narrow part's readers.
  WideMsvPart ssv_wide;
  MsvWorkspace ssv_wide_row;
  std::vector<std::uint8_t> ssv_narrow_cells;
  MsvPart msv;  // per-window MSV test; its N move cost is set per window
  MsvWorkspace msv_row;
  ViterbiPart vit;                      // per-window Viterbi scan; its specials are set per window
  Profile profile;                      // reconfigured for each window's length
  std::vector<std::uint8_t> ssv_table;  // match bytes by model position x Kp + residue code
  std::vector<float> prefix, suffix;    // window-extension fractions by model node, 0..M
  float null_score = 0;                 // W ln(W/(W+1)) + ln(1 - W/(W+1))
};

// Per-model state kept across all targets of that model: the adaptive windowing data, reused
// matrices and the rescore cache keyed by (window residue count, envelope residues).
struct LongTargetContext {
  std::optional<LongTargetScoring> scoring;
  std::optional<VectorDpMatrix> fwd_slot, bck_slot, control_slot;
  std::optional<DpMatrix> viterbi_slot;
  struct Cached {
    RescoreResult result;
    int env_start = 0;
  };
  std::map<std::pair<int, std::vector<std::uint8_t>>, Cached> rescore_cache;
  std::uint64_t cache_hits = 0, cache_misses = 0;
};

// The per-target pipeline settings of a long-target search: sequence search space 1, filter
// thresholds 0.02, 0.003 and 0.00003, the long-target switch on.
PipelineOptions long_target_pipeline_options(double report_evalue, double include_evalue);

// Fixed windows of `window` residues stepping by window - overlap; none under 32 residues.
std::vector<TargetWindow> fixed_windows(std::span<const std::uint8_t> dsq, std::uint64_t window, std::uint64_t overlap);

// The windows of one strand. Adaptive: the regions that survive the seed scan, extension and
// merging, and the MSV, bias and Viterbi window tests (`complement` is required for strand 1;
// the context must hold its scoring data); otherwise fixed windows. `dsq` is the forward
// strand with sentinels. Throws base::Error ("préparation long-target", "table de complément du
// brin reverse") when adaptive windowing lacks what it needs.
std::vector<TargetWindow> prepare_windows(std::span<const std::uint8_t> dsq, int strand, const Hmm& hmm,
                                          const NullModel& null, bool do_biasfilter, std::uint64_t fixed_length,
                                          std::uint64_t fixed_overlap, LongTargetCounters& counters,
                                          LongTargetContext& ctx, const std::vector<std::uint8_t>* complement,
                                          bool adaptive, FilterKernel kernel = FilterKernel::vector);

// The seed scan of one block (codes with sentinels): one candidate per row that reaches the
// threshold, before extension.
std::vector<CandidateWindow> ssv_seed_scan(std::span<const std::uint8_t> block, int Lb, const Hmm& hmm,
                                           LongTargetScoring& scoring, FilterKernel kernel = FilterKernel::vector);

// The Viterbi scan of one window with the scoring data's Viterbi part: one candidate per best
// match cell of every row whose best reaches `threshold`.
std::vector<CandidateWindow> viterbi_seed_scan(std::span<const std::uint8_t> window, int lw, const ViterbiPart& part,
                                               std::int16_t threshold, FilterKernel kernel = FilterKernel::vector);

// Widens every window to hold the whole model around its hit, then merges consecutive
// windows whose overlap exceeds `fraction` of the shorter one.
void merge_hit_windows(std::int64_t max_length, std::span<const float> prefix, std::span<const float> suffix,
                       std::vector<CandidateWindow>& windows, float fraction);

// Match scores of nodes 1..M scored against a local background instead of the null model's
// (one frequency per canonical residue): the envelope's own composition in the rescoring.
void rescore_match_scores(Profile& gm, const NullModel& null, std::span<const float> local);

// Rescores the envelope s..e (1-based, inclusive) of a window as a single-hit alignment.
std::optional<RescoreResult> rescore_domain(std::span<const std::uint8_t> window, int s, int e, int Lw,
                                            const Profile& gm, const Hmm& hmm, const NullModel& null,
                                            const std::string& target_name, LongTargetContext& ctx, bool compute_bias);

// Searches one model against both strands of one long target (codes with sentinels), window by
// window; returns its hits with E-values, ordered and with overlapping-window copies merged.
std::vector<LongTargetHit> long_target_run(const std::string& target_name, const std::string& target_description,
                                           std::vector<std::uint8_t> dsq, const Alphabet& alphabet, const Hmm& hmm,
                                           const NullModel& null, Profile& gm, Pipeline& pipeline,
                                           const LongTargetOptions& options, LongTargetCounters& counters,
                                           LongTargetContext& ctx);

}  // namespace orvan::profile
