// The full-search drivers: one complete search of one query (or of a batch of nucleotide
// strands) against subjects already held in memory. Each call runs set-up (scoring block,
// lookup table, cut-offs), the preliminary stage over every subject and the gapped (or
// ungapped) traceback, one after the other on the calling thread; it starts no thread and
// takes no lock, so front ends run many calls at once on their worker pool.
//
// Entry points (stable):
//   run_full_search_shared  - one query; subjects walked from `subject_list` when given,
//                             else from `subject_map`; the traceback fetches subjects from
//                             `subject_map` and may re-read nucleotide ones with `reader`.
//                             `traceback_query` (optional) replaces the query for counting
//                             identities only. `lookup_segments` is handed unchanged to
//                             setup_search (protein lookup table from those ranges only).
//   run_full_search_batch   - several nucleotide strands sharing one scan of each subject;
//                             answers std::nullopt when the batch path does not apply
//                             (standard nucleotide lookup, or a table narrower than 10):
//                             the caller then runs run_full_search_shared per strand.
//   run_full_search_indexed - one protein query against a table indexed by ordinal id.
//                             With `bounds` (made from the same table), a gapped protein
//                             search does not scan a query or the subjects whose score
//                             bound stays below its cut-off score (score_bound.hpp): the
//                             results are those of the full scan.
// Errors: the SetupError of the set-up ("Karlin error: ..." / "Invalid program: ..."), but a
// query that cannot be scored (SetupError::Kind::QueryNotScored) is no error: its results
// hold no hit, with the reason in `not_scored`, and the search of the other queries goes on.
// The query length used everywhere is the length of the first context of `query_info`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/core/params.hpp"
#include "orvan/search/core/setup.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

using ByteSpan = std::span<const std::uint8_t>;

Expected<LsearchHSPResults, SetupError> run_full_search_shared(
    const LsearchOptions& options, ByteSpan query, std::optional<ByteSpan> traceback_query,
    const LsearchQueryInfo& query_info, const SubjectMap& subject_map, const SubjectList* subject_list,
    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectReader& subject_reader = {},
    const std::optional<QueryRanges>& lookup_segments = std::nullopt);

class SubjectWords;

// One (strand, query info) pair per query; results in query order. `subject_words`, when
// given, is the word index of `subject_list` (subject_words.hpp): the same results.
Expected<std::optional<std::vector<LsearchHSPResults>>, SetupError> run_full_search_batch(
    const LsearchOptions& options, const std::vector<std::pair<ByteSpan, LsearchQueryInfo>>& queries,
    const SubjectMap& subject_map, const SubjectList* subject_list, std::int64_t db_length, std::int64_t db_num_seqs,
    const SubjectReader& subject_reader = {}, const SubjectWords* subject_words = nullptr);

struct SubjectScoreBounds;

Expected<LsearchHSPResults, SetupError> run_full_search_indexed(const LsearchOptions& options, ByteSpan query,
                                                                const LsearchQueryInfo& query_info,
                                                                const SubjectTable& subject_table,
                                                                std::int64_t db_length, std::int64_t db_num_seqs,
                                                                const SubjectScoreBounds* bounds = nullptr);

// The results of a query whose set-up failed with `error`: no hit list, `not_scored` set, when
// the error is QueryNotScored; none for any other error, which fails the search.
std::optional<LsearchHSPResults> query_not_scored_results(const SetupError& error, const LsearchQueryInfo& query_info);

// Pieces of the set-up, exposed for tests and the batch driver.
struct SearchParameters {
  LsearchParams params;
  std::int32_t min_slen = 0;
  std::int32_t length_adjustment = 0;
  std::int64_t search_space = 1;
};
// Query length of a query info: its first context's length, 0 without context.
std::int32_t query_length_of(const LsearchQueryInfo& query_info);
// The cut-off derivation of one query after setup_search.
SearchParameters derive_search_parameters(const LsearchOptions& options, const ScoreBlk& sbp, std::int32_t query_length,
                                          std::int64_t db_length, std::int64_t db_num_seqs);

}  // namespace orvan::search
