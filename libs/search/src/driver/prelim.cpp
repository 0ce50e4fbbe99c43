#include "orvan/search/driver/prelim.hpp"

#include <fmt/format.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>

#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/dust.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/core/translate.hpp"
#include "orvan/search/driver/spread.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/subject_words.hpp"

namespace orvan::search {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kHitBuffer = 65536;

bool packed_kind(LsearchProgram p) {
  return p == LsearchProgram::Lsearchn || p == LsearchProgram::TlsearchN || p == LsearchProgram::MegaLsearch;
}

struct WordLengths {
  std::int32_t word = 0;    // t: the word length hits must reach
  std::int32_t lookup = 0;  // f: the bases or residues the table matched
};

WordLengths word_lengths(const LookupTable& t) {
  return std::visit(
      [](const auto& table) -> WordLengths {
        using T = std::decay_t<decltype(table)>;
        if constexpr (std::is_same_v<T, AaLookup>) {
          const auto w = static_cast<std::int32_t>(table.word_size);
          return {w, w};
        } else {
          return {static_cast<std::int32_t>(table.word_size), static_cast<std::int32_t>(table.table_width)};
        }
      },
      t);
}

std::int32_t exact_bases(std::span<const std::uint8_t> packed) {
  if (packed.empty()) return 0;
  return static_cast<std::int32_t>(4 * (packed.size() - 1) + (packed.back() & 3u));
}

// Four-bit ambiguity code of a base code, as the translation reads it.
constexpr std::array<std::uint8_t, 16> kToNcbi4na = {1, 2, 4, 8, 5, 10, 3, 12, 9, 6, 14, 13, 11, 7, 15, 0};

// Kept out of line so that the two-hit loop keeps its state in registers.
[[gnu::noinline, gnu::cold]] void trace_seed(std::int32_t q, std::int32_t s, const TwoHitResult& r,
                                             std::int32_t cutoff) {
  diag::trace_line(fmt::format("[seed] diag={} q_off={} s_off={} score={} hsp_q={} hsp_s={} len={} cutoff={}\n", q - s,
                               q, s, r.score, r.hsp_q, r.hsp_s, r.len, cutoff));
}

// Protein path, one word hit at a time: the two-hit rule over the diagonal table.
void protein_two_hit(PrelimContext& ctx, std::span<const OffsetPair> hits, std::span<const std::uint8_t> subject,
                     DiagTable& diag, std::int32_t W, std::vector<InitHSP>& out) {
  const MatrixView m = matrix_view(*ctx.score_blk->matrix);
  const std::optional<std::uint64_t> trace_len = diag::seed_trace_length();
  const bool trace = trace_len && *trace_len == subject.size();
  const std::int32_t window = diag.window, offset = diag.offset;
  const std::uint32_t mask = diag.diag_mask;
  for (const OffsetPair& h : hits) {
    const std::int32_t q = h.query_offset, s = h.subject_offset;
    const std::uint32_t d = static_cast<std::uint32_t>(q - s) & mask;
    two_hit_word(q, s, diag.last_hit[d], diag.flag[d], offset, window, W, [&](std::int32_t s_left_off) {
      const TwoHitResult r = aa_extend_two_hit(ctx.query, subject, m, s_left_off, s, q, ctx.x_dropoff, W);
      if (trace) [[unlikely]]
        trace_seed(q, s, r, ctx.cutoff);
      if (r.score >= ctx.cutoff) out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, 0});
      return r;
    });
  }
}

// Protein path without a window (and every translated frame): one-hit rule.
void protein_one_hit(PrelimContext& ctx, std::span<const OffsetPair> hits, std::span<const std::uint8_t> subject,
                     CoveredDiag& covered, std::int32_t W, std::int8_t frame, std::vector<InitHSP>& out) {
  const MatrixView m = matrix_view(*ctx.score_blk->matrix);
  for (const OffsetPair& h : hits) {
    const std::int32_t q = h.query_offset, s = h.subject_offset;
    const std::int32_t key = s - q;
    std::int32_t end;
    if (covered.find(key, end) && s < end) continue;
    const UngappedResult r = aa_ungapped_align(ctx.query, subject, q, s, m, ctx.x_dropoff);
    if (r.score < ctx.cutoff) continue;
    covered.set(key, r.hsp_s + r.len - W);
    out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, frame});
  }
}

// Nucleotide path: word completion, covered diagonals, ungapped extension.
void nucleotide_hits(PrelimContext& ctx, std::span<const OffsetPair> hits, std::span<const std::uint8_t> packed,
                     PrelimWork& work, bool& unpacked, WordLengths wl, bool profiling, std::vector<InitHSP>& out) {
  const std::int32_t t = wl.word, f = wl.lookup;
  const std::int32_t S = std::max(t - f, 0);
  const std::int32_t L = exact_bases(packed);
  const auto qlen = static_cast<std::int32_t>(ctx.query.size());
  const std::uint8_t* qs = ctx.query.data();
  const std::uint8_t* ps = packed.data();
  const auto np = static_cast<std::int64_t>(packed.size()) * 4;
  auto sbase = [ps, np](std::int64_t p) -> int {
    if (p < 0 || p >= np) return -1;
    return (ps[p >> 2] >> (6 - 2 * (p & 3))) & 3;
  };
  const MatrixView m = matrix_view(*ctx.score_blk->matrix);
  const bool trace = diag::na_trace();
  const auto mask_len = static_cast<std::int64_t>(ctx.query_mask.size());
  // The query of a screened genome is far larger than the caches and the hits reach it at
  // random places: its letters some hits ahead are fetched early.
  constexpr std::size_t kQueryAhead = 8;
  for (std::size_t k = 0; k < hits.size(); ++k) {
    if (k + kQueryAhead < hits.size()) {
      const std::int32_t qa = hits[k + kQueryAhead].query_offset;
      if (qa >= 0 && qa < qlen) __builtin_prefetch(qs + qa);
    }
    const OffsetPair& h = hits[k];
    std::int32_t q = h.query_offset, s = h.subject_offset;
    if (q < mask_len && q >= 0 && ctx.query_mask[static_cast<std::size_t>(q)] != 0) continue;
    if (S > 0) {
      const std::int32_t max_left = std::min({S, q, s});
      std::int32_t i = 0;
      while (i < max_left && qs[q - 1 - i] == sbase(s - 1 - i)) ++i;
      if (i < S) {
        const std::int32_t r = S - i;
        if (static_cast<std::int64_t>(s) + f + r > L || static_cast<std::int64_t>(q) + f + r > qlen) continue;
        std::int32_t j = 0;
        while (j < r && qs[q + f + j] == sbase(s + f + j)) ++j;
        if (i + j < S) {
          if (profiling) profile::prelim_incomplete_words.fetch_add(1);
          continue;
        }
      }
      q -= i;
      s -= i;
    }
    const std::int32_t diag_key = s - q;
    std::int32_t covered_end;
    if (work.covered_diag.find(diag_key, covered_end) && s < covered_end) {
      if (profiling) profile::prelim_skipped_by_diag.fetch_add(1);
      continue;
    }
    if (profiling) profile::prelim_ungapped_extensions.fetch_add(1);
    if (!unpacked && !work.has_letters) {
      const auto t0 = Clock::now();
      unpack_ncbi2na_to_lsearchna(packed, work.unpacked);
      unpacked = true;
      if (profiling) {
        profile::prelim_unpack_ns.fetch_add(profile::ns_since(t0));
        profile::prelim_unpacked_subjects.fetch_add(1);
      }
    }
    const std::span<const std::uint8_t> subject = work.has_letters ? work.letters : std::span(work.unpacked);
    const UngappedResult r = t <= 10 ? nucl_ungapped_extend_exact(ctx.query, subject, m, q, s, -ctx.x_dropoff)
                                     : nucl_ungapped_extend(ctx.query, subject, m, q, s + t, s, -ctx.x_dropoff,
                                                            ctx.xor_scores, ctx.exact_threshold);
    if (trace)
      diag::trace_line(fmt::format("[na] diag={} q={} s={} score={} len={} cutoff={}\n", diag_key, q, s, r.score, r.len,
                                   ctx.cutoff));
    if (r.score < ctx.cutoff) {
      work.covered_diag.set(diag_key, s + t);
    } else {
      work.covered_diag.set(diag_key, r.hsp_s + r.len);
      out.push_back({r.hsp_q, r.hsp_s, r.len, r.score, q, s, 0});
    }
  }
}

// Translated-subject path: six frames, each scanned and extended with the one-hit rule.
void translated_subject(PrelimContext& ctx, std::span<const std::uint8_t> packed, PrelimWork& work, bool profiling,
                        std::vector<InitHSP>& out) {
  const auto t0 = Clock::now();
  unpack_ncbi2na_to_lsearchna(packed, work.unpacked);
  if (profiling) {
    profile::prelim_unpack_ns.fetch_add(profile::ns_since(t0));
    profile::prelim_unpacked_subjects.fetch_add(1);
  }
  if (work.unpacked.size() < 3) return;
  std::vector<std::uint8_t> na4(work.unpacked.size());
  for (std::size_t i = 0; i < na4.size(); ++i) na4[i] = kToNcbi4na[work.unpacked[i] & 15];
  const auto frames = translate_six_frames(na4, genetic_code_for(ctx.options->db_genetic_code));
  static constexpr std::int8_t kFrames[6] = {1, 2, 3, -1, -2, -3};
  const std::int32_t W = word_lengths(*ctx.lookup).word;
  std::vector<OffsetPair>& hits = work.hits;
  for (std::size_t fi = 0; fi < 6; ++fi) {
    const std::span<const std::uint8_t> frame(frames[fi]);
    const auto flen = static_cast<std::int64_t>(frame.size());
    if (flen < W + 2) continue;
    CoveredDiag covered(64);
    ScanRange range{0, static_cast<std::int32_t>(flen - 1)};
    for (;;) {
      const std::int32_t before = range.start;
      hits.clear();
      scan_subject(*ctx.lookup, frame, hits, kHitBuffer, range);
      protein_one_hit(ctx, hits, frame, covered, W, kFrames[fi], out);
      if (!(range.start < flen - 1 && range.start > before)) break;
    }
  }
}

// One subject of a source, in the source's order.
using SubjectRef = std::pair<std::uint32_t, const SharedSeq*>;

const std::vector<std::uint8_t>& bytes_of(const SubjectRef& ref) {
  static const std::vector<std::uint8_t> kEmpty;
  return *ref.second ? **ref.second : kEmpty;
}

bool out_of_reach(const PrelimContext& ctx, std::uint32_t oid) {
  return ctx.subject_bounds != nullptr && oid < ctx.subject_bounds->size() &&
         (*ctx.subject_bounds)[oid] < ctx.subject_floor;
}

// Traces are printed in subject order, so they keep the whole stage on one thread.
bool prelim_traced() { return diag::na_trace() || diag::seed_trace_length().has_value(); }

HspStream run_over(PrelimContext& ctx, std::span<const SubjectRef> subjects) {
  HspStream stream = HspStream::create();
  const bool profiling = diag::prelim_prof();
  const LsearchProgram program = ctx.options->program;
  // A per-subject cut-off changes the shared context, so that search stays on one thread.
  const bool spread = !ctx.per_subject_cutoff && !prelim_traced() && spread_over_workers();
  std::vector<std::vector<InitHSP>> found(subjects.size());
  // One work space per thread, reused by every block it takes: the blocks are small (a few
  // subjects each), and a fresh hit buffer and diagonal store per block cost more than the
  // subjects they serve.
  tbb::enumerable_thread_specific<PrelimWork> works([&ctx] { return PrelimWork(ctx); });
  for_each_block(subjects.size(), spread, [&](std::size_t begin, std::size_t end) {
    PrelimWork& work = works.local();
    for (std::size_t i = begin; i < end; ++i) {
      const std::vector<std::uint8_t>& bytes = bytes_of(subjects[i]);
      if (profiling) {
        profile::raise_max(profile::prelim_covered_diag_max, work.covered_diag.capacity());
        const auto t0 = Clock::now();
        work.covered_diag.clear();
        profile::prelim_clear_ns.fetch_add(profile::ns_since(t0));
      } else {
        work.covered_diag.clear();
      }
      ctx.update_for_subject(packed_kind(program) ? exact_bases(bytes) : static_cast<std::int32_t>(bytes.size()));
      // A subject out of reach is passed over as one whose scan found nothing: the diagonal
      // table still moves past it, as after a scan.
      if (!out_of_reach(ctx, subjects[i].first))
        found[i] = search_one_subject(ctx, subjects[i].first, bytes, work, profiling);
      work.diag_table.exit_subject(scanned_residues(program, bytes.size()));
    }
  });
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    if (found[i].empty()) continue;
    if (!stream.send(HspList{std::move(found[i]), subjects[i].first})) break;
  }
  stream.seal();
  return stream;
}

// Working state of the batch scan for one block of subjects.
struct BatchWork {
  std::vector<PrelimWork> works;
  std::vector<std::vector<OffsetPair>> first_hits;
  explicit BatchWork(std::span<PrelimContext> contexts) : first_hits(contexts.size()) {
    works.reserve(contexts.size());
    for (const PrelimContext& c : contexts) works.emplace_back(c);
  }
};

// The presence bits of a batch's tables merged by OR, as mb_fusionner_pv merges them, by the
// workers: new merged words (half a megabyte for tables of width 11) are then first touched
// side by side rather than all by the calling thread, on virtual machines at tens of
// microseconds a page. Each block clears its own words first, so reused storage needs no
// clearing beforehand.
void merge_presence(std::span<const MbLookup* const> tables, MbBitArray& out, bool spread) {
  out.clear();
  if (tables.empty()) return;
  out.resize(tables[0]->presence.size());
  for_each_block(out.size(), spread, [&](std::size_t begin, std::size_t end) {
    // A block is cleared, then each table's words are laid over it in turn: one stream of
    // words at a time, however many tables the batch has.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end), 0u);
    for (const MbLookup* t : tables) {
      const std::uint32_t* words = t->presence.data();
      for (std::size_t i = begin; i < std::min(end, t->presence.size()); ++i) out[i] |= words[i];
    }
  });
}

// Word hits a range of the indexed batch holds at most, about: past it a context's subjects are
// cut into ranges, each sorted on its own (8 bytes a hit, twice over while sorted).
constexpr std::uint64_t kRangeHits = std::uint64_t{1} << 20;

// The batch with the subjects' word index: each context's hits come from its table's words
// looked up in the index, a range of subjects at a time, sorted into the scan's order; each
// subject then meets the extension as in the scan's batch. The contexts go side by side, each
// with a work space of its own (its covered diagonals start afresh at each subject, and the
// diagonal table of the one-hit nucleotide rule is not read), and the streams get each
// context's subjects in order.
std::vector<HspStream> run_batch_indexed(std::span<PrelimContext> contexts, std::span<const MbLookup* const> tables,
                                         std::span<const SubjectRef> subjects, const SubjectWords& words, bool spread,
                                         bool profiling) {
  const LsearchProgram program = contexts[0].options->program;
  std::vector<std::vector<std::pair<std::size_t, std::vector<InitHSP>>>> found(contexts.size());
  struct Room {
    TableWords table;
    std::vector<PlaceCursor> cursors;
    std::vector<PlacedHit> hits, scratch;
    std::vector<OffsetPair> pairs;
  };
  // Kept by each thread from context to context and from batch to batch: a range's sorted hits
  // are some megabytes, whose fresh pages at every batch cost more than their sort.
  thread_local Room kept_room;
  for_each_block(contexts.size(), spread, [&](std::size_t begin, std::size_t end) {
    Room& room = kept_room;
    for (std::size_t j = begin; j < end; ++j) {
      PrelimContext& ctx = contexts[j];
      PrelimWork work(ctx);
      table_words(*tables[j], room.table);
      const std::uint64_t all_hits = count_placed_hits(room.table, words);
      const std::vector<std::size_t> bounds =
          words.split(static_cast<std::size_t>(std::max<std::uint64_t>(1, (all_hits + kRangeHits - 1) / kRangeHits)));
      room.cursors.clear();
      for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
        const auto t0 = Clock::now();
        placed_hits(room.table, words, bounds[r], bounds[r + 1], room.cursors, room.hits, room.scratch);
        if (profiling) {
          profile::prelim_scan_ns.fetch_add(profile::ns_since(t0));
          profile::prelim_pairs_scanned.fetch_add(room.hits.size());
        }
        std::size_t h = 0;
        for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
          const std::vector<std::uint8_t>& bytes = bytes_of(subjects[i]);
          ctx.update_for_subject(exact_bases(bytes));
          const std::uint32_t from = words.first_place(i), to = words.first_place(i + 1);
          room.pairs.clear();
          for (; h < room.hits.size() && room.hits[h].place < to; ++h)
            room.pairs.emplace_back(room.hits[h].query_offset, static_cast<std::int32_t>(room.hits[h].place - from));
          if (!room.pairs.empty()) {
            work.covered_diag.clear();
            work.letters = words.letters(i);
            work.has_letters = true;
            std::vector<InitHSP> hsps = search_one_subject(ctx, subjects[i].first, bytes, work, profiling, &room.pairs);
            if (!hsps.empty()) found[j].emplace_back(i, std::move(hsps));
          }
          work.diag_table.exit_subject(scanned_residues(program, bytes.size()));
        }
      }
    }
  });
  std::vector<HspStream> streams;
  streams.reserve(contexts.size());
  for (std::size_t j = 0; j < contexts.size(); ++j) {
    streams.push_back(HspStream::create());
    for (auto& [i, hsps] : found[j]) streams[j].send(HspList{std::move(hsps), subjects[i].first});
    streams[j].seal();
  }
  return streams;
}

std::optional<std::vector<HspStream>> run_batch_over(std::span<PrelimContext> contexts,
                                                     std::span<const SubjectRef> subjects,
                                                     const SubjectWords* words = nullptr) {
  if (contexts.empty()) return std::vector<HspStream>{};
  std::vector<const MbLookup*> tables;
  for (const PrelimContext& c : contexts) {
    const MbLookup* t = std::get_if<MbLookup>(c.lookup);
    if (t == nullptr || t->table_width < 10) return std::nullopt;
    tables.push_back(t);
  }
  // Traces are printed subject by subject for all the contexts: those runs scan. So does a batch
  // with a large query's table: it holds most word values, whose word list and cursors (some 70
  // MB a strand of a chromosome) would stand beside the index, and a context's ranges stay on
  // one worker, where the scan spreads the subjects over all of them.
  const bool large = std::any_of(tables.begin(), tables.end(), [](const MbLookup* t) { return t->large_query; });
  if (words != nullptr && words->subjects() == subjects.size() && words->serves(tables) && !large && !prelim_traced()) {
    const bool per_subject =
        std::any_of(contexts.begin(), contexts.end(), [](const PrelimContext& c) { return c.per_subject_cutoff; });
    return run_batch_indexed(contexts, tables, subjects, *words, !per_subject && spread_over_workers(),
                             diag::prelim_prof());
  }
  // The merged presence bits (half a megabyte for tables of width 11) go back to the thread
  // for its next batch: fresh pages at every batch cost more than the merge. A batch started
  // while another holds them on this thread takes its own.
  thread_local MbBitArray kept_merged;
  MbBitArray merged = std::move(kept_merged);
  struct GiveBack {
    MbBitArray& v;
    ~GiveBack() { kept_merged = std::move(v); }
  } give_back{merged};
  const std::size_t n = contexts.size();
  const bool profiling = diag::prelim_prof();
  const bool per_subject =
      std::any_of(contexts.begin(), contexts.end(), [](const PrelimContext& c) { return c.per_subject_cutoff; });
  const bool spread = !per_subject && !prelim_traced() && spread_over_workers();
  merge_presence(tables, merged, spread);
  // A batch of short queries holds few words: most subject words are passed on a small map.
  const std::vector<std::uint64_t> coarse = coarse_presence(merged, tables[0]->table_width);
  // Per subject, the initial HSPs of each query that found some.
  std::vector<std::vector<std::pair<std::size_t, std::vector<InitHSP>>>> found(subjects.size());
  std::atomic<bool> applies{true};
  // One work space per thread, reused by every block it takes (see run_over).
  tbb::enumerable_thread_specific<BatchWork> batch_works([contexts] { return BatchWork(contexts); });
  for_each_block(subjects.size(), spread, [&](std::size_t begin, std::size_t end) {
    BatchWork& bw = batch_works.local();
    for (std::size_t i = begin; i < end && applies.load(std::memory_order_relaxed); ++i) {
      const std::vector<std::uint8_t>& bytes = bytes_of(subjects[i]);
      const std::int32_t exact = exact_bases(bytes);
      const std::int32_t residues = scanned_residues(contexts[0].options->program, bytes.size());
      for (std::size_t j = 0; j < n; ++j) {
        bw.works[j].covered_diag.clear();
        contexts[j].update_for_subject(exact);
        bw.first_hits[j].clear();
      }
      ScanRange range{0, residues < 2 ? 0 : residues - 1};
      const auto t0 = Clock::now();
      if (!scan_mb_subject_batch(tables, merged, bytes, bw.first_hits, range, coarse)) {
        applies.store(false);
        return;
      }
      if (profiling) {
        profile::prelim_scan_ns.fetch_add(profile::ns_since(t0));
        std::uint64_t total = 0;
        for (const auto& h : bw.first_hits) total += h.size();
        profile::prelim_pairs_scanned.fetch_add(total);
      }
      for (std::size_t j = 0; j < n; ++j) {
        if (!bw.first_hits[j].empty()) {
          std::vector<InitHSP> hsps =
              search_one_subject(contexts[j], subjects[i].first, bytes, bw.works[j], profiling, &bw.first_hits[j]);
          if (!hsps.empty()) {
            // Room for two at once: the two strands of a genome both find initial HSPs in
            // most subjects.
            if (found[i].empty()) found[i].reserve(std::min<std::size_t>(n - j, 2));
            found[i].emplace_back(j, std::move(hsps));
          }
        }
        bw.works[j].diag_table.exit_subject(residues);
      }
    }
  });
  if (!applies.load()) return std::nullopt;
  std::vector<HspStream> streams;
  streams.reserve(n);
  for (std::size_t j = 0; j < n; ++j) streams.push_back(HspStream::create());
  for (std::size_t i = 0; i < subjects.size(); ++i)
    for (auto& [j, hsps] : found[i]) streams[j].send(HspList{std::move(hsps), subjects[i].first});
  for (HspStream& s : streams) s.seal();
  return streams;
}

template <class Source>
std::vector<SubjectRef> refs_of(const Source& subjects) {
  std::vector<SubjectRef> refs;
  refs.reserve(subjects.size());
  for (const auto& [oid, seq] : subjects) refs.emplace_back(oid, &seq);
  return refs;
}

}  // namespace

std::int32_t scanned_residues(LsearchProgram program, std::size_t bytes) {
  const std::size_t r = packed_kind(program) ? 4 * bytes : bytes;
  return static_cast<std::int32_t>(std::min<std::size_t>(r, 2147483647));
}

PrelimContext PrelimContext::create(const LsearchOptions& options, const LsearchParams& params, const ScoreBlk& sbp,
                                    std::span<const std::uint8_t> query, const LookupTable& lookup,
                                    std::int32_t min_slen, std::int64_t db_length,
                                    std::optional<std::vector<std::uint8_t>> mask) {
  PrelimContext c;
  c.options = &options;
  c.params = &params;
  c.score_blk = &sbp;
  c.query = query;
  c.lookup = &lookup;
  const double lambda = sbp.kbp_std[0] ? sbp.kbp_std[0]->lambda : 0.0;
  c.options_x_dropoff = lambda > 0 ? ceil_i32(options.x_dropoff * kLn2 / lambda) : 0;
  const auto qlen = static_cast<std::int32_t>(query.size());
  if (options.gapped) {
    c.cutoff = params.word.cutoff_score_min;
    if (lambda > 0 && c.cutoff < 1) c.cutoff = trunc_i32(options.gap_trigger * kLn2 / lambda);
    if (!(lambda > 0) && c.cutoff < 0) c.cutoff = 0;
    c.x_dropoff = c.options_x_dropoff != 0 ? c.options_x_dropoff : c.cutoff;
    c.per_subject_cutoff = false;
  } else {
    c.cutoff = params.word.ungapped_cutoff;
    if (c.cutoff < 1)
      c.cutoff =
          update_initial_word_ungapped(params, options, sbp, qlen, static_cast<std::uint32_t>(std::max(min_slen, 0)));
    if (db_length != 0) {
      c.x_dropoff = c.options_x_dropoff != 0 ? c.options_x_dropoff : c.cutoff;
      c.per_subject_cutoff = false;
    } else {
      c.x_dropoff = c.options_x_dropoff;
      c.per_subject_cutoff = true;
    }
  }
  c.exact_threshold = trunc_i32(c.cutoff * 0.8);
  c.query_mask = mask ? std::move(*mask) : prelim_query_mask(options, query);
  c.xor_scores = nucl_score_table(options.reward, options.penalty);
  return c;
}

std::vector<std::uint8_t> prelim_query_mask(const LsearchOptions& options, std::span<const std::uint8_t> query) {
  if (!options.query_setup.dust_seed_mask || !is_nucleotide_program(options.program)) return {};
  return masque_depuis_intervalles(symdust_mask(query, 20, 64, 1), query.size());
}

void PrelimContext::update_for_subject(std::int32_t subject_length) {
  if (!per_subject_cutoff) return;
  cutoff = update_initial_word_ungapped(*params, *options, *score_blk, static_cast<std::int32_t>(query.size()),
                                        static_cast<std::uint32_t>(std::max(subject_length, 0)));
  x_dropoff = options_x_dropoff != 0 ? options_x_dropoff : cutoff;
  exact_threshold = trunc_i32(cutoff * 0.8);
}

// Only the two-hit rule (a positive window) reads the diagonal table; without one it keeps a
// single slot instead of one per query position. The hit buffer grows on first use: a batch
// scan hands its hits in, and each of its workers makes a work space per query at every
// batch, which half a megabyte reserved apiece would fault in for nothing.
PrelimWork::PrelimWork(const PrelimContext& ctx)
    : diag_table(ctx.options->window_size > 0 ? static_cast<std::int32_t>(ctx.query.size()) : 0,
                 ctx.options->window_size) {}

std::vector<InitHSP> search_one_subject(PrelimContext& ctx, std::uint32_t /*oid*/,
                                        std::span<const std::uint8_t> subject, PrelimWork& work, bool profiling,
                                        const std::vector<OffsetPair>* precomputed) {
  // Collected in the work's reused buffer and handed out in one allocation of the right size:
  // a list grown hit by hit would reallocate for every subject.
  std::vector<InitHSP>& out = work.found;
  out.clear();
  const auto handed_out = [&out] { return std::vector<InitHSP>(out.begin(), out.end()); };
  const LsearchProgram program = ctx.options->program;
  const std::int32_t R = scanned_residues(program, subject.size());
  if (R < 1) return {};
  if (program == LsearchProgram::TlsearchN) {
    translated_subject(ctx, subject, work, profiling, out);
    return handed_out();
  }
  const bool protein = program == LsearchProgram::Lsearchp || program == LsearchProgram::Lsearchx ||
                       program == LsearchProgram::PsiLsearch || program == LsearchProgram::DeltaLsearch;
  const bool nucleotide = is_nucleotide_program(program);
  const WordLengths wl = word_lengths(*ctx.lookup);
  bool unpacked = false;
  ScanRange range{0, R < 2 ? 0 : R - 1};
  for (;;) {
    const std::int32_t before = range.start;
    std::span<const OffsetPair> hits;
    if (precomputed != nullptr) {
      hits = *precomputed;
    } else {
      work.hits.clear();
      // The clock is read only when the counters are kept.
      const auto t0 = profiling ? Clock::now() : Clock::time_point{};
      scan_subject(*ctx.lookup, subject, work.hits, kHitBuffer, range);
      if (profiling) {
        profile::prelim_scan_ns.fetch_add(profile::ns_since(t0));
        profile::prelim_pairs_scanned.fetch_add(work.hits.size());
      }
      hits = work.hits;
    }
    const auto t1 = profiling ? Clock::now() : Clock::time_point{};
    if (protein) {
      if (work.diag_table.window > 0) {
        protein_two_hit(ctx, hits, subject, work.diag_table, wl.word, out);
      } else {
        protein_one_hit(ctx, hits, subject, work.covered_diag, wl.word, 0, out);
      }
    } else if (nucleotide) {
      nucleotide_hits(ctx, hits, subject, work, unpacked, wl, profiling, out);
    }
    if (profiling) profile::prelim_extend_ns.fetch_add(profile::ns_since(t1));
    if (precomputed != nullptr || !(range.start < R - 1 && range.start > before)) break;
  }
  return handed_out();
}

namespace prelim {

HspStream run(PrelimContext& ctx, const SubjectMap& subjects) { return run_over(ctx, refs_of(subjects)); }

HspStream run(PrelimContext& ctx, const SubjectList& subjects) { return run_over(ctx, refs_of(subjects)); }

HspStream run(PrelimContext& ctx, const SubjectTable& subjects) {
  std::vector<SubjectRef> refs;
  refs.reserve(subjects.size());
  for (std::size_t i = 0; i < subjects.size(); ++i) refs.emplace_back(static_cast<std::uint32_t>(i), &subjects[i]);
  return run_over(ctx, refs);
}

std::optional<std::vector<HspStream>> run_batch(std::span<PrelimContext> contexts, const SubjectMap& subjects) {
  return run_batch_over(contexts, refs_of(subjects));
}

std::optional<std::vector<HspStream>> run_batch(std::span<PrelimContext> contexts, const SubjectList& subjects,
                                                const SubjectWords* words) {
  return run_batch_over(contexts, refs_of(subjects), words);
}

}  // namespace prelim

bool preliminary_test_near_identical(std::int32_t score, std::int32_t q_start, std::int32_t q_end, std::int32_t s_start,
                                     std::int32_t s_end, std::int32_t min_length, double lambda) {
  const double span = static_cast<double>(s_end) - s_start;
  if (span + 1 < std::min(min_length, 50)) return false;
  const double m = std::min(span, static_cast<double>(q_end) - q_start);
  if (m <= 0) return false;
  return score / m >= 1.2060760941743047 / lambda;
}

}  // namespace orvan::search
