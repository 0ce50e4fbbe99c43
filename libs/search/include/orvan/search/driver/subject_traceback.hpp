// Per-subject gapped traceback: the first pass that turns one subject's initial hits into
// gapped, scored HSPs (nucleotide, protein and translated-query searches), its twin for
// subjects searched in six translated frames, and the second nucleotide pass that
// re-aligns a first-pass list with full traceback.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/align/context.hpp"
#include "orvan/search/core/hsp.hpp"
#include "orvan/search/core/hsp_stream.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/hsp_rescore.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

struct GapCosts {
  std::int32_t gap_open = 0;
  std::int32_t gap_extend = 0;
  std::int32_t reward = 0;
  std::int32_t penalty = 0;
};

using ByteSlice = std::span<const std::uint8_t>;

// First pass. `ident_query` counts identities (the query itself or its traceback form);
// `alt_matrix`, when given, replaces `matrix` for the gapped extensions of protein kinds.
// With `score_only`, protein HSPs carry no edit script (composition re-alignment adds it).
// `na_matrix`: the nucleotide matrix of the reward and penalty, which the score-only
// nucleotide extensions use; the caller builds it once per search (built per hit without).
LsearchHSPList traceback_one_subject(const LsearchOptions& options, ByteSlice query, ByteSlice ident_query,
                                     std::int32_t query_length, ByteSlice subject, std::int32_t subject_length,
                                     HspList hits, const ScoreMatrix& matrix, const ScoreMatrix* alt_matrix,
                                     const GapCosts& costs, std::int32_t xdrop, double lambda, double log_k,
                                     double evalue_threshold, GapAlignContext& ctx, const EvalueCtx& ectx,
                                     std::int32_t cutoff, bool score_only, const ScoreMatrix* na_matrix = nullptr);

// First pass of a subject translated in six frames (+1, +2, +3, -1, -2, -3, each with a
// leading sentinel byte); subject coordinates come back on the nucleotide strand.
LsearchHSPList traceback_one_subject_tlsearchn(const LsearchOptions& options, ByteSlice query,
                                               std::int32_t query_length,
                                               const std::array<std::vector<std::uint8_t>, 6>& frames,
                                               std::int32_t subject_length, HspList hits, const ScoreMatrix& matrix,
                                               const GapCosts& costs, std::int32_t xdrop, double lambda, double log_k,
                                               double evalue_threshold, GapAlignContext& ctx, const EvalueCtx& ectx);

// Second nucleotide pass over a first-pass list (consumed).
LsearchHSPList retraceback_one_subject_na(const LsearchOptions& options, ByteSlice query, std::int32_t query_length,
                                          ByteSlice subject, std::int32_t subject_length, LsearchHSPList first,
                                          const ScoreMatrix& matrix, const GapCosts& costs, std::int32_t xdrop,
                                          double lambda, double log_k, double evalue_threshold, GapAlignContext& ctx,
                                          const EvalueCtx& ectx);

// Start point of a first-pass hit (exposed for tests): (query, subject).
std::pair<std::int32_t, std::int32_t> first_pass_start(LsearchProgram program, const InitHSP& hit, ByteSlice query,
                                                       ByteSlice subject, const ScoreMatrix& matrix,
                                                       std::int32_t gap_open);

}  // namespace orvan::search
