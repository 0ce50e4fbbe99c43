// Composition-based re-alignment of the protein search: per search, the BLOSUM62 set-up
// and the query's composition; per subject, a scoring matrix adapted to the query's and
// the subject's compositions and a re-alignment of the subject's HSPs under it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvan/search/core/hsp.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/hsp_rescore.hpp"
#include "orvan/search/driver/subject_traceback.hpp"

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
LsearchHSPList composition_step(LsearchHSPList first, const LsearchOptions& options, std::span<const std::uint8_t> query,
                                std::int32_t query_length, std::span<const std::uint8_t> subject,
                                std::int32_t subject_length, const CompositionSetup& setup, double lambda,
                                double log_k, double k, const EvalueCtx& ectx, std::int32_t xdrop);

}  // namespace orvan::search
