// The translated database search front end: protein queries against a nucleotide database
// whose sequences the driver translates.
#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/core/worker_pool.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search::cli::tlsearchn {
namespace {

constexpr std::string_view kProgram = "tlsearchn";
constexpr std::string_view kTarget = "lsearch_cli::tlsearchn";

}  // namespace

void run(TlsearchnArgs args) {
  detail::check_common(args.common, kProgram);
  const std::string db_name = *args.common.db;
  const std::vector<input::Sequence> queries = detail::read_queries(args.common.query);
  if (queries.empty()) {
    detail::warn_no_query(kProgram, args.common.query);
    return;
  }
  log_info(kTarget, fmt::format("tlsearchn : {} séquences requête lues depuis {}", queries.size(), args.common.query));
  const db::MultiVolDb database = detail::open_database(db_name, false);
  log_info(kTarget, fmt::format("tlsearchn : DB {} — {} volumes, {} séquences, {} bases", db_name,
                                database.num_volumes(), database.total_seqs, database.total_length));
  SubjectMap map;
  map.reserve(database.total_seqs);
  for (std::size_t v = 0; v < database.volumes.size(); ++v) {
    const db::SeqDbVol& vol = database.volumes[v];
    for (std::uint32_t local = 0; local < vol.num_seqs; ++local) {
      auto seq = db::get_nucl_seq(vol, local);
      if (!seq) continue;
      map.emplace(database.oid_offsets[v] + local,
                  std::make_shared<const std::vector<std::uint8_t>>(seq->begin(), seq->end()));
    }
  }

  LsearchOptions options = default_tlsearchn();
  options.evalue = args.common.evalue;
  options.hitlist_size = args.common.max_target_seqs;
  options.qcov_hsp_perc = args.common.qcov_hsp_perc;
  options.matrix_name = args.matrix;
  options.db_genetic_code = static_cast<std::int32_t>(args.db_gencode);
  if (args.common.gap_open) options.gap_open = *args.common.gap_open;
  if (args.common.gap_extend) options.gap_extend = *args.common.gap_extend;
  if (args.common.word_size) options.word_size = *args.common.word_size;
  if (args.threshold) options.threshold = *args.threshold;

  reset_profile();
  const auto start = detail::Clock::now();
  std::unique_ptr<base::ThreadPool> pool = worker_pool(args.common.num_threads);
  const auto db_length = static_cast<std::int64_t>(database.total_length);
  const auto db_num_seqs = static_cast<std::int64_t>(database.total_seqs);
  auto results = run_per_query<std::string>(
      *pool, queries.size(), [&](std::size_t i) -> Expected<LsearchHSPResults, std::string> {
        name_worker_thread();
        const std::vector<std::uint8_t> query = encode_prot_query(queries[i].seq);
        auto info = LsearchQueryInfo::create(LsearchProgram::TlsearchN, 1);
        if (!info) return unexpected(std::string("LsearchQueryInfo::new(TlsearchN) a échoué"));
        const auto len = static_cast<std::int32_t>(query.size());
        for (auto& c : info->contexts) {
          c.query_offset = 0;
          c.query_length = len;
        }
        info->min_length = info->max_length = len;
        auto r = run_full_search_shared(options, query, std::nullopt, *info, map, nullptr, db_length, db_num_seqs);
        if (!r) return unexpected(fmt::format("run_full_search_shared tlsearchn : {}", r.error().message()));
        return std::move(r).value();
      });
  pool.reset();
  if (!results) throw base::Error(results.error());
  print_profile(detail::elapsed_ms(start));

  const LsearchResults report = build_lsearch_results(*results, queries, database, options, "2.17.0+", db_name);
  detail::write_report(report, args.common);
}

}  // namespace orvan::search::cli::tlsearchn
