// The nucleotide search front end: both strands of every query against a nucleotide
// database, queries cut into chunks sized by a memory budget and searched in parallel.
#include <fmt/format.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "cli/run_common.hpp"
#include "input/large_buffer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/cli/stage_counters.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/worker_pool.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/spread.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/subject_words.hpp"

namespace orvan::search::cli::lsearchn {
namespace {

constexpr std::string_view kProgram = "lsearchn";
constexpr std::string_view kTarget = "lsearch_cli::lsearchn";
constexpr std::uint64_t kDefaultBudget = 24ull << 20;

// An unsigned decimal: one optional "+", digits only, no overflow.
std::optional<std::uint64_t> parse_unsigned(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view s(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The one-time switches: read at first use, kept for the life of the process.
const std::optional<std::uint64_t>& taille_lot() {
  static const std::optional<std::uint64_t> v = parse_unsigned(std::getenv("SEQENG_LOT"));
  return v;
}
std::uint64_t budget_lot() {
  static const std::uint64_t v = [] {
    const auto mib = parse_unsigned(std::getenv("SEQENG_LOT_MEM"));
    return mib ? *mib * (1ull << 20) : kDefaultBudget;  // unsigned arithmetic wraps as stated
  }();
  return v;
}
bool tracer_lot() {
  static const bool v = std::getenv("SEQENG_LOT_TRACE") != nullptr;
  return v;
}


std::size_t chunk_length(const std::vector<input::Sequence>& queries, std::size_t num_threads) {
  if (const auto& lot = taille_lot()) return static_cast<std::size_t>(*lot);
  const std::size_t n = queries.size();
  const std::size_t t = fils_effectifs(num_threads);
  std::size_t longest = 0;
  for (const auto& q : queries) longest = std::max(longest, q.seq.size());
  const std::uint64_t budget = budget_lot();
  const std::size_t k = chunk_size(n, t, longest, budget);
  if (tracer_lot()) {
    const std::uint64_t r = query_memory(longest);
    const std::uint64_t by_budget = budget / (2 * t * r) + 1;
    const std::string line =
        fmt::format("[lot] k={} n={} fils={} len_max={} R={:.2f}Mio budget={}Mio par_budget={} par_repartition={}\n", k,
                    n, t, longest, static_cast<double>(r) / 1048576.0, budget >> 20, by_budget, (n + t - 1) / t);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return k;
}

// Plus and minus strand with the query information they share.
struct Strands {
  std::vector<std::uint8_t> plus, minus;
  LsearchQueryInfo info;
};

using TaskError = std::string;

std::optional<LsearchQueryInfo> strand_info(std::int32_t len) {
  auto qi = LsearchQueryInfo::create(LsearchProgram::Lsearchn, 1);
  if (!qi) return std::nullopt;
  for (std::size_t c = 0; c + 1 < qi->contexts.size(); c += 2) {
    qi->contexts[c].query_offset = 0;
    qi->contexts[c].query_length = len;
    qi->contexts[c + 1].query_offset = len + 1;
    qi->contexts[c + 1].query_length = len;
  }
  qi->min_length = qi->max_length = len;
  return qi;
}

struct SearchInputs {
  const LsearchOptions& options;
  const SubjectMap& map;
  const SubjectList& list;
  std::int64_t db_length;
  std::int64_t db_num_seqs;
  const SubjectReader& reader;
  std::size_t hitlist_size;
  const SubjectWords* words;
};

// Queries of at least this many letters are encoded in blocks of this size, side by side.
constexpr std::size_t kSpreadEncodeLetters = std::size_t{1} << 20;

// The plus and minus strands of `queries` in `buffer`: the plus strands in order, then the
// minus strands in the same order. Each lane encodes its chunks into one buffer of its own,
// so that only its first chunk touches fresh memory.
std::vector<ByteSpan> encode_strands(std::span<const input::Sequence> queries, search::detail::LargeBuffer& buffer) {
  const std::size_t m = queries.size();
  std::size_t letters = 0;
  for (const input::Sequence& q : queries) letters += q.seq.size();
  buffer.resize(2 * letters);
  std::vector<ByteSpan> strands(2 * m);
  std::uint8_t* plus = buffer.data();
  std::uint8_t* minus = buffer.data() + letters;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t n = queries[i].seq.size();
    // A genome-sized query is encoded in blocks over the workers: letter by letter the same
    // work, and its fresh pages are faulted in side by side.
    const std::size_t blocks = n >= kSpreadEncodeLetters ? (n + kSpreadEncodeLetters - 1) / kSpreadEncodeLetters : 1;
    const std::span<const std::uint8_t> letters = queries[i].seq;
    for_each_block(blocks, blocks > 1 && spread_over_workers(), [&](std::size_t first, std::size_t last) {
      for (std::size_t b = first; b < last; ++b) {
        const std::size_t from = b * n / blocks, to = (b + 1) * n / blocks;
        encode_nucl_query_into(letters.subspan(from, to - from), plus + from);
        lsearchna_revcomp_into(ByteSpan(plus + from, to - from), minus + (n - to));
      }
    });
    strands[i] = ByteSpan(plus, n);
    strands[m + i] = ByteSpan(minus, n);
    plus += n;
    minus += n;
  }
  return strands;
}

Expected<LsearchHSPResults, TaskError> rechercher_une_requete(const input::Sequence& q, const SearchInputs& in,
                                                              search::detail::LargeBuffer& buffer) {
  const auto len = static_cast<std::int32_t>(q.seq.size());
  const auto info = strand_info(len);
  if (!info) return unexpected(TaskError("LsearchQueryInfo::new a échoué"));
  const std::vector<ByteSpan> strands = encode_strands(std::span(&q, 1), buffer);
  const ByteSpan plus = strands[0], minus = strands[1];
  // The two strands are two independent searches.
  std::optional<Expected<LsearchHSPResults, SetupError>> fwd, rev;
  run_both(
      spread_over_workers(),
      [&] {
        fwd = run_full_search_shared(in.options, plus, std::nullopt, *info, in.map, &in.list, in.db_length,
                                     in.db_num_seqs, in.reader);
      },
      [&] {
        rev = run_full_search_shared(in.options, minus, std::nullopt, *info, in.map, &in.list, in.db_length,
                                     in.db_num_seqs, in.reader);
      });
  if (!*fwd) return unexpected(fmt::format("run_full_search_shared brin+ : {}", fwd->error().message()));
  if (!*rev) return unexpected(fmt::format("run_full_search_shared brin\u2212 : {}", rev->error().message()));
  LsearchHSPResults out = std::move(*fwd).value();
  merge_rc_into_fwd(out, std::move(*rev).value(), len, in.hitlist_size);
  return out;
}

Expected<std::vector<LsearchHSPResults>, TaskError> search_chunk(const std::vector<input::Sequence>& queries,
                                                                 std::size_t begin, std::size_t end, bool batch,
                                                                 const SearchInputs& in,
                                                                 search::detail::LargeBuffer& buffer) {
  name_worker_thread();
  const std::size_t m = end - begin;
  if (batch) {
    const std::vector<ByteSpan> strands = encode_strands(std::span(queries).subspan(begin, m), buffer);
    std::vector<std::pair<ByteSpan, LsearchQueryInfo>> pairs;
    pairs.reserve(2 * m);
    for (std::size_t s = 0; s < 2 * m; ++s) {
      auto info = strand_info(static_cast<std::int32_t>(strands[s].size()));
      if (!info) return unexpected(TaskError("LsearchQueryInfo::new a échoué"));
      pairs.emplace_back(strands[s], std::move(*info));
    }
    auto r =
        run_full_search_batch(in.options, pairs, in.map, &in.list, in.db_length, in.db_num_seqs, in.reader, in.words);
    if (!r) return unexpected(fmt::format("run_full_search_batch : {}", r.error().message()));
    if (r->has_value()) {
      std::vector<LsearchHSPResults>& all = **r;
      std::vector<LsearchHSPResults> out;
      out.reserve(m);
      for (std::size_t i = 0; i < m; ++i) {
        merge_rc_into_fwd(all[i], std::move(all[m + i]), static_cast<std::int32_t>(queries[begin + i].seq.size()),
                          in.hitlist_size);
        out.push_back(std::move(all[i]));
      }
      return out;
    }
  }
  std::vector<LsearchHSPResults> out;
  out.reserve(m);
  for (std::size_t i = begin; i < end; ++i) {
    auto r = rechercher_une_requete(queries[i], in, buffer);
    if (!r) return unexpected(r.error());
    out.push_back(std::move(r).value());
  }
  return out;
}

// How many chunks are searched at once (lanes) on a pool of `workers`. Each chunk in flight
// holds the word tables of its strands, built on its lane's worker and then read by every
// worker that shares its subjects. Fewer lanes than workers keep the tables and work spaces
// few: every lane's first chunk faults its arrays in afresh, which the system zeroes at a
// rate that does not grow with the threads (on a virtual machine a lane's first chunk takes
// several times its later ones). Too few lanes leave workers waiting while the lanes build
// tables and join their spread stages: half as many lanes as workers ran as fast as one a
// worker (also with compact tables), with two thirds of the memory. With three workers or
// fewer, each chunk stays on its worker.
std::size_t chunks_in_flight(std::size_t workers) {
  if (workers <= 3) return workers;
  return (workers + 1) / 2;
}

// What becomes of a chunk's results, on the lane that searched it: the first query's index
// and the chunk's results in query order.
using ChunkDone = std::function<void(std::size_t, std::vector<LsearchHSPResults>&)>;

// The chunks of a run: `c` queries each (the last may hold fewer), their letters, and the
// order they start in, longest first (ties in query order).
struct ChunkPlan {
  std::size_t c = 1;
  std::vector<std::size_t> letters;
  std::vector<std::size_t> order;
  std::size_t total = 0;
};

ChunkPlan plan_chunks(const std::vector<input::Sequence>& queries, std::size_t chunk_length) {
  ChunkPlan plan;
  const std::size_t n = queries.size();
  plan.c = chunk_length == 0 ? 1 : chunk_length;
  const std::size_t chunks = (n + plan.c - 1) / plan.c;
  plan.letters.assign(chunks, 0);
  for (std::size_t i = 0; i < n; ++i) plan.letters[i / plan.c] += queries[i].seq.size();
  for (const std::size_t l : plan.letters) plan.total += l;
  plan.order.resize(chunks);
  for (std::size_t j = 0; j < chunks; ++j) plan.order[j] = j;
  std::stable_sort(plan.order.begin(), plan.order.end(),
                   [&](std::size_t a, std::size_t b) { return plan.letters[a] > plan.letters[b]; });
  return plan;
}

// The chunks order[from, to) on `lanes` lanes of the pool, each lane taking the next chunk
// when its own is done; the first error raised ends the run. A lane's chunk spreads over the
// workers that no lane holds, and over every worker once no chunk is left to start.
Expected<bool, TaskError> run_lanes(base::ThreadPool& pool, const std::vector<input::Sequence>& queries,
                                    std::size_t chunk_length, const ChunkPlan& plan, std::size_t from, std::size_t to,
                                    std::size_t lanes, const SearchInputs& in, const ChunkDone& done,
                                    std::vector<search::detail::LargeBuffer>& buffers) {
  const std::size_t n = queries.size();
  const auto workers = static_cast<std::size_t>(std::max(pool.threads(), 1));
  const bool own_worker = lanes == workers;
  std::atomic<std::size_t> next{from};
  std::atomic<bool> failed{false};
  auto ran = map_in_order<bool, TaskError>(pool, lanes, 1, [&](std::size_t lane) -> Expected<bool, TaskError> {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return true;
      const std::size_t started = next.fetch_add(1, std::memory_order_relaxed);
      if (started >= to) return true;
      const std::size_t chunk = plan.order[started];
      const KeepSearchOnThread keep(own_worker && to - started > workers);
      const std::size_t begin = chunk * plan.c;
      auto r = search_chunk(queries, begin, std::min(n, begin + plan.c), chunk_length != 0, in, buffers[lane]);
      if (!r) {
        failed.store(true, std::memory_order_relaxed);
        return unexpected(r.error());
      }
      done(begin, *r);
    }
  });
  if (!ran) return unexpected(ran.error());
  return true;
}

// Runs the chunks of `chunk_length` queries (0 counts as 1) on the pool, handing each chunk's
// results to `done` as soon as they are in; the first error raised ends the run. A chunk
// holding more letters than a worker's share of the whole run (a finished chromosome beside
// its plasmids) cannot be balanced by lanes of whole chunks: such chunks are searched first,
// one at a time, each spread over every worker, as a run of that chunk alone searches it (its
// memory then stands alone too). The others then start longest first, so that the last ones to
// start are the shortest, on a few lanes (chunks_in_flight). The report does not depend on any
// of this.
Expected<bool, TaskError> search_chunks(base::ThreadPool& pool, const std::vector<input::Sequence>& queries,
                                        std::size_t chunk_length, const SearchInputs& in, const ChunkDone& done) {
  const ChunkPlan plan = plan_chunks(queries, chunk_length);
  const std::size_t chunks = plan.order.size();
  const auto workers = static_cast<std::size_t>(std::max(pool.threads(), 1));
  std::size_t alone = 0;
  while (alone < chunks && plan.letters[plan.order[alone]] * workers > plan.total) ++alone;
  std::vector<search::detail::LargeBuffer> buffers(
      std::max<std::size_t>(1, std::min(chunks, chunks_in_flight(workers))));
  auto first = run_lanes(pool, queries, chunk_length, plan, 0, alone, 1, in, done, buffers);
  if (!first) return first;
  // The large tables the first chunks let go are kept for a next table of their size, which
  // the shorter chunks seldom build: they go, so that the rest's memory takes their place.
  if (alone > 0 && alone < chunks) trim_zeroed_storage();
  const std::size_t lanes = std::min(chunks - alone, chunks_in_flight(workers));
  return run_lanes(pool, queries, chunk_length, plan, alone, chunks, lanes, in, done, buffers);
}

// The subjects' letters as the gapped stages read them (ambiguity codes restored), decoded at
// a subject's first use and kept for the run. A subject reaches those stages once for every
// query strand that seeds it: a screening run of a hundred contigs decoded each of its genes
// a few hundred times. A database past the budget is decoded at each use, as it holds more
// than a run should keep beside its tables.
class DecodedSubjects {
 public:
  static constexpr std::uint64_t kKeepBudget = 64ull << 20;

  explicit DecodedSubjects(const db::MultiVolDb& database)
      : database_(database),
        count_(database.total_length <= kKeepBudget ? database.total_seqs : 0),
        slots_(count_ ? std::make_unique<Slot[]>(count_) : nullptr) {}

  SharedSeq get(std::uint32_t oid) const {
    if (oid >= count_) return decode(oid);
    Slot& slot = slots_[oid];
    std::call_once(slot.once, [&] { slot.seq = decode(oid); });
    return slot.seq;
  }

 private:
  struct Slot {
    std::once_flag once;
    SharedSeq seq;
  };

  SharedSeq decode(std::uint32_t oid) const {
    const auto where = database_.locate(oid);
    if (!where) return nullptr;
    auto r = db::get_nucl_seq_lsearchna(database_.volumes[where->first], where->second);
    if (!r) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(r).value());
  }

  const db::MultiVolDb& database_;
  std::uint32_t count_;
  std::unique_ptr<Slot[]> slots_;
};

// The subjects' word index, for a run of several chunks whose tables read words of the index's
// width at every position (a word size of at most 11): each chunk then looks its words up
// rather than scanning every subject. Up to kIndexLetters letters of database (five bytes a
// letter, and 16 MiB for the word starts). The chunks of a large query scan (the driver leaves
// their tables to the scan): only the others count. The index's build costs about what 6 or 7
// scans of the subjects cost for such chunks, and its memory stands beside the whole run, so it
// is made for kIndexChunks of them or more (a finished genome's handful of plasmids scans).
constexpr std::uint64_t kIndexLetters = 32ull << 20;
constexpr std::uint32_t kIndexWidth = 11;
constexpr std::size_t kIndexChunks = 8;

std::optional<SubjectWords> subject_words_for(const LsearchOptions& options, const db::MultiVolDb& database,
                                              const SubjectList& subjects, const std::vector<input::Sequence>& queries,
                                              std::size_t chunk_length) {
  if (options.use_na_lookup != 0 || options.word_size > static_cast<std::int32_t>(kIndexWidth)) return std::nullopt;
  if (database.total_length > kIndexLetters || chunk_length == 0) return std::nullopt;
  std::size_t served = 0;
  for (std::size_t begin = 0; begin < queries.size(); begin += chunk_length) {
    const auto end = queries.begin() + static_cast<std::ptrdiff_t>(std::min(queries.size(), begin + chunk_length));
    served += std::all_of(queries.begin() + static_cast<std::ptrdiff_t>(begin), end,
                          [](const input::Sequence& q) { return q.seq.size() <= kMbLargeQuery; });
  }
  if (served < kIndexChunks) return std::nullopt;
  return SubjectWords::build(subjects, kIndexWidth);
}

void print_stage_profile(double build_ms, double write_ms) {
  using namespace stage_counters;
  const auto ms = [](const std::atomic<std::uint64_t>& c) { return static_cast<double>(c.load()) / 1e6; };
  const std::string line = fmt::format(
      "[stages] build={:.0f}ms (sort={:.0f} meta={:.0f} hsp={:.0f} push={:.0f} sujets={} hits={}) write={:.0f}ms\n",
      build_ms, ms(SORT_NS), ms(META_NS), ms(HSP_NS), ms(PUSH_NS), SUBJECTS.load(), HITS.load(), write_ms);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

LsearchOptions build_options(const LsearchnArgs& a) {
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.word_size = a.common.word_size.value_or(28);
  o.reward = a.reward;
  o.penalty = a.penalty;
  o.gap_open = a.common.gap_open.value_or(0);
  o.gap_extend = a.common.gap_extend.value_or(0);
  const bool affine = a.common.gap_open && *a.common.gap_open > 0;
  o.gap_x_dropoff = affine ? 30.0 : 25.0;
  o.min_diag_separation = affine ? 50 : 6;
  // Without gap costs the gapped stages run the greedy aligner.
  o.greedy_prelim = !affine;
  o.greedy_traceback = !affine;
  o.gap_x_dropoff_final = 100.0;
  o.gap_trigger = 27.0;
  o.x_dropoff = a.common.xdrop_ungap.value_or(0.0);
  o.gapped = !a.ungapped;
  o.evalue = a.common.evalue;
  o.hitlist_size = std::max(1, a.common.max_target_seqs);
  o.max_hsps = 0;
  o.percent_identity = a.perc_identity;
  o.qcov_hsp_perc = a.common.qcov_hsp_perc;
  o.culling_limit = a.common.culling_limit;
  const DustSetting dust = parse_dust(a.dust);
  if (dust.on) o.query_setup.dust = DustOptions{dust.level, dust.window, dust.linker};
  o.query_setup.dust_seed_mask = dust.on;
  o.query_setup.seg.reset();
  o.query_setup.lcase_masking = a.mask_lookup_only;
  o.query_setup.strand = 3;
  o.query_setup.query_genetic_code = 1;
  o.db_genetic_code = 1;
  o.matrix_name.clear();
  o.threshold = 0.0;
  o.window_size = 0;
  o.comp_based_stats = 0;
  o.use_na_lookup = 0;
  o.reserved_scoring_on = false;
  return o;
}

DustSetting parse_dust(std::string_view text) {
  if (text == "yes") return {};
  if (text == "no") return DustSetting{false, 20, 64, 1};
  const std::vector<std::string_view> pieces = detail::split_blanks(text);
  if (pieces.size() != 3) return {};
  const auto l = detail::parse_i32(pieces[0]), w = detail::parse_i32(pieces[1]), k = detail::parse_i32(pieces[2]);
  if (!l || !w || !k) return {};
  return DustSetting{true, *l, *w, *k};
}

std::uint64_t query_memory(std::size_t longest) {
  const double x = static_cast<double>(longest > 10 ? longest - 10 : 0);
  const auto cells = static_cast<std::uint64_t>(std::trunc(4096.0 * (1.0 - std::exp(-x / 4096.0))));
  return 4096 * cells + 4 * static_cast<std::uint64_t>(longest) + 540676;
}

std::size_t chunk_size(std::size_t n, std::size_t threads, std::size_t longest, std::uint64_t budget) {
  const std::size_t t = std::max<std::size_t>(threads, 1);
  const std::uint64_t r = query_memory(longest);
  const std::uint64_t by_budget = budget / (2 * t * r) + 1;
  const std::uint64_t by_spread = (n + t - 1) / t;
  const std::uint64_t k = std::min(by_spread, by_budget);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(k, 1, 32));
}

void merge_rc_into_fwd(LsearchHSPResults& plus, LsearchHSPResults minus, std::int32_t qlen, std::size_t hitlist_size) {
  if (minus.hitlists.empty() || !minus.hitlists.front()) return;
  if (plus.hitlists.empty()) plus.hitlists.resize(1);
  if (!plus.hitlists.front()) plus.hitlists.front() = LsearchHitList::create(hitlist_size);
  LsearchHitList& target = *plus.hitlists.front();
  for (LsearchHSPList& src : std::move(*minus.hitlists.front()).into_sorted_hsplists()) {
    LsearchHSPList list = LsearchHSPList::create(0);
    list.oid = src.oid;
    for (LsearchHSP& hsp : src.hsps) {
      LsearchHSP h = std::move(hsp);
      const std::int32_t off = h.query.offset, end = h.query.end;
      h.query.offset = qlen - end;
      h.query.end = qlen - off;
      h.query.frame = -1;
      h.subject.frame = -1;
      list.save_hsp(std::move(h));
    }
    if (!list.hsps.empty()) target.update(std::move(list));
  }
}

void run(LsearchnArgs args) {
  std::optional<detail::RunInputs> opened =
      detail::open_run(args.common, kProgram, kTarget, false, "séquences requête", true);
  if (!opened) return;
  const std::string& db_name = opened->db_name;
  const std::vector<input::Sequence>& queries = opened->queries;
  const db::MultiVolDb& database = opened->database;

  const SubjectList subjects = std::move(*opened->subjects);
  const LsearchOptions options = build_options(args);
  const std::size_t hitlist_size = static_cast<std::size_t>(std::max(1, args.common.max_target_seqs));
  SubjectMap map;
  map.reserve(subjects.size());
  for (const auto& [oid, seq] : subjects) map.emplace(oid, seq);
  const DecodedSubjects decoded(database);
  const SubjectReader reader = [&decoded](std::uint32_t oid) { return decoded.get(oid); };

  reset_profile();
  const auto start = detail::Clock::now();
  const std::size_t k = chunk_length(queries, args.common.num_threads);
  std::unique_ptr<base::ThreadPool> pool = worker_pool(args.common.num_threads);
  const std::optional<SubjectWords> words = subject_words_for(options, database, subjects, queries, k);
  const SearchInputs in{options,
                        map,
                        subjects,
                        static_cast<std::int64_t>(database.total_length),
                        static_cast<std::int64_t>(database.total_seqs),
                        reader,
                        hitlist_size,
                        words ? &*words : nullptr};
  // Each query's report entry is assembled as soon as its chunk's results are in, as a task
  // of its own that any free worker takes while the lanes search on (the results are then let
  // go); with every worker on a lane, the entries wait for the first worker done.
  const bool stage = stage_counters::enabled();
  const bool aligned_rows = shows_aligned_rows(args.common.outfmt);
  LsearchResults report = lsearch_results_frame(queries.size(), database, options, "2.17.0+", db_name);
  std::atomic<std::uint64_t> build_ns{0};
  tbb::task_group assembly;
  const ChunkDone assemble = [&](std::size_t first, std::vector<LsearchHSPResults>& results) {
    assembly.run([&, first, chunk = std::make_shared<std::vector<LsearchHSPResults>>(std::move(results))] {
      const auto t = detail::Clock::now();
      for (std::size_t j = 0; j < chunk->size(); ++j)
        assemble_query_results(report.queries[first + j], &(*chunk)[j], queries[first + j], database, options,
                               aligned_rows);
      if (stage) build_ns.fetch_add(static_cast<std::uint64_t>(detail::elapsed_ms(t) * 1e6), std::memory_order_relaxed);
    });
  };
  auto searched = search_chunks(*pool, queries, k, in, assemble);
  // No table is built after the search: the tables kept for the next chunk are let go
  // rather than held beside the report entries still to assemble.
  trim_zeroed_storage();
  pool->run([&] { assembly.wait(); });
  if (!searched) throw base::Error(searched.error());
  pool.reset();
  print_profile(detail::elapsed_ms(start));
  if (detail::prelim_profile_requested()) print_prelim_profile();

  const auto t_write = detail::Clock::now();
  detail::write_report(report, args.common);
  if (stage) print_stage_profile(static_cast<double>(build_ns.load()) / 1e6, detail::elapsed_ms(t_write));
}

}  // namespace orvan::search::cli::lsearchn
