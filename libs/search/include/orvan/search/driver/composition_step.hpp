// Composition-based re-alignment of the protein search: per search, the BLOSUM62 set-up
// and the query's composition; per subject, a scoring matrix adapted to the query's and
// the subject's compositions and a re-alignment of the subject's HSPs under it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "orvan/search/core/hsp.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/hsp_rescore.hpp"
#include "orvan/search/driver/subject_traceback.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

struct CompositionSetup;
struct CompositionSetupDeleter {
  void operator()(CompositionSetup* p) const;
};
using CompositionSetupPtr = std::unique_ptr<CompositionSetup, CompositionSetupDeleter>;

// Built once per search: BLOSUM62 frequency ratios and scaled start matrix (ideal lambda /
// 32), the joint-probability workspace, the query composition and word array, the gap
// costs scaled by 32 and the scaled lambda.
CompositionSetupPtr make_composition_setup(std::span<const std::uint8_t> query, double ideal_lambda,
                                           const GapCosts& costs, double lambda);

// The per-subject step: adapted matrix and re-alignment, or, without an adapted matrix, the
// first-pass HSPs re-scored with the standard lambda. Counts "appels" and times tb_cbs and
// tb_pass2 of the stage profile.
LsearchHSPList composition_step(LsearchHSPList first, const LsearchOptions& options,
                                std::span<const std::uint8_t> query, std::int32_t query_length,
                                std::span<const std::uint8_t> subject, std::int32_t subject_length,
                                CompositionSetup& setup, double lambda, double log_k, double k, const EvalueCtx& ectx,
                                std::int32_t xdrop);

// The subject as a pair that is not near-identical is re-aligned against: its low-complexity
// stretches (SEG: window 10, 1.8, 2.1) within its first `subject_length` letters read X. The
// plain form computes it; mask_subject gives the same letters from the thread's table of the
// subjects it has masked (valid until the thread's next call).
void mask_subject_plain(std::span<const std::uint8_t> subject, std::int32_t subject_length,
                        std::vector<std::uint8_t>& masked);
std::span<const std::uint8_t> mask_subject(std::span<const std::uint8_t> subject, std::int32_t subject_length);

// Re-aligns the first-pass HSPs under `matrix` (scores `scale` times the standard units)
// against `subject` (masked, or as stored), counting identities on `ident_subject`.
LsearchHSPList redo_alignment_with_cbs(const LsearchOptions& options, std::span<const std::uint8_t> query,
                                       std::int32_t query_length, std::span<const std::uint8_t> subject,
                                       std::span<const std::uint8_t> ident_subject, std::int32_t subject_length,
                                       const LsearchHSPList& first, const ScoreMatrix& matrix,
                                       const GapCosts& scaled_costs, std::int32_t xdrop, double lambda, double log_k,
                                       double evalue_threshold, double scale, const EvalueCtx& ectx);

// The 28 x 28 BLOSUM62 frequency ratios of the composition set-up (NCBIstdaa order).
const std::array<std::array<double, 28>, 28>& blosum62_freq_ratios();
// Composition of a residue sequence: 28 frequencies and the count of letters counted.
struct Composition28 {
  std::array<double, 28> prob{};
  std::int32_t count = 0;
};
Composition28 composition_of(std::span<const std::uint8_t> residues);

}  // namespace orvan::search
