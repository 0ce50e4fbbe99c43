// The translated database search front end: protein queries against a nucleotide database
// whose sequences the driver translates.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search::cli::tlsearchn {
namespace {

constexpr std::string_view kProgram = "tlsearchn";
constexpr std::string_view kTarget = "lsearch_cli::tlsearchn";

}  // namespace

void run(TlsearchnArgs args) {
  std::optional<detail::RunInputs> opened = detail::open_run(args.common, kProgram, kTarget, false);
  // No inputs means there is nothing to search, and the run ends without a report.
  if (!opened) return;
  // This and the next references point into `opened`, which must stay alive until the report is
  // written.
  const std::string& db_name = opened->db_name;
  const std::vector<input::Sequence>& queries = opened->queries;
  detail::refuse_empty_queries(queries, args.common.query);
  const db::MultiVolDb& database = opened->database;
  SubjectMap map;
  {
    // The list lives only in this block: its sequences are moved into the map rather than copied,
    // and what remains of it is freed before the search starts.
    SubjectList subjects = detail::load_subject_list(database, false);
    map.reserve(subjects.size());
    for (auto& [oid, seq] : subjects) map.emplace(oid, std::move(seq));
  }

  LsearchOptions options = default_tlsearchn();
  // The order matters: the program's defaults come first, then the shared options, then this
  // program's own. The threshold replaces the default only when the user gave one.
  detail::apply_common_options(options, args.common);
  options.matrix_name = args.matrix;
  options.db_genetic_code = static_cast<std::int32_t>(args.db_gencode);
  if (args.threshold) options.threshold = *args.threshold;

  reset_profile();
  // Timing starts after the database and queries are loaded, so the printed duration leaves
  // loading out.
  const auto start = detail::Clock::now();
  // Lengths and counts come from the database totals, and each query's search receives the same
  // two values.
  const auto db_length = static_cast<std::int64_t>(database.total_length);
  const auto db_num_seqs = static_cast<std::int64_t>(database.total_seqs);
  std::unique_ptr<base::ThreadPool> pool = worker_pool(args.common.num_threads);
  // Each query searched at once builds a word table of its own.
  detail::refuse_word_size_over_memory(
      kProgram, options, *pool,
      {queries.size(), [&](std::size_t i) { return encode_prot_query(queries[i].seq); }});
  std::vector<LsearchHSPResults> results;
  detail::search_within_memory(kProgram, options.word_size, [&] {
    results = detail::search_each_protein_query(
        *pool, queries, LsearchProgram::TlsearchN, "LsearchQueryInfo::new(TlsearchN) a échoué",
        [&](const std::vector<std::uint8_t>& query,
            const LsearchQueryInfo& info) -> Expected<LsearchHSPResults, std::string> {
          // The subject map and options are shared by reference between the queries searched on
          // the pool, so they must not change while the search runs.
          auto r = run_full_search_shared(options, query, std::nullopt, info, map, nullptr, db_length, db_num_seqs);
          if (!r) return unexpected(fmt::format("run_full_search_shared tlsearchn : {}", r.error().message()));
          return std::move(r).value();
        });
  });
  // The pool is no longer needed once the results are in, and it is released before the profile
  // and report are produced.
  pool.reset();
  print_profile(detail::elapsed_ms(start));
  detail::warn_not_scored(kProgram, results, queries);

  const LsearchResults report = build_lsearch_results(results, queries, database, options, "2.17.0+", db_name);
  detail::write_report(report, args.common);
}

}  // namespace orvan::search::cli::tlsearchn
