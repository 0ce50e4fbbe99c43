// The preliminary search stage: every subject is scanned for the query's word hits, the
// hits are extended without gaps, and each subject's initial HSPs that reach the ungapped
// cut-off go, as one HspList message, onto an unbounded stream that is closed when the
// stage returns. Everything runs on the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvan/search/core/extend.hpp"
#include "orvan/search/core/hsp_stream.hpp"
#include "orvan/search/core/lookup_table.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/core/params.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {

class SubjectWords;

// One query's read-only state during the scan (only the cut-off, the X-drop and the exact
// threshold change, per subject, when `per_subject_cutoff` is set). The referenced
// options, params, scoring block, query and table must outlive the context.
struct PrelimContext {
  std::vector<std::uint8_t> query_mask;  // non-zero: masked query position (DUST); empty: none
  const LsearchOptions* options = nullptr;
  const LsearchParams* params = nullptr;
  const ScoreBlk* score_blk = nullptr;
  std::span<const std::uint8_t> query;
  const LookupTable* lookup = nullptr;
  NuclScoreTable xor_scores{};
  std::int32_t cutoff = 0;
  std::int32_t x_dropoff = 0;
  std::int32_t options_x_dropoff = 0;
  std::int32_t exact_threshold = 0;
  bool per_subject_cutoff = false;
  // Subjects (by ordinal id) whose score bound is below `subject_floor` are not scanned: no
  // alignment of theirs can reach the traceback's cut-off. Null: every subject is scanned.
  const std::vector<std::int64_t>* subject_bounds = nullptr;
  std::int64_t subject_floor = 0;

  // `mask`, when given, is prelim_query_mask(options, query) made beforehand.
  static PrelimContext create(const LsearchOptions& options, const LsearchParams& params, const ScoreBlk& sbp,
                              std::span<const std::uint8_t> query, const LookupTable& lookup, std::int32_t min_slen,
                              std::int64_t db_length, std::optional<std::vector<std::uint8_t>> mask = std::nullopt);
  // Subject length: exact base count for packed nucleotide kinds, residues otherwise.
  void update_for_subject(std::int32_t subject_length);
};

// The query positions whose word hits the scan skips (DUST), one byte a position; empty when
// the options mask nothing.
std::vector<std::uint8_t> prelim_query_mask(const LsearchOptions& options, std::span<const std::uint8_t> query);

// Working state of one query's scan, reused from subject to subject.
struct PrelimWork {
  CoveredDiag covered_diag{256};
  DiagTable diag_table;
  std::vector<OffsetPair> hits;
  std::vector<std::uint8_t> unpacked;
  // The subject's letters unpacked beforehand, when the caller holds them for the run
  // (has_letters): then read instead of `unpacked`.
  std::span<const std::uint8_t> letters;
  bool has_letters = false;
  std::vector<InitHSP> found;  // the subject's initial HSPs while they are found

  explicit PrelimWork(const PrelimContext& ctx);
};

// The initial HSPs of one subject (bytes as stored). With `precomputed` word hits the
// subject is not scanned.
std::vector<InitHSP> search_one_subject(PrelimContext& ctx, std::uint32_t oid, std::span<const std::uint8_t> subject,
                                        PrelimWork& work, bool profiling,
                                        const std::vector<OffsetPair>* precomputed = nullptr);

// Residues of a stored subject as the scan sees them: 4 x bytes for the packed nucleotide
// kinds, bytes otherwise.
std::int32_t scanned_residues(LsearchProgram program, std::size_t bytes);

namespace prelim {

HspStream run(PrelimContext& ctx, const SubjectMap& subjects);
HspStream run(PrelimContext& ctx, const SubjectList& subjects);
HspStream run(PrelimContext& ctx, const SubjectTable& subjects);

// One stream per context, in context order; std::nullopt when some table is not a
// large-word table of width 10 or more (the batch path does not apply). With `words`, the
// index of `subjects` in list order, tables it serves take their hits from it instead of
// scanning every subject: the same streams.
std::optional<std::vector<HspStream>> run_batch(std::span<PrelimContext> contexts, const SubjectMap& subjects);
std::optional<std::vector<HspStream>> run_batch(std::span<PrelimContext> contexts, const SubjectList& subjects,
                                                const SubjectWords* words = nullptr);

}  // namespace prelim

// Near-identity pre-test of an HSP against the ungapped lambda.
bool preliminary_test_near_identical(std::int32_t score, std::int32_t q_start, std::int32_t q_end, std::int32_t s_start,
                                     std::int32_t s_end, std::int32_t min_length, double lambda);

}  // namespace orvan::search
