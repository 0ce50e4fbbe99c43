// The protein search front end: every protein query against a protein database held in
// memory, one indexed driver call per query on the worker pool.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/score_bound.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search::cli::lsearchp {
namespace {

constexpr std::string_view kProgram = "lsearchp";
constexpr std::string_view kTarget = "lsearch_cli::lsearchp";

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

void run(LsearchpArgs args) {
  std::optional<detail::RunInputs> opened = detail::open_run(args.common, kProgram, kTarget, true);
  if (!opened) return;
  const std::string& db_name = opened->db_name;
  const std::vector<input::Sequence>& queries = opened->queries;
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
  const auto db_length = static_cast<std::int64_t>(database.total_length);
  const auto db_num_seqs = static_cast<std::int64_t>(database.total_seqs);
  const std::vector<LsearchHSPResults> results = detail::search_each_protein_query(
      args.common.num_threads, queries, LsearchProgram::Lsearchp, "LsearchQueryInfo::new a échoué",
      [&](const std::vector<std::uint8_t>& query,
          const LsearchQueryInfo& info) -> Expected<LsearchHSPResults, std::string> {
        auto r =
            run_full_search_indexed(options, query, info, table, db_length, db_num_seqs, bounds ? &*bounds : nullptr);
        if (!r) return unexpected(fmt::format("run_full_search_shared lsearchp : {}", r.error().message()));
        return std::move(r).value();
      });
  print_profile(detail::elapsed_ms(start));
  if (detail::prelim_profile_requested()) print_prelim_profile();

  const LsearchResults report = build_lsearch_results(results, queries, database, options, "2.17.0+", db_name);
  detail::write_report(report, args.common);
}

}  // namespace orvan::search::cli::lsearchp
