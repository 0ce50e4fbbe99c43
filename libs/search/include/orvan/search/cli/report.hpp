// The report model of one search: what every report writer (pairwise, tabular, XML) reads.
// It is built once from the engine's results (build_lsearch_results), lent read-only to one
// writer and dropped as a whole. Coordinates here are the user's: 1-based and inclusive, a
// minus-strand subject with hit_from > hit_to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::base {
class ThreadPool;
}

namespace orvan::search {
struct LsearchHSPResults;
struct LsearchOptions;
namespace db {
struct MultiVolDb;
}
namespace input {
struct Sequence;
}
}  // namespace orvan::search

namespace orvan::search::cli {

// Report program index: 0 LSEARCHN, 1 LSEARCHP, 2 LSEARCHX, 3 TLSEARCHN, 4 TLSEARCHX.
enum class ReportProgram : std::uint8_t { Lsearchn = 0, Lsearchp = 1, Lsearchx = 2, Tlsearchn = 3, Tlsearchx = 4 };

// "LSEARCHN", "LSEARCHP", ... for index 0 to 4 (indexes above 4 read as 4).
std::string_view program_label(std::uint8_t program);

struct HspEntry {
  std::string qseq;     // aligned query letters, "-" at gaps
  std::string hseq;     // aligned subject letters, "-" at gaps
  std::string midline;  // same length as the rows
  double bit_score = 0.0;
  double evalue = 0.0;  // below 1e-180 stored as 0.0
  std::int32_t score = 0;
  std::int32_t query_from = 0, query_to = 0;
  std::int32_t hit_from = 0, hit_to = 0;
  std::int32_t identity = 0;
  std::int32_t positive = 0;
  std::int32_t gaps = 0;       // total gap length
  std::int32_t gap_opens = 0;  // number of gap runs
  std::int32_t align_len = 0;
  std::int8_t query_frame = 0;
  std::int8_t hit_frame = 0;

  // align_len - identity - gaps, and 0 when that is below 1.
  std::int32_t mismatch() const;
};

struct HitEntry {
  std::string id;      // short subject identifier
  std::string xml_id;  // full identifier; the XML writer prefers it when not empty
  std::string title;
  std::int32_t len = 0;
  std::vector<HspEntry> hsps;

  // Smallest evalue, NaN ignored; the largest finite double when there is none.
  double best_evalue() const;
  // Largest bit score, NaN ignored; minus infinity when there is none.
  double best_bitscore() const;
};

struct QueryResults {
  std::string query_id;
  std::string query_def;
  std::int32_t query_len = 0;
  std::vector<HitEntry> hits;
  double lambda = 0.0, kappa = 0.0, entropy = 0.0;
  std::int64_t eff_space = 0;
  std::int32_t hsp_len = 0;
};

struct LsearchResults {
  std::string version;
  std::uint8_t program = 0;
  std::string db_name;
  std::string db_title;
  std::uint64_t db_num_seqs = 0;
  std::uint64_t db_len = 0;
  std::vector<QueryResults> queries;
  std::string filter;
  std::optional<std::string> matrix;
  double ungapped_lambda = 0.0, ungapped_k = 0.0, ungapped_h = 0.0;
  double expect = 0.0;
  std::int32_t gap_open = 0, gap_extend = 0;
  std::int32_t reward = 0, penalty = 0;

  // The program label, one space and the version ("LSEARCHN 2.17.0+").
  std::string version_string() const;
};

// The three rows as texts, invalid UTF-8 replaced by U+FFFD; nothing is shortened.
struct AlignedRows {
  std::string qseq, hseq, midline;
};
AlignedRows trunc(std::string qseq, std::string hseq, std::string midline);
// `bytes` as UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Turns the engine's results (element i for query i; only its first hit list is read) into
// the report: subject identities read from the database, rows in letters, report
// coordinates, the last filters (query coverage, percent identity, culling) and the subject
// order. Never fails: database read problems are absorbed per subject. With a pool, the
// queries are assembled on its workers; the report is the same.
LsearchResults build_lsearch_results(const std::vector<LsearchHSPResults>& results,
                                     const std::vector<input::Sequence>& queries, const db::MultiVolDb& database,
                                     const LsearchOptions& options, std::string_view version, std::string_view db_name,
                                     base::ThreadPool* pool = nullptr);

// The two halves of build_lsearch_results, for a caller that assembles each query as soon as
// its results are in: the report with its settings, database and statistics and
// `num_queries` empty query entries; and one query's entry from its results (nullptr: none).
// Entries of different queries may be assembled at the same time. Without `aligned_rows`,
// the entries' rows (qseq, hseq, midline) are left empty, for a report that does not show
// them; everything else is the same.
LsearchResults lsearch_results_frame(std::size_t num_queries, const db::MultiVolDb& database,
                                     const LsearchOptions& options, std::string_view version, std::string_view db_name);
void assemble_query_results(QueryResults& entry, const LsearchHSPResults* results, const input::Sequence& query,
                            const db::MultiVolDb& database, const LsearchOptions& options, bool aligned_rows = true);

// Culls the entries of one query across its subjects with limit `limit` (> 0): `oids[h]`
// is the ordinal id of hits[h]. Hits left without entries are removed (and their oids).
void cull_query_entries(std::vector<HitEntry>& hits, std::vector<std::uint32_t>& oids, std::uint64_t limit);

}  // namespace orvan::search::cli
