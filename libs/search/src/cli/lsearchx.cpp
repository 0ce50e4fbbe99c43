// The translated query search front end: every (query, frame) pair searched on its own
// against a protein database, the frames of a query merged into one hit list.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "cli/run_common.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/core/seg.hpp"
#include "orvan/search/core/translate.hpp"
#include "orvan/search/core/worker_pool.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search::cli::lsearchx {
namespace {

// A protein given as the query would be translated as if it were bases and fail deep in the statistics
// ("Karlin error"): it is refused here, saying what it is and which program searches it.
void refuse_protein_queries(const std::vector<input::Sequence>& queries, const std::string& path) {
  for (const input::Sequence& q : queries) {
    std::size_t letters = 0, other = 0;
    for (const std::uint8_t c : q.seq) {
      // Gaps, stops and blanks count neither as letters nor as foreign letters, so padding cannot
      // shift the proportion tested below.
      if (c == '-' || c == '*' || c == ' ' || c == '\t' || c == '\r') continue;
      ++letters;
      // Setting bit 0x20 folds ASCII capitals onto lower case ('A' 0x41 becomes 'a' 0x61), so one
      // set of cases serves both.
      switch (c | 0x20) {
        case 'a':
        case 'c':
        case 'g':
        case 't':
        case 'u':
        case 'n':
          break;
        default:
          ++other;
      }
    }
    // Refused only when strictly more than half of the letters are foreign: with 10 letters, 5
    // others pass and 6 are refused. Ambiguity codes such as R or Y count as foreign, so a
    // nucleotide query may hold some of them.
    if (letters != 0 && 2 * other > letters)
      throw base::Error(fmt::format(
          "lsearchx : la requête {} de {} est une séquence protéique ({} lettres sur {} ne sont pas des bases) : "
          "lsearchx traduit des requêtes nucléotidiques ; une requête protéique se cherche avec lsearchp",
          q.id, path, other, letters));
  }
}

constexpr std::string_view kProgram = "lsearchx";
constexpr std::string_view kTarget = "lsearch_cli::lsearchx";

// Layers are applied in order: the program's defaults, then the common options, then the settings
// particular to this search, so a later layer wins where two touch the same field.
LsearchOptions build_options(const LsearchxArgs& a) {
  LsearchOptions o = default_lsearchx();
  detail::apply_common_options(o, a.common);
  o.matrix_name = a.matrix;
  o.query_setup.query_genetic_code = static_cast<std::int32_t>(a.query_gencode);
  // Encoded as 1 for plus, 2 for minus and 3 for everything else, which is how the default "both"
  // is mapped.
  o.query_setup.strand = a.strand == "plus" ? 1 : a.strand == "minus" ? 2 : 3;
  // An unset threshold leaves the value already in the options untouched.
  if (a.threshold) o.threshold = *a.threshold;
  apply_seg(o, a.seg);
  return o;
}

// The hits of one frame, with the frame stamped on them and the HSPs that start on the
// translation's leading sentinel dropped.
void stamp_frame(LsearchHSPResults& results, std::int8_t frame) {
  // Only the first hit list is treated, since each frame is searched as a single query. Results
  // with no list, or an empty first slot, are left as they are.
  if (results.hitlists.empty() || !results.hitlists.front()) return;
  LsearchHitList& old = *results.hitlists.front();
  // The list is rebuilt rather than edited in place: dropping HSPs can change what a subject's
  // best hit is, and update receives each subject with only its remaining HSPs. The capacity is
  // kept, with a floor of 1.
  LsearchHitList stamped = LsearchHitList::create(std::max<std::size_t>(old.hitlist_size, 1));
  for (LsearchHSPList& src : std::move(old).into_sorted_hsplists()) {
    LsearchHSPList list = LsearchHSPList::create(0);
    list.oid = src.oid;
    for (LsearchHSP& hsp : src.hsps) {
      // Position 0 of the translation is the sentinel, so the first real residue has offset 1. An
      // HSP with an empty or reversed query range is dropped as well.
      if (hsp.query.offset <= 0 || hsp.query.end <= hsp.query.offset) continue;
      LsearchHSP h = std::move(hsp);
      h.query.frame = frame;
      h.subject.frame = 0;
      list.save_hsp(std::move(h));
    }
    // A subject that lost all its HSPs is not carried over, so it takes no place in the hit list.
    if (!list.hsps.empty()) stamped.update(std::move(list));
  }
  results.hitlists.front() = std::move(stamped);
}

}  // namespace

// Folds source into target slot by slot, growing target as needed. The lists are moved out, so
// source is spent afterwards. The size argument applies only to hit lists created here; one
// already in target keeps its own limit.
void merge_into(LsearchHSPResults& target, LsearchHSPResults source, std::size_t size) {
  for (std::size_t i = 0; i < source.hitlists.size(); ++i) {
    if (!source.hitlists[i]) continue;
    if (target.hitlists.size() <= i) target.hitlists.resize(i + 1);
    if (!target.hitlists[i]) target.hitlists[i] = LsearchHitList::create(size);
    for (LsearchHSPList& list : std::move(*source.hitlists[i]).into_sorted_hsplists())
      if (!list.hsps.empty()) target.hitlists[i]->update(std::move(list));
  }
}

void run(LsearchxArgs args) { run_restricted(std::move(args), std::nullopt); }

// Work is split by (query, frame) pair: each worker task returns its own results, and merging
// happens afterwards on the calling thread, so tasks write no shared result. Without a restriction
// all pairs read the same subject cache; with one, each pair gets a narrowed cache of its own.
void run_restricted(LsearchxArgs args, const std::optional<Restriction>& restriction) {
  std::optional<detail::RunInputs> opened =
      detail::open_run(args.common, kProgram, kTarget, true, "séquences requête nucl");
  if (!opened) return;
  const std::string& db_name = opened->db_name;
  const std::vector<input::Sequence>& queries = opened->queries;
  refuse_protein_queries(queries, args.common.query);
  const db::MultiVolDb& database = opened->database;
  const SubjectCache subjects = build_subject_cache(database, restriction ? &*restriction : nullptr);
  const LsearchOptions options = build_options(args);
  const GeneticCode& code = genetic_code_for(static_cast<std::int32_t>(args.query_gencode));
  // The limit is raised to at least 1 before the cast, because a negative value would turn into a
  // huge unsigned size.
  const std::size_t merged_size = static_cast<std::size_t>(std::max(options.hitlist_size, 1));

  reset_profile();
  const auto start = detail::Clock::now();
  std::unique_ptr<base::ThreadPool> pool = worker_pool(args.common.num_threads);
  // The merge loop below relies on the pairs being grouped by query in ascending query order.
  const auto pairs = build_lsearchx_pairs(queries.size(), args.strand);
  // Each (query, frame) pair searched at once builds a word table of its own from the frame's
  // translation.
  detail::refuse_word_size_over_memory(kProgram, options, *pool,
                                       {pairs.size(), [&](std::size_t i) {
                                          return translate_frame(iupacna_to_ncbi4na_vec(queries[pairs[i].first].seq),
                                                                 pairs[i].second, code);
                                        }});
  // These totals describe the whole database even when a restriction narrows the subjects, so both
  // kinds of run hand the same sizes to the search.
  const auto db_length = static_cast<std::int64_t>(database.total_length);
  const auto db_num_seqs = static_cast<std::int64_t>(database.total_seqs);
  using PairResult = Expected<std::optional<LsearchHSPResults>, std::string>;
  // Declared outside the callback and filled by emplace, so the outcome outlives the call to
  // search_within_memory.
  std::optional<Expected<std::vector<std::optional<LsearchHSPResults>>, std::string>> searched;
  detail::search_within_memory(kProgram, options.word_size, [&] {
    searched.emplace(
        run_query_frames<std::string>(*pool, pairs, [&](std::pair<std::size_t, std::int8_t> pair) -> PairResult {
          name_worker_thread();
          const auto [qi, frame] = pair;
          const input::Sequence& q = queries[qi];
          std::optional<SubjectCache> own;
          if (restriction) {
            own = restrict_subjects(subjects, *restriction, q.id, frame);
            // An empty optional means that this frame was not searched. It is not an error, and
            // the merge leaves it out of its counts.
            if (!own || own->empty()) return std::optional<LsearchHSPResults>{};
          }
          const SubjectMap& map = own ? *own : subjects;
          const std::vector<std::uint8_t> na = iupacna_to_ncbi4na_vec(q.seq);
          const std::vector<std::uint8_t> translation = translate_frame(na, frame, code);
          const auto len = static_cast<std::int32_t>(translation.size());
          // The length includes sentinel positions, hence the margin of 2: with a word size of 3,
          // a translation of 4 bytes or fewer is skipped as not searched.
          if (len < options.word_size + 2) return std::optional<LsearchHSPResults>{};
          std::vector<std::uint8_t> masked;
          std::optional<QueryRanges> segments;
          if (options.query_setup.seg) {
            const SegOptions& s = *options.query_setup.seg;
            MaskedFrame m = mask_frame_seg(translation, s.window, s.low, s.high);
            masked = std::move(m.frame);
            QueryRanges ranges;
            ranges.reserve(m.unmasked.size());
            for (const auto& [b, e] : m.unmasked) ranges.emplace_back(b, e);
            segments = std::move(ranges);
          }
          // The search receives both this sequence and the plain translation. With SEG off they
          // are the same bytes and segments stays empty; with SEG on, the unmasked ranges go along
          // with the masked copy.
          const std::vector<std::uint8_t>& search_query = segments ? masked : translation;
          auto info = LsearchQueryInfo::create(LsearchProgram::Lsearchx, 1);
          if (!info) return unexpected(std::string("LsearchQueryInfo::new(Lsearchx) a échoué"));
          for (std::size_t k = 0; k < info->contexts.size(); ++k) {
            // Contexts are laid end to end with one separating position: for len 100 the offsets
            // are 0, 101, 202 and so on.
            info->contexts[k].query_offset = static_cast<std::int32_t>(k) * (len + 1);
            info->contexts[k].query_length = len;
          }
          info->min_length = info->max_length = len;
          auto r = run_full_search_shared(options, search_query, ByteSpan(translation), *info, map, nullptr, db_length,
                                          db_num_seqs, {}, segments);
          if (!r) {
            return unexpected(fmt::format("run_full_search_shared lsearchx frame {} : {}", static_cast<int>(frame),
                                          r.error().message()));
          }
          LsearchHSPResults out = std::move(r).value();
          // Stamped before leaving the task, while the frame is at hand; the merge puts hits of
          // several frames in one list, where the pair no longer tells them apart.
          stamp_frame(out, frame);
          return std::optional<LsearchHSPResults>(std::move(out));
        }));
  });
  auto& results = *searched;
  // The pool is released before the merge, which does not use it.
  pool.reset();
  if (!results) throw base::Error(results.error());

  std::vector<LsearchHSPResults> merged;
  merged.reserve(queries.size());
  std::size_t p = 0;
  for (std::size_t qi = 0; qi < queries.size(); ++qi) {
    LsearchHSPResults m = LsearchHSPResults::create(1);
    // A query is not scored when no frame it was searched in could be (a contig of N).
    std::size_t searched = 0, not_scored = 0;
    // The index p is not reset between queries, so the pairs are walked once. With pairs (0,1),
    // (0,2), (1,1), query 0 takes p = 0 and 1, and query 1 takes p = 2. A query without pairs
    // still gets an entry.
    for (; p < pairs.size() && pairs[p].first == qi; ++p) {
      auto& r = (*results)[p];
      if (!r) continue;
      ++searched;
      if (r->not_scored) {
        ++not_scored;
        // The first reason met is kept, and it is read before merge_into takes the contents of the
        // frame's results.
        if (!m.not_scored) m.not_scored = r->not_scored;
      }
      merge_into(m, std::move(*r), merged_size);
    }
    // One scored frame is enough to clear the mark: with 6 frames searched and 2 not scored it is
    // reset, with 6 of 6 it stays.
    if (not_scored != searched) m.not_scored.reset();
    merged.push_back(std::move(m));
  }
  print_profile(detail::elapsed_ms(start));
  detail::warn_not_scored(kProgram, merged, queries);

  // The merged vector holds one entry per query in query order, empty ones included, so its
  // indexes match those of queries.
  const LsearchResults report = build_lsearch_results(merged, queries, database, options, "2.17.0+", db_name);
  detail::write_report(report, args.common);
}

}  // namespace orvan::search::cli::lsearchx
