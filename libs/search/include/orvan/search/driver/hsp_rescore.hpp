// Per-HSP helpers shared by the traceback passes: the expect value of a raw score, the
// identity count over an edit script, the re-evaluation of nucleotide alignments over
// ambiguity codes, and the start point of the second nucleotide pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvan/search/align/edit_script.hpp"
#include "orvan/search/core/hsp.hpp"
#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/gumbel.hpp"

namespace orvan::search {

// The one expect-value rule of a search, built once by the traceback stage.
struct EvalueCtx {
  std::optional<GumbelBlk> gumbel;  // finite-size statistics when present
  double lambda = 0.0;
  double log_k = 0.0;
  double k = 0.0;
  std::int64_t search_space = 1;
  bool round_down = false;  // scores rounded down to even first

  double evalue(std::int32_t score, std::int32_t query_length, std::int64_t subject_length) const;
};

// Bit score of a raw score: (score x lambda - ln K) / ln 2.
double bit_score_of(std::int32_t score, double lambda, double log_k);

// Identical aligned pairs along `script` from (q_off, s_off); pairs outside a slice never count.
std::uint32_t count_num_ident(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                              std::int32_t q_off, std::int32_t s_off, const GapEditScript& script);

// Best-scoring stretch of a gapped nucleotide HSP re-scored over ambiguity codes and
// extended over exact unambiguous matches. True: delete the HSP.
bool reevaluate_hsp_gapped(LsearchHSP& hsp, std::span<const std::uint8_t> query, std::int32_t query_length,
                           std::span<const std::uint8_t> subject, std::int32_t subject_length,
                           const ScoreMatrix& matrix, std::int32_t reward, std::int32_t penalty,
                           std::int32_t gap_open, std::int32_t gap_extend, std::int32_t cutoff);

// Ungapped twin: best-scoring stretch of the HSP's diagonal. True: delete the HSP.
bool reevaluate_hsp_ungapped(LsearchHSP& hsp, std::span<const std::uint8_t> query,
                             std::span<const std::uint8_t> subject, const ScoreMatrix& matrix, std::int32_t cutoff);

// Moves the gapped start of a second-pass nucleotide HSP into a run of identities.
void start_for_gapped_alignment_nucl(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                     LsearchHSP& hsp);

}  // namespace orvan::search
