#include "orvan/search/driver/protein_batch.hpp"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/extend.hpp"
#include "orvan/search/core/lookup_aa_batch.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/prelim.hpp"
#include "orvan/search/driver/score_bound.hpp"
#include "orvan/search/driver/spread.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/traceback.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

using BatchClock = std::chrono::steady_clock;

// One query of the batch from set-up to traceback.
struct BatchEntry {
  SearchSetup setup;
  SearchParameters params;
  std::optional<PrelimContext> context;  // none: out of reach, nothing to scan
};

bool subject_out_of_reach(const PrelimContext& ctx, std::uint32_t oid) {
  return ctx.subject_bounds != nullptr && oid < ctx.subject_bounds->size() &&
         (*ctx.subject_bounds)[oid] < ctx.subject_floor;
}

// One scanned query's two-hit state during a subject, as protein_two_hit keeps it.
struct TwoHitLane {
  std::span<const std::uint8_t> query;
  std::int32_t* last_hit = nullptr;
  std::uint8_t* flag = nullptr;
  std::uint32_t mask = 0;
  std::int32_t offset = 0;
  std::int32_t window = 0;
  std::int32_t word = 0;
  std::int32_t cutoff = 0;
  std::int32_t x_dropoff = 0;
  MatrixView matrix;
  std::vector<InitHSP>* out = nullptr;
  bool active = false;
};

// The part of a lane every word hit reads: a query's diagonal slots, each the last hit's
// position times two plus the flag, so that one load brings both; live when the subject is
// within the query's reach.
struct PackedLane {
  std::int32_t* slots = nullptr;
  std::uint32_t mask = 0;
  std::int32_t live = 0;
};

// The packed slots hold twice a position (an offset plus a subject position), so a subject is
// scanned on them while every lane's offset, subject and window stay under this; past it (a
// subject of hundreds of millions of letters) the lanes scan on their DiagTables. Either form
// starts the subject as if cleared: the moving offset puts every earlier hit a window behind.
constexpr std::int64_t kPackedReach = std::int64_t{1} << 30;

// Each worker's state for a batch: one work space and hit list per scanned query.
struct JoinedWork {
  std::vector<PrelimWork> works;
  std::vector<TwoHitLane> lanes;
  std::vector<PackedLane> packed;
  std::vector<std::vector<std::int32_t>> slots;  // per lane, as its DiagTable's last hits and flags
  std::vector<std::uint32_t> words;              // the subject's words
  JoinedWork(const std::vector<BatchEntry*>& scanned) : lanes(scanned.size()), packed(scanned.size()) {
    works.reserve(scanned.size());
    slots.reserve(scanned.size());
    for (const BatchEntry* e : scanned) {
      works.emplace_back(*e->context);
      slots.emplace_back(works.back().diag_table.last_hit.size(), 0);  // a fresh DiagTable's: 0, no flag
    }
  }
};

// The subject's word positions in order, each with the joined table's hits of its word (a range
// of entries). The cells and lists of words further on are asked for ahead.
template <class Visit>
[[gnu::always_inline]] inline void for_each_word(const AaBatchLookup& table, std::span<const std::uint8_t> subject,
                                                 std::vector<std::uint32_t>& words, Visit&& visit) {
  // The subject's words first, so that the cells of words further on are fetched ahead: the
  // joined table fills the second-level cache, and waiting on a cell was most of the scan.
  const std::int64_t last = table.subject_words(subject, words);
  const std::uint32_t* starts = table.start.data();
  const std::uint32_t* list = table.entries.data();
  constexpr std::int64_t kCellAhead = 16, kListAhead = 8;
  for (std::int64_t p = 0; p <= last; ++p) {
    if (p + kCellAhead <= last) __builtin_prefetch(starts + words[static_cast<std::size_t>(p + kCellAhead)]);
    if (p + kListAhead <= last) __builtin_prefetch(list + starts[words[static_cast<std::size_t>(p + kListAhead)]]);
    const std::uint32_t word = words[static_cast<std::size_t>(p)];
    visit(static_cast<std::int32_t>(p), list + starts[word], list + starts[word + 1]);
  }
}

// The joined scan and the two-hit rule in one pass: each word hit goes straight to its query's
// diagonal table instead of through a hit list. A query's hits come in its own scan's order
// (position by position, and within a cell in its own list order), and its lane changes
// nothing another reads, so each query finds what protein_two_hit finds from its own hits.
//
// Uniform: every lane's diagonal offset, window and word size are the first lane's (the batch's
// diagonal tables start alike and move on together from subject to subject), so they are read
// once per subject instead of from each hit's lane.
template <bool Uniform>
void joined_two_hit_in(const AaBatchLookup& table, std::span<const std::uint8_t> subject, std::span<TwoHitLane> lanes,
                       std::vector<std::uint32_t>& words) {
  const std::int32_t offset = lanes.front().offset, window = lanes.front().window, w = lanes.front().word;
  for_each_word(table, subject, words, [&](std::int32_t sp, const std::uint32_t* hits, const std::uint32_t* end) {
    for (; hits != end; ++hits) {
      const std::uint32_t x = *hits;
      TwoHitLane& lane = lanes[x >> AaBatchLookup::kOffsetBits];
      if (!lane.active) continue;
      const auto q = static_cast<std::int32_t>(x & AaBatchLookup::kOffsetMask);
      const std::uint32_t d = static_cast<std::uint32_t>(q - sp) & lane.mask;
      two_hit_word(q, sp, lane.last_hit[d], lane.flag[d], Uniform ? offset : lane.offset,
                   Uniform ? window : lane.window, Uniform ? w : lane.word, [&](std::int32_t s_left_off) {
                     const TwoHitResult r = aa_extend_two_hit(lane.query, subject, lane.matrix, s_left_off, sp, q,
                                                              lane.x_dropoff, lane.word);
                     if (r.score >= lane.cutoff) lane.out->push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, sp, 0});
                     return r;
                   });
    }
  });
}

// joined_two_hit_in<true> over packed slots, each hit's outcome chosen without a branch but for
// the extension: a flagged diagonal is kept until passed (a distance under 0), an unflagged one
// within a word (under the smaller of word and window); any other hit moves the last hit to
// here, and an unflagged one from a word to a window behind, with room on the query, extends.
// Every slot ends as two_hit_word leaves it.
// AllLive: every lane is within the subject's reach, so that no hit asks.
template <bool AllLive>
void joined_two_hit_packed_in(const AaBatchLookup& table, std::span<const std::uint8_t> subject,
                              std::span<TwoHitLane> lanes, std::span<const PackedLane> packed,
                              std::vector<std::uint32_t>& words) {
  const std::int32_t offset = lanes.front().offset, window = lanes.front().window, w = lanes.front().word;
  const std::int32_t within = std::min(w, window);
  // w <= dist < window as one unsigned comparison; none when the window is no wider than a word.
  const std::uint32_t span = window > w ? static_cast<std::uint32_t>(window - w) : 0u;
  for_each_word(table, subject, words, [&](std::int32_t sp, const std::uint32_t* hits, const std::uint32_t* end) {
    const std::int32_t here = sp + offset;
    const auto moved = static_cast<std::int32_t>(static_cast<std::uint32_t>(here) << 1);
    for (; hits != end; ++hits) {
      const std::uint32_t x = *hits;
      const std::uint32_t at = x >> AaBatchLookup::kOffsetBits;
      const PackedLane& hot = packed[at];
      if (!AllLive && hot.live == 0) continue;
      const auto q = static_cast<std::int32_t>(x & AaBatchLookup::kOffsetMask);
      std::int32_t& slot = hot.slots[static_cast<std::uint32_t>(q - sp) & hot.mask];
      const std::int32_t was = slot;
      const std::int32_t last_hit = was >> 1;
      const std::int32_t flag = was & 1;
      const std::int32_t dist = here - last_hit;
      const std::int32_t keep_under = within & (flag - 1);  // 0 when flagged
      slot = dist < keep_under ? was : moved;
      // A flag in the top bit fails the window's comparison.
      const std::uint32_t go =
          static_cast<std::uint32_t>(((static_cast<std::uint32_t>(dist - w)) | static_cast<std::uint32_t>(was) << 31) <
                                     span) &
          static_cast<std::uint32_t>(dist <= q);
      if (__builtin_expect(go != 0, 0)) {
        TwoHitLane& lane = lanes[at];
        const TwoHitResult r =
            aa_extend_two_hit(lane.query, subject, lane.matrix, last_hit - offset + w, sp, q, lane.x_dropoff, w);
        if (r.score >= lane.cutoff) lane.out->push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, sp, 0});
        if (r.right_extended)
          slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.s_last_off - w + 1 + offset) << 1 | 1u);
      }
    }
  });
}

void joined_two_hit_packed(const AaBatchLookup& table, std::span<const std::uint8_t> subject,
                           std::span<TwoHitLane> lanes, std::span<const PackedLane> packed,
                           std::vector<std::uint32_t>& words) {
  if (std::all_of(packed.begin(), packed.end(), [](const PackedLane& l) { return l.live != 0; })) {
    joined_two_hit_packed_in<true>(table, subject, lanes, packed, words);
  } else {
    joined_two_hit_packed_in<false>(table, subject, lanes, packed, words);
  }
}

void joined_two_hit(const AaBatchLookup& table, std::span<const std::uint8_t> subject, std::span<TwoHitLane> lanes,
                    std::vector<std::uint32_t>& words) {
  if (lanes.empty()) return;
  const TwoHitLane& first = lanes.front();
  const bool uniform = std::all_of(lanes.begin(), lanes.end(), [&first](const TwoHitLane& l) {
    return l.offset == first.offset && l.window == first.window && l.word == first.word;
  });
  if (uniform) {
    joined_two_hit_in<true>(table, subject, lanes, words);
  } else {
    joined_two_hit_in<false>(table, subject, lanes, words);
  }
}

// The preliminary stage of the scanned queries, each subject scanned once for all: per query
// the same initial HSPs, subject by subject, as prelim::run gives it alone.
std::vector<HspStream> joined_prelim(const std::vector<BatchEntry*>& scanned, const AaBatchLookup& table,
                                     const SubjectTable& subjects) {
  const std::size_t n = scanned.size();
  const bool profiling = diag::prelim_prof();
  const bool spread = spread_over_workers();
  std::vector<std::vector<std::pair<std::size_t, std::vector<InitHSP>>>> found(subjects.size());
  tbb::enumerable_thread_specific<JoinedWork> joined([&scanned] { return JoinedWork(scanned); });
  for_each_block(subjects.size(), spread, [&](std::size_t begin, std::size_t end) {
    JoinedWork& jw = joined.local();
    for (std::size_t i = begin; i < end; ++i) {
      static const std::vector<std::uint8_t> kEmpty;
      const std::vector<std::uint8_t>& bytes = subjects[i] ? *subjects[i] : kEmpty;
      const auto oid = static_cast<std::uint32_t>(i);
      const std::int32_t residues = scanned_residues(LsearchProgram::Lsearchp, bytes.size());
      bool wanted = false;
      for (std::size_t j = 0; j < n; ++j) {
        // Each query's map stands for the one its own preliminary stage would empty here.
        if (profiling) profile::raise_max(profile::prelim_covered_diag_max, jw.works[j].covered_diag.capacity());
        jw.works[j].covered_diag.clear();
        scanned[j]->context->update_for_subject(static_cast<std::int32_t>(bytes.size()));
        wanted = wanted || !subject_out_of_reach(*scanned[j]->context, oid);
      }
      if (wanted) {
        const auto t0 = profiling ? BatchClock::now() : BatchClock::time_point{};
        for (std::size_t j = 0; j < n; ++j) {
          const PrelimContext& ctx = *scanned[j]->context;
          PrelimWork& work = jw.works[j];
          work.found.clear();
          TwoHitLane& lane = jw.lanes[j];
          lane.query = ctx.query;
          lane.last_hit = work.diag_table.last_hit.data();
          lane.flag = work.diag_table.flag.data();
          lane.mask = work.diag_table.diag_mask;
          lane.offset = work.diag_table.offset;
          lane.window = work.diag_table.window;
          lane.word = static_cast<std::int32_t>(table.word_size);
          lane.cutoff = ctx.cutoff;
          lane.x_dropoff = ctx.x_dropoff;
          lane.matrix = matrix_view(*ctx.score_blk->matrix);
          lane.out = &work.found;
          lane.active = !subject_out_of_reach(ctx, oid);
          jw.packed[j] = PackedLane{jw.slots[j].data(), lane.mask, lane.active ? 1 : 0};
        }
        const TwoHitLane& first = jw.lanes.front();
        const bool packable = std::all_of(jw.lanes.begin(), jw.lanes.end(), [&](const TwoHitLane& l) {
          return l.offset == first.offset && l.window == first.window && l.word == first.word;
        }) && first.window >= 0 && first.window < kPackedReach && first.word >= 0 &&
                              std::int64_t{first.offset} + static_cast<std::int64_t>(bytes.size()) + first.window <
                                  kPackedReach;
        if (packable) {
          joined_two_hit_packed(table, bytes, jw.lanes, jw.packed, jw.words);
        } else {
          joined_two_hit(table, bytes, jw.lanes, jw.words);
        }
        if (profiling) profile::prelim_scan_ns.fetch_add(profile::ns_since(t0));
        for (std::size_t j = 0; j < n; ++j) {
          const std::vector<InitHSP>& hsps = jw.works[j].found;
          if (!hsps.empty()) found[i].emplace_back(j, std::vector<InitHSP>(hsps.begin(), hsps.end()));
        }
      }
      for (std::size_t j = 0; j < n; ++j) {
        DiagTable& diag = jw.works[j].diag_table;
        // The packed slots are cleared where the table clears its own: last hit -window, no flag.
        if (diag.offset >= DiagTable::kClearAt)
          std::fill(jw.slots[j].begin(), jw.slots[j].end(),
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(-diag.window) << 1));
        diag.exit_subject(residues);
      }
    }
  });
  std::vector<HspStream> streams;
  streams.reserve(n);
  for (std::size_t j = 0; j < n; ++j) streams.push_back(HspStream::create());
  for (std::size_t i = 0; i < subjects.size(); ++i)
    for (auto& [j, hsps] : found[i]) streams[j].send(HspList{std::move(hsps), static_cast<std::uint32_t>(i)});
  for (HspStream& s : streams) s.seal();
  return streams;
}

}  // namespace

std::vector<Expected<LsearchHSPResults, SetupError>> run_protein_batch_indexed(
    const LsearchOptions& options, std::span<const BatchQuery> queries, const SubjectTable& subject_table,
    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectScoreBounds* bounds,
    const AaNeighbourhoods* neighbourhoods, QueryKarlinCache* karlin_cache) {
  using Result = Expected<LsearchHSPResults, SetupError>;
  std::vector<std::optional<Result>> results(queries.size());
  auto alone = [&](std::size_t i) {
    results[i] = run_full_search_indexed(options, queries[i].sequence, *queries[i].info, subject_table, db_length,
                                         db_num_seqs, bounds);
  };
  // The joined scan takes the two-hit rule (a window) only, and prints no trace.
  const bool joinable = options.program == LsearchProgram::Lsearchp && options.gapped && options.window_size > 0 &&
                        neighbourhoods != nullptr && !diag::na_trace() && !diag::seed_trace_length().has_value();
  if (!joinable) {
    for (std::size_t i = 0; i < queries.size(); ++i) alone(i);
  } else {
    auto t0 = BatchClock::now();
    const auto word_size = static_cast<std::uint64_t>(std::max(options.word_size, 1));
    const std::int32_t threshold = trunc_i32(options.threshold);
    // The set-ups as run_full_search_indexed makes them, without the single-query tables.
    std::vector<std::optional<BatchEntry>> entries(queries.size());
    std::vector<BatchEntry*> scanned;
    std::vector<std::span<const std::uint8_t>> tabled;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const std::span<const std::uint8_t> query = queries[i].sequence;
      auto setup = setup_search(options, query, std::nullopt, nullptr, {}, false, karlin_cache);
      if (!setup) {
        if (auto none = query_not_scored_results(setup.error(), *queries[i].info))
          results[i] = std::move(*none);
        else
          results[i] = unexpected(setup.error());
        continue;
      }
      if (!setup->sbp.matrix || !neighbourhoods->serves(*setup->sbp.matrix, word_size, threshold)) {
        alone(i);
        continue;
      }
      // The search of lsearchp is the same indexed or not (its gap costs are protein ones
      // either way), so the shared derivation is the indexed driver's.
      SearchParameters sp =
          derive_search_parameters(options, setup->sbp, query_length_of(*queries[i].info), db_length, db_num_seqs);
      BatchEntry& e = entries[i].emplace(BatchEntry{std::move(*setup), std::move(sp), std::nullopt});
      const std::int32_t cutoff = e.params.params.cutoffs.empty() ? 0 : e.params.params.cutoffs[0].cutoff_score;
      const bool bounded = bounds != nullptr;
      if (bounded && cutoff >= 1 && query_score_bound(*e.setup.sbp.matrix, query) < cutoff) continue;
      // The scan of a joined table reads only the word size of a query's own.
      std::get<AaLookup>(e.setup.lookup).word_size = word_size;
      e.context.emplace(PrelimContext::create(options, e.params.params, e.setup.sbp, query, e.setup.lookup,
                                              e.params.min_slen, db_length));
      if (bounded && cutoff >= 1 && bounds->columns == column_maxima(*e.setup.sbp.matrix) &&
          bounds->bounds.size() == subject_table.size()) {
        e.context->subject_bounds = &bounds->bounds;
        e.context->subject_floor = cutoff;
      }
      tabled.push_back(query);
      scanned.push_back(&e);
    }
    std::optional<AaBatchLookup> table;
    if (!scanned.empty()) table = AaBatchLookup::build(tabled, *neighbourhoods);
    if (!table) {
      // A query the joined table cannot hold: the batch's scanned queries go alone.
      for (std::size_t i = 0; i < queries.size(); ++i)
        if (entries[i] && entries[i]->context) {
          entries[i].reset();
          alone(i);
        }
      scanned.clear();
    }
    profile::setup_ns.fetch_add(profile::ns_since(t0));

    t0 = BatchClock::now();
    std::vector<HspStream> streams =
        scanned.empty() || !table ? std::vector<HspStream>{} : joined_prelim(scanned, *table, subject_table);
    profile::prelim_ns.fetch_add(profile::ns_since(t0));

    t0 = BatchClock::now();
    const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
    std::size_t next = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      if (!entries[i]) continue;
      BatchEntry& e = *entries[i];
      HspStream stream = HspStream::create();
      if (e.context) {
        stream = std::move(streams[next++]);
      } else {
        stream.seal();
      }
      results[i] = compute_traceback(std::move(stream), options, e.params.params, e.setup.sbp, queries[i].sequence,
                                     *queries[i].info, db_length, db_num_seqs, subject_table, empty);
      profile::n_queries.fetch_add(1);
    }
    profile::traceback_ns.fetch_add(profile::ns_since(t0));
  }
  std::vector<Result> out;
  out.reserve(queries.size());
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

}  // namespace orvan::search
