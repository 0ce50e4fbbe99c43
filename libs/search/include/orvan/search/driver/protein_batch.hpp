// Several protein queries searched together against a table indexed by ordinal id: each
// subject is scanned once for the whole batch (one joined word table), and each query's word
// hits then go through its own two-hit extension, gapped traceback and report as in
// run_full_search_indexed, whose results these are, query by query.
//
// Applies to the gapped protein search (lsearchp) under the two-hit rule, with a joined table
// the neighbourhoods serve; otherwise (another program or rule, tracing, a word the
// neighbourhoods lack, a query too long to tag) the queries are searched alone by
// run_full_search_indexed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/core/setup.hpp"
#include "orvan/search/driver/subjects.hpp"
#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

struct AaNeighbourhoods;
struct SubjectScoreBounds;

struct BatchQuery {
  std::span<const std::uint8_t> sequence;
  const LsearchQueryInfo* info = nullptr;
};

// One result per query, in batch order. `bounds` as for run_full_search_indexed; a null
// `neighbourhoods` (or one made for another matrix, word size or threshold) searches each
// query alone. A `karlin_cache` gives the joined queries' ungapped blocks.
std::vector<Expected<LsearchHSPResults, SetupError>> run_protein_batch_indexed(
    const LsearchOptions& options, std::span<const BatchQuery> queries, const SubjectTable& subject_table,
    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectScoreBounds* bounds,
    const AaNeighbourhoods* neighbourhoods, QueryKarlinCache* karlin_cache = nullptr);

}  // namespace orvan::search
