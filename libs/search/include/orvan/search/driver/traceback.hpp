// The traceback stage: reads the preliminary stage's per-subject messages, turns each into
// the subject's final HSP list (gapped passes, composition re-alignment, or the ungapped
// re-scoring when the search is ungapped), filters it and files it in the query's hit list.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/hsp_stream.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/core/params.hpp"
#include "orvan/search/core/setup.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {

// A subject as the alignment reads it: nucleotide subjects one base a byte, proteins as
// stored (shared, not copied).
std::pair<SharedSeq, std::int32_t> relire_sujet(LsearchProgram program, std::uint32_t oid, const SharedSeq& stored,
                                                const SubjectReader& reader);

// Shared and batch variants: subjects found in `subject_map` (missing ones are `empty`).
// `ident_query` counts identities (the query itself when no traceback form is given).
LsearchHSPResults compute_traceback(HspStream stream, const LsearchOptions& options, const LsearchParams& params,
                                    const ScoreBlk& sbp, std::span<const std::uint8_t> query,
                                    std::span<const std::uint8_t> ident_query, const LsearchQueryInfo& query_info,
                                    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectMap& subject_map,
                                    const SharedSeq& empty, const SubjectReader& reader);

// Indexed variant: subject i is subject_table[i]; ids beyond the table are `empty`.
LsearchHSPResults compute_traceback(HspStream stream, const LsearchOptions& options, const LsearchParams& params,
                                    const ScoreBlk& sbp, std::span<const std::uint8_t> query,
                                    const LsearchQueryInfo& query_info, std::int64_t db_length,
                                    std::int64_t db_num_seqs, const SubjectTable& subject_table,
                                    const SharedSeq& empty);

}  // namespace orvan::search
