// The per-search pipeline: settings, reused workspaces and counters, and the run of one target
// through the filter cascade, domain definition and scoring.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvan/profile/filters.hpp"
#include "orvan/profile/forward.hpp"
#include "orvan/profile/hits.hpp"

namespace orvan::profile {

struct PipelineOptions {
  std::optional<double> z;
  std::optional<double> domz;
  double f1 = 0.02;
  double f2 = 1e-3;
  double f3 = 1e-5;
  double report_evalue = 10.0;
  double include_evalue = 0.01;
  double dom_report_evalue = 10.0;
  double dom_include_evalue = 0.01;
  float rt1 = 0.25f, rt2 = 0.10f, rt3 = 0.20f;
  std::uint32_t seed = 42;
  bool max_mode = false;
  bool do_biasfilter = true;
  bool do_null2 = true;
  bool long_target = false;
  // Each domain's optimal-accuracy score (the report's and the domain table's accuracy column);
  // a search that shows neither leaves it 0 and skips its fill.
  bool domain_accuracy = true;
};

struct Pipeline {
  // Sets flush-to-zero for the calling thread; reads PROFENG_AVX2 for the 256-bit filters.
  explicit Pipeline(const PipelineOptions& options);

  PipelineOptions options;
  std::vector<float> mocc, btot, etot;
  float nexpected = 0;
  int nregions = 0, nclustered = 0, noverlaps = 0, nenvelopes = 0;
  MsvWorkspace msv_ws;
  MsvWorkspace wide_msv_ws;
  AlignedArray<float> fwd_row;  // the one-row Forward pass
  std::optional<DpMatrix> msv_matrix;
  std::optional<MsvPart> msv;
  std::optional<WideMsvPart> wide_msv;
  std::optional<ViterbiPart> vit;
  std::optional<WideViterbiPart> wide_vit;
  std::optional<ForwardPart> fwd;
  std::optional<ForwardPart> env_fwd;
  std::optional<std::string> last_model_name;
  std::optional<VectorDpMatrix> fwd_matrix, bck_matrix, region_matrix, env_fwd_matrix, env_bck_matrix;
  std::optional<DpMatrix> scalar_fwd, scalar_bck;  // the whole-target matrices of the scalar path
  std::uint64_t nmodels = 0, nseqs = 0, nres = 0, nnodes = 0;
  std::uint64_t n_past_msv = 0, n_past_bias = 0, n_past_vit = 0, n_past_fwd = 0, n_output = 0;
  struct Key {
    int m = -1, l = -1;
  };
  Key msv_key, vit_key, fwd_key, env_key;
  bool wide = false;
};

// Scores one digital target (n codes including both sentinels) against one model.
std::optional<Hit> run_sequence(Pipeline& pipeline, Profile& profile, const NullModel& null_model, const Hmm& hmm,
                                const std::string& target_name, std::span<const std::uint8_t> dsq, std::size_t n);

// Domain decoding curves of a target (positions 0..L).
struct DomainCurves {
  std::vector<float> btot, etot, mocc;
};
DomainCurves decode_domains(int L, const VectorDpMatrix& forward, const VectorDpMatrix& backward,
                            const ForwardPart& fp);

// Whole-target Forward (score in nats) and Backward in log space over the generic profile,
// and the decoding curves of the two: the scalar path, taken when PROFENG_NO_SIMD is "1".
float generic_forward(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx);
void generic_backward(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx);
DomainCurves decode_domains_generic(int L, const DpMatrix& forward, const DpMatrix& backward, const Profile& gm);

// Prints the process-wide stage timers to standard error when PROFILE_PROFENG is "1".
void print_stage_timings();

// The domains of a target that passed every filter, with the values its score needs.
struct DomainResult {
  std::vector<Domain> domains;
  std::vector<float> null2;  // per position 0..L
  float sum_envsc = 0, sum_domcorr = 0;
  int ld_total = 0;
};
DomainResult define_domains(Pipeline& pl, Profile& gm, std::span<const std::uint8_t> dsq, int L,
                            const DomainCurves& curves, float null_score, float filter_score);

}  // namespace orvan::profile
