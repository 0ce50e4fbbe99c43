#include "orvan/search/driver/engine.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/driver/prelim.hpp"
#include "orvan/search/driver/score_bound.hpp"
#include "orvan/search/driver/spread.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/traceback.hpp"
#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/length_adj.hpp"

namespace orvan::search {
namespace {

using Clock = std::chrono::steady_clock;

bool protein_gap_costs(LsearchProgram p, bool indexed) {
  if (indexed)
    return p == LsearchProgram::Lsearchp || p == LsearchProgram::PsiLsearch || p == LsearchProgram::DeltaLsearch;
  return p == LsearchProgram::Lsearchp || p == LsearchProgram::Lsearchx || p == LsearchProgram::TlsearchN ||
         p == LsearchProgram::PsiLsearch || p == LsearchProgram::DeltaLsearch;
}

LsearchParams initial_params(LsearchProgram p, bool indexed) {
  LsearchParams params;
  if (protein_gap_costs(p, indexed)) {
    params.gap_open = 11, params.gap_extend = 1, params.reward = 0, params.penalty = 0;
  } else {
    params.gap_open = 5, params.gap_extend = 2, params.reward = 1, params.penalty = -3;
  }
  return params;
}

SearchParameters derive(const LsearchOptions& options, const ScoreBlk& sbp, std::int32_t qlen, std::int64_t db_length,
                        std::int64_t db_num_seqs, bool indexed) {
  SearchParameters sp;
  sp.params = initial_params(options.program, indexed);
  const bool gumbel = sbp.gumbel && sbp.gumbel->loaded;
  if (!gumbel) {
    sp.min_slen = static_cast<std::int32_t>(db_length / std::max<std::int64_t>(db_num_seqs, 1));
  } else {
    sp.min_slen =
        (options.program == LsearchProgram::TlsearchN || options.program == LsearchProgram::TlsearchX) ? 3 : 10;
  }
  const Karlin& kbp = sbp.kbp_gap ? *sbp.kbp_gap : *sbp.kbp_std[0];
  const auto nseq = static_cast<std::int32_t>(std::clamp<std::int64_t>(db_num_seqs, 1, 2147483647));
  sp.length_adjustment = compute_length_adjustment(kbp.k, kbp.log_k, kbp.alpha_over_lambda, kbp.beta, qlen,
                                                   std::max<std::int64_t>(db_length, 1), nseq)
                             .adjustment;
  const std::int64_t adj = sp.length_adjustment;
  const std::int64_t eff_q = std::max<std::int64_t>(qlen - adj, 1);
  const std::int64_t eff_db = std::max<std::int64_t>(db_length - db_num_seqs * adj, 1);
  sp.search_space = std::max<std::int64_t>(eff_q * eff_db, 1);
  update_hit_saving(sp.params, options, sbp, qlen, sp.min_slen, db_length, sp.search_space);
  update_initial_word(sp.params, options, sbp);
  if (!options.gapped)
    sp.params.word.ungapped_cutoff = update_initial_word_ungapped(sp.params, options, sbp, qlen,
                                                                  static_cast<std::uint32_t>(std::max(sp.min_slen, 0)));
  return sp;
}

// A cheap first look before the set-up's full check: same length, and the reverse
// complement at some hundred places spread over the sequence.
bool looks_reverse_complement(ByteSpan plus, ByteSpan minus) {
  if (plus.size() != minus.size() || plus.empty()) return false;
  const std::size_t n = plus.size();
  for (std::size_t k = 0; k < 128; ++k) {
    const std::size_t at = k * (n - 1) / 127;
    const std::uint8_t a = plus[at], b = minus[n - 1 - at];
    if (a < 4 ? b != (3 ^ a) : b < 4) return false;
  }
  return true;
}

}  // namespace

std::int32_t query_length_of(const LsearchQueryInfo& query_info) {
  return query_info.contexts.empty() ? 0 : query_info.contexts[0].query_length;
}

std::optional<LsearchHSPResults> query_not_scored_results(const SetupError& error, const LsearchQueryInfo& query_info) {
  if (error.kind != SetupError::Kind::QueryNotScored) return std::nullopt;
  LsearchHSPResults results = LsearchHSPResults::create(static_cast<std::size_t>(std::max(query_info.num_queries, 1)));
  results.not_scored = error.karlin.message();
  return results;
}

SearchParameters derive_search_parameters(const LsearchOptions& options, const ScoreBlk& sbp, std::int32_t query_length,
                                          std::int64_t db_length, std::int64_t db_num_seqs) {
  return derive(options, sbp, query_length, db_length, db_num_seqs, false);
}

Expected<LsearchHSPResults, SetupError> run_full_search_shared(
    const LsearchOptions& options, ByteSpan query, std::optional<ByteSpan> traceback_query,
    const LsearchQueryInfo& query_info, const SubjectMap& subject_map, const SubjectList* subject_list,
    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectReader& subject_reader,
    const std::optional<QueryRanges>& lookup_segments) {
  auto t0 = Clock::now();
  const std::int32_t qlen = query_length_of(query_info);
  auto setup = setup_search(options, query, lookup_segments);
  if (!setup) {
    if (auto none = query_not_scored_results(setup.error(), query_info)) return std::move(*none);
    return unexpected(setup.error());
  }
  const SearchParameters sp = derive(options, setup->sbp, qlen, db_length, db_num_seqs, false);
  PrelimContext ctx =
      PrelimContext::create(options, sp.params, setup->sbp, query, setup->lookup, sp.min_slen, db_length);
  profile::setup_ns.fetch_add(profile::ns_since(t0));

  t0 = Clock::now();
  HspStream stream = subject_list != nullptr ? prelim::run(ctx, *subject_list) : prelim::run(ctx, subject_map);
  profile::prelim_ns.fetch_add(profile::ns_since(t0));

  t0 = Clock::now();
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  LsearchHSPResults results =
      compute_traceback(std::move(stream), options, sp.params, setup->sbp, query, traceback_query.value_or(query),
                        query_info, db_length, db_num_seqs, subject_map, empty, subject_reader);
  profile::traceback_ns.fetch_add(profile::ns_since(t0));
  profile::n_queries.fetch_add(1);
  return results;
}

Expected<std::optional<std::vector<LsearchHSPResults>>, SetupError> run_full_search_batch(
    const LsearchOptions& options, const std::vector<std::pair<ByteSpan, LsearchQueryInfo>>& queries,
    const SubjectMap& subject_map, const SubjectList* subject_list, std::int64_t db_length, std::int64_t db_num_seqs,
    const SubjectReader& subject_reader, const SubjectWords* subject_words) {
  using Out = std::optional<std::vector<LsearchHSPResults>>;
  if (queries.empty()) return Out(std::vector<LsearchHSPResults>{});
  if (options.use_na_lookup != 0) return Out(std::nullopt);

  struct SetupRequete {
    SearchParameters params;
    SearchSetup setup;
  };
  auto t0 = Clock::now();
  // The set-ups are built side by side only for long queries: a large-word table is then
  // cleared in full on every build, while the tables of shorter queries come cheaper from
  // the building thread's buffer pool, which takes them back only from that thread. The
  // first error in query order is the one returned.
  const bool spread = spread_over_workers();
  const bool long_queries =
      std::any_of(queries.begin(), queries.end(), [](const auto& q) { return q.first.size() > kMbLargeQuery; });
  std::vector<std::optional<SetupRequete>> built(queries.size());
  std::vector<std::optional<SetupError>> failed(queries.size());
  // A query that looks like the reverse complement of an earlier one (the two strands of one
  // sequence) has its word table made as a mirror of the other's once that one is built: one
  // table in memory, built once and read for both (the set-up makes sure). A mirror's own part
  // (presence bits of every word value) outweighs the build of a short query's table: only
  // queries of kMirrorMin letters or more are mirrored.
  constexpr std::size_t kMirrorMin = 4096;
  std::vector<std::optional<std::size_t>> mirror_source(queries.size());
  for (std::size_t j = 0; j < queries.size(); ++j) {
    if (queries[j].first.size() < kMirrorMin) continue;
    for (std::size_t i = 0; i < j; ++i) {
      if (!mirror_source[i] && looks_reverse_complement(queries[i].first, queries[j].first)) {
        mirror_source[j] = i;
        break;
      }
    }
  }
  auto build_one = [&](std::size_t i, const MbLookup* mirror_of, ByteSpan mirror_query) {
    auto setup = setup_search(options, queries[i].first, std::nullopt, mirror_of, mirror_query);
    if (!setup) {
      failed[i] = setup.error();
      return;
    }
    SearchParameters sp =
        derive(options, setup->sbp, query_length_of(queries[i].second), db_length, db_num_seqs, false);
    built[i] = SetupRequete{std::move(sp), std::move(*setup)};
  };
  // The queries' DUST masks need nothing of the set-ups: they are made beside them, while the
  // calling thread builds the tables from its own buffer pool.
  std::vector<std::optional<std::vector<std::uint8_t>>> masks(queries.size());
  run_beside(
      spread,
      [&] {
        for_each_block(queries.size(), spread && long_queries, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i)
            if (!mirror_source[i]) build_one(i, nullptr, {});
        });
        for (std::size_t j = 0; j < queries.size(); ++j) {
          if (!mirror_source[j]) continue;
          const std::size_t i = *mirror_source[j];
          const MbLookup* forward = built[i] ? std::get_if<MbLookup>(&built[i]->setup.lookup) : nullptr;
          build_one(j, forward, queries[i].first);
        }
      },
      [&] {
        // Each query's mask on a worker of its own: the two strands of a contig are masked
        // side by side, which takes longer than the build of their one (mirrored) table.
        for_each_block(queries.size(), spread, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) masks[i] = prelim_query_mask(options, queries[i].first);
        });
      });
  std::vector<SetupRequete> setups;
  setups.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (failed[i]) return unexpected(std::move(*failed[i]));
    setups.push_back(std::move(*built[i]));
  }
  built.clear();
  // The mirrors follow their tables to where the set-ups now are (no reallocation after).
  for (std::size_t j = 0; j < queries.size(); ++j) {
    MbLookup* m = std::get_if<MbLookup>(&setups[j].setup.lookup);
    if (m != nullptr && m->mirror_of != nullptr && mirror_source[j])
      m->mirror_of = std::get_if<MbLookup>(&setups[*mirror_source[j]].setup.lookup);
  }
  profile::setup_ns.fetch_add(profile::ns_since(t0));

  std::vector<PrelimContext> contexts;
  contexts.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i)
    contexts.push_back(PrelimContext::create(options, setups[i].params.params, setups[i].setup.sbp, queries[i].first,
                                             setups[i].setup.lookup, setups[i].params.min_slen, db_length,
                                             std::move(masks[i])));

  t0 = Clock::now();
  std::optional<std::vector<HspStream>> streams = subject_list != nullptr
                                                      ? prelim::run_batch(contexts, *subject_list, subject_words)
                                                      : prelim::run_batch(contexts, subject_map);
  profile::prelim_ns.fetch_add(profile::ns_since(t0));
  if (!streams) return Out(std::nullopt);
  contexts.clear();

  t0 = Clock::now();
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  std::vector<std::optional<LsearchHSPResults>> slots(queries.size());
  // The queries' tracebacks spread their subjects in loops of their own, joined here: a thread
  // done with one query's subjects takes another's (the two strands of a genome end together).
  for_each_block_joined(queries.size(), spread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      slots[i] = compute_traceback(std::move((*streams)[i]), options, setups[i].params.params, setups[i].setup.sbp,
                                   queries[i].first, queries[i].first, queries[i].second, db_length, db_num_seqs,
                                   subject_map, empty, subject_reader);
  });
  std::vector<LsearchHSPResults> results;
  results.reserve(queries.size());
  for (auto& r : slots) results.push_back(std::move(*r));
  profile::traceback_ns.fetch_add(profile::ns_since(t0));
  profile::n_queries.fetch_add(queries.size());
  return Out(std::move(results));
}

Expected<LsearchHSPResults, SetupError> run_full_search_indexed(const LsearchOptions& options, ByteSpan query,
                                                                const LsearchQueryInfo& query_info,
                                                                const SubjectTable& subject_table,
                                                                std::int64_t db_length, std::int64_t db_num_seqs,
                                                                const SubjectScoreBounds* bounds) {
  auto t0 = Clock::now();
  const std::int32_t qlen = query_length_of(query_info);
  // With score bounds, the query's lookup table is built only once the query is known to be in
  // reach: at the strict E-values of an annotation most are not, and the table was most of their cost.
  const bool bounded = bounds != nullptr && options.program == LsearchProgram::Lsearchp && options.gapped;
  auto setup = setup_search(options, query, std::nullopt, nullptr, {}, !bounded);
  if (!setup) {
    if (auto none = query_not_scored_results(setup.error(), query_info)) return std::move(*none);
    return unexpected(setup.error());
  }
  const SearchParameters sp = derive(options, setup->sbp, qlen, db_length, db_num_seqs, true);
  // The gapped protein traceback keeps no alignment below this score (a cut-off below 1 keeps
  // every one): a query or a subject that cannot reach it has nothing to find.
  const std::int32_t cutoff = sp.params.cutoffs.empty() ? 0 : sp.params.cutoffs[0].cutoff_score;
  bool out_of_reach = false;
  if (bounded && cutoff >= 1 && setup->sbp.matrix) out_of_reach = query_score_bound(*setup->sbp.matrix, query) < cutoff;
  if (bounded && !out_of_reach)
    setup->lookup.emplace<AaLookup>(protein_lookup(options, query, *setup->sbp.matrix, std::nullopt));
  std::optional<PrelimContext> ctx;
  if (!out_of_reach) {
    ctx.emplace(PrelimContext::create(options, sp.params, setup->sbp, query, setup->lookup, sp.min_slen, db_length));
    if (bounded && cutoff >= 1 && setup->sbp.matrix && bounds->columns == column_maxima(*setup->sbp.matrix) &&
        bounds->bounds.size() == subject_table.size()) {
      ctx->subject_bounds = &bounds->bounds;
      ctx->subject_floor = cutoff;
    }
  }
  profile::setup_ns.fetch_add(profile::ns_since(t0));

  t0 = Clock::now();
  HspStream stream = out_of_reach ? HspStream::create() : prelim::run(*ctx, subject_table);
  if (out_of_reach) stream.seal();
  profile::prelim_ns.fetch_add(profile::ns_since(t0));

  t0 = Clock::now();
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  LsearchHSPResults results = compute_traceback(std::move(stream), options, sp.params, setup->sbp, query, query_info,
                                                db_length, db_num_seqs, subject_table, empty);
  profile::traceback_ns.fetch_add(profile::ns_since(t0));
  profile::n_queries.fetch_add(1);
  return results;
}

}  // namespace orvan::search
