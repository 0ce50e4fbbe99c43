// The protein search front end: every protein query against a protein database held in
// memory, one indexed driver call per query on the worker pool.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/core/lookup_aa_batch.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/protein_batch.hpp"
#include "orvan/search/driver/score_bound.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search::cli::lsearchp {
namespace {

constexpr std::string_view kProgram = "lsearchp";
constexpr std::string_view kTarget = "lsearch_cli::lsearchp";
// Letters of the queries joined in one batch: their joined word table (some 15 entries a
// letter, with its cell index 128 KiB) and their diagonal tables stay within a core's second
// level cache while each subject is scanned for all of them. Larger batches were slower.
constexpr std::size_t kBatchLetters = 3072;

// Every stored sequence in a table indexed by ordinal id; unreadable ones are empty.
SubjectTable load_subjects(const db::MultiVolDb& database) {
  SubjectList read = detail::load_subject_list(database, true);
  std::size_t size = 1;
  for (const auto& [oid, seq] : read) size = std::max<std::size_t>(size, std::size_t{oid} + 1);
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  SubjectTable table(size, empty);
  for (auto& [oid, seq] : read) table[oid] = std::move(seq);
  return table;
}

}  // namespace

namespace {

void run_search(LsearchpArgs args, bool batched, QueryKarlinCache* karlin_cache) {
  std::optional<detail::RunInputs> opened = detail::open_run(args.common, kProgram, kTarget, true);
  if (!opened) return;
  const std::string& db_name = opened->db_name;
  const std::vector<input::Sequence>& queries = opened->queries;
  detail::refuse_empty_queries(queries, args.common.query);
  const db::MultiVolDb& database = opened->database;
  const SubjectTable table = load_subjects(database);

  LsearchOptions options = default_lsearchp();
  detail::apply_common_options(options, args.common);
  options.matrix_name = args.matrix;
  apply_seg(options, args.seg);
  if (args.comp_based_stats > 3)
    throw base::Error(fmt::format("lsearchp: valeur illégale pour -comp_based_stats : {} (attendu 0, 1, 2 ou 3)",
                                  args.comp_based_stats));
  options.comp_based_stats = args.comp_based_stats;

  // The subjects' score bounds, made once for every query: a query's search passes over the
  // subjects that cannot reach its cut-off (strict E-values rule out most short ones).
  std::optional<SubjectScoreBounds> bounds;
  if (auto blk = ScoreBlk::new_lsearchp(options.matrix_name, options.gap_open, options.gap_extend); blk && blk->matrix)
    bounds = SubjectScoreBounds::build(*blk->matrix, table);

  reset_profile();
  const auto start = detail::Clock::now();
  // One pool for the call: the search, then the report's entries, assembled on its threads.
  const std::unique_ptr<base::ThreadPool> pool = worker_pool(args.common.num_threads);
  // Each query searched at once builds a word table of its own.
  detail::refuse_word_size_over_memory(
      kProgram, options, *pool,
      {queries.size(), [&](std::size_t i) { return encode_prot_query(queries[i].seq); }});
  const auto db_length = static_cast<std::int64_t>(database.total_length);
  const auto db_num_seqs = static_cast<std::int64_t>(database.total_seqs);
  std::vector<LsearchHSPResults> results;
  // A lone query gains nothing from a joined table, whose word neighbourhoods (made for every
  // word of the matrix) cost more than its own table.
  if (queries.size() < 2) batched = false;
  detail::search_within_memory(kProgram, options.word_size, [&] {
    if (!batched) {
      results = detail::search_each_protein_query(
          *pool, queries, LsearchProgram::Lsearchp, "LsearchQueryInfo::new a échoué",
          [&](const std::vector<std::uint8_t>& query,
              const LsearchQueryInfo& info) -> Expected<LsearchHSPResults, std::string> {
            auto r = run_full_search_indexed(options, query, info, table, db_length, db_num_seqs,
                                             bounds ? &*bounds : nullptr);
            if (!r) return unexpected(fmt::format("run_full_search_shared lsearchp : {}", r.error().message()));
            return std::move(r).value();
          });
    } else {
      // The word neighbourhoods of the matrix, made once for every batch's joined table.
      std::optional<AaNeighbourhoods> neighbourhoods;
      if (auto blk = ScoreBlk::new_lsearchp(options.matrix_name, options.gap_open, options.gap_extend);
          blk && blk->matrix)
        neighbourhoods = AaNeighbourhoods::build(
            *blk->matrix, static_cast<std::uint64_t>(std::max(options.word_size, 1)), trunc_i32(options.threshold));
      results = detail::search_protein_query_batches(
          *pool, queries, LsearchProgram::Lsearchp, "LsearchQueryInfo::new a échoué", kBatchLetters,
          [&](const std::vector<std::vector<std::uint8_t>>& batch, const std::vector<LsearchQueryInfo>& infos) {
            std::vector<BatchQuery> joined;
            joined.reserve(batch.size());
            for (std::size_t i = 0; i < batch.size(); ++i) joined.push_back({batch[i], &infos[i]});
            std::vector<Expected<LsearchHSPResults, std::string>> out;
            out.reserve(batch.size());
            for (auto& r :
                 run_protein_batch_indexed(options, joined, table, db_length, db_num_seqs, bounds ? &*bounds : nullptr,
                                           neighbourhoods ? &*neighbourhoods : nullptr, karlin_cache)) {
              if (r)
                out.emplace_back(std::move(r).value());
              else
                out.emplace_back(unexpected(fmt::format("run_full_search_shared lsearchp : {}", r.error().message())));
            }
            return out;
          });
    }
  });
  print_profile(detail::elapsed_ms(start));
  if (detail::prelim_profile_requested()) print_prelim_profile();
  detail::warn_not_scored(kProgram, results, queries);

  // Each query's report entry depends on its own results only: the entries are assembled on
  // the search's threads, which would otherwise wait here for one.
  const LsearchResults report =
      build_lsearch_results(results, queries, database, options, "2.17.0+", db_name, pool.get());
  detail::write_report(report, args.common, pool.get());
}

}  // namespace

void run(LsearchpArgs args) { run_search(std::move(args), false, nullptr); }

void run_batched(LsearchpArgs args) { run_search(std::move(args), true, nullptr); }

void run_batched(LsearchpArgs args, QueryKarlinCache& karlin_cache) {
  run_search(std::move(args), true, &karlin_cache);
}

void run_program_search(LsearchpArgs args) {
  run_search(std::move(args), !detail::prelim_profile_requested(), nullptr);
}

}  // namespace orvan::search::cli::lsearchp
