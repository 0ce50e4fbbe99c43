// Upper bounds of the score any gapped alignment of a protein query can reach under a matrix:
// each aligned pair takes one query and one subject residue, so no alignment scores above the
// sum, over the query's residues, of the best (positive) score of their matrix rows, nor above
// the same sum over the subject's residues and its matrix columns. The gapped pass of the
// traceback keeps only alignments that reach the search's cut-off score, so a query or a subject
// whose bound stays below that cut-off can yield no hit: the search skips it and returns what it
// would have found, nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/driver/subjects.hpp"

namespace orvan::search {

struct ScoreMatrix;

// The best score of each matrix column (over every row), the weight of a subject residue.
std::vector<std::int32_t> column_maxima(const ScoreMatrix& matrix);

// The query's bound: the sum of the positive row maxima of its residues; a residue outside the
// matrix makes it unbounded (INT64_MAX).
std::int64_t query_score_bound(const ScoreMatrix& matrix, std::span<const std::uint8_t> query);

// The bounds of every subject of a table, made once for a database and read by every query's
// search. `columns` are the column maxima they were made with: a search whose matrix differs
// does not use them.
struct SubjectScoreBounds {
  std::vector<std::int32_t> columns;
  std::vector<std::int64_t> bounds;  // by ordinal id

  static SubjectScoreBounds build(const ScoreMatrix& matrix, const SubjectTable& subjects);
};

}  // namespace orvan::search
