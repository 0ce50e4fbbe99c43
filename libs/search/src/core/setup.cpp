/*
 * Prepares a search: it lays out the contexts of a query batch, and builds the score block and
 * word lookup table for one query. The program kind picks the path: protein-scored programs are
 * tested first, then nucleotide ones, and anything else is an error. In both paths the score block
 * is built before the table, and the two are returned together or not at all. The rest turns
 * errors and sequence ids into text and frequency ratios into integer scores.
 */
#include "orvan/search/core/setup.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "orvan/search/core/numeric.hpp"
#include "orvan/search/core/profile.hpp"

namespace orvan::search {

// Contexts are stored query by query, k in a row, so the index alone gives the query and the
// frame. With k = 6, context 8 belongs to query 8 / 6 = 1 and has frame kSixFrames[2] = 3. A count
// below one yields nullopt, so a returned value covers at least one query.
std::optional<LsearchQueryInfo> LsearchQueryInfo::create(LsearchProgram program, std::int32_t num_queries) {
  if (num_queries < 1) return std::nullopt;
  static constexpr std::int8_t kSixFrames[6] = {1, 2, 3, -1, -2, -3};
  const int k = contexts_per_query(program);
  LsearchQueryInfo info;
  info.num_queries = num_queries;
  const std::int64_t n = std::int64_t{k} * num_queries;
  info.contexts.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    LsearchContextInfo& c = info.contexts[static_cast<std::size_t>(i)];
    c.query_index = static_cast<std::int32_t>(i / k);
    // Two contexts per query alternate between frames 1 and -1; for counts other than two and six,
    // the frame keeps its initial value.
    if (k == 2) {
      c.frame = i % 2 == 0 ? 1 : -1;
    } else if (k == 6) {
      c.frame = kSixFrames[i % 6];
    }
  }
  info.first_context = 0;
  info.last_context = static_cast<std::int32_t>(n - 1);
  return info;
}

// Every kind except InvalidProgram takes its text from the karlin member, including a query that
// could not be scored.
std::string SetupError::message() const {
  if (kind != Kind::InvalidProgram) return "Karlin error: " + karlin.message();
  return "Invalid program: " + text;
}

std::string LsearchError::message() const {
  switch (kind) {
    case Kind::KarlinAltschul:
      return "Karlin-Altschul error: " + text;
    case Kind::AlignmentDp:
      return "Alignment DP error: " + text;
    case Kind::Composition:
      return "Composition adjustment failed: " + text;
    case Kind::Database:
      return "Database error: " + text;
    case Kind::Io:
      return "I/O error: " + io.message();
    case Kind::AllocationTooLarge:
      return "Allocation too large: " + std::to_string(bytes) + " bytes";
    case Kind::InvalidEncoding:
      return "Invalid sequence encoding: " + text;
  }
  // Reached only if kind holds a value outside the cases above; the bare text is then returned.
  return text;
}

namespace types {
// The visitor needs an overload for each alternative of the variant, or the visit does not
// compile. A Pdb with name 1ABC and chain A gives "pdb|1ABC|A", while Other is returned without a
// prefix.
std::string SeqId::to_string() const {
  struct Visit {
    std::string operator()(const Gi& g) const { return "gi|" + std::to_string(g.number); }
    std::string operator()(const Local& l) const { return "lcl|" + l.text; }
    std::string operator()(const Pdb& p) const { return "pdb|" + p.name + "|" + std::string(1, p.chain); }
    std::string operator()(const Other& o) const { return o.text; }
  };
  return std::visit(Visit{}, value);
}
}  // namespace types

namespace {
// The clock is monotonic, so for an earlier t the difference is not negative and the unsigned cast
// cannot wrap.
std::uint64_t ns_since(std::chrono::steady_clock::time_point t) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count());
}
}  // namespace

AaLookup protein_lookup(const LsearchOptions& o, std::span<const std::uint8_t> query, const ScoreMatrix& matrix,
                        const std::optional<QueryRanges>& mask) {
  // Raised to at least 1 before the cast, as a negative size would become a huge unsigned one.
  const auto ws = static_cast<std::uint64_t>(std::max(o.word_size, 1));
  return AaLookup::build(query, matrix, ws, trunc_i32(o.threshold), mask);
}

// The mirror arguments matter only to nucleotide programs; protein_table and karlin_cache only to
// protein-scored ones.
Expected<SearchSetup, SetupError> setup_search(const LsearchOptions& o, std::span<const std::uint8_t> query,
                                               const std::optional<QueryRanges>& mask, const MbLookup* mirror_of,
                                               std::span<const std::uint8_t> mirror_query, bool protein_table,
                                               QueryKarlinCache* karlin_cache) {
  if (is_protein_scored(o.program)) {
    auto blk = ScoreBlk::new_lsearchp(o.matrix_name, o.gap_open, o.gap_extend);
    if (!blk) return unexpected(SetupError::from_karlin(blk.error()));
    ScoreBlk sbp = std::move(*blk);
    auto re = karlin_cache != nullptr ? sbp.recompute_ungapped_from_query(query, *karlin_cache)
                                      : sbp.recompute_ungapped_from_query(query);
    if (!re) return unexpected(SetupError::query_not_scored(re.error()));
    // The caller asked for no table: the score block comes with a default-constructed AaLookup.
    if (!protein_table) return SearchSetup{std::move(sbp), LookupTable(std::in_place_type<AaLookup>)};
    // Built before the return below moves sbp away, because it reads the block's matrix.
    AaLookup table = protein_lookup(o, query, *sbp.matrix, mask);
    return SearchSetup{std::move(sbp), LookupTable(std::in_place_type<AaLookup>, std::move(table))};
  }
  if (is_nucleotide_program(o.program)) {
    auto timer = std::chrono::steady_clock::now();
    auto blk = ScoreBlk::new_lsearchn(o.reward, o.penalty, o.gap_open, o.gap_extend);
    if (!blk) return unexpected(SetupError::from_karlin(blk.error()));
    ScoreBlk sbp = std::move(*blk);
    // Failures here leave the block as the recomputation left it; the search goes on.
    (void)sbp.recompute_ungapped_ideal();
    (void)sbp.recompute_ungapped_from_query_nucl(query);
    profile::setup_score_ns.fetch_add(ns_since(timer), std::memory_order_relaxed);
    timer = std::chrono::steady_clock::now();
    const std::uint32_t width = o.use_na_lookup != 0 ? 8 : 11;
    // The word is never shorter than the table's width: with width 11, a word_size of 7 becomes 11
    // and 28 stays 28.
    const std::uint32_t ws = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(o.word_size, 0)), width);
    // The empty AaLookup is a placeholder that one of the branches below replaces.
    SearchSetup setup{std::move(sbp), LookupTable(std::in_place_type<AaLookup>)};
    if (o.use_na_lookup != 0) {
      // An existing table is mirrored only if it is not itself a mirror, has the same width and
      // word size, and the two queries are reverse complements; otherwise the table is built from
      // the query.
      setup.lookup.emplace<NaLookup>(NaLookup::build(query, width, ws));
    } else if (mirror_of != nullptr && mirror_of->mirror_of == nullptr && mirror_of->table_width == width &&
               mirror_of->word_size == ws && is_reverse_complement(mirror_query, query)) {
      setup.lookup.emplace<MbLookup>(MbLookup::build_mirror(*mirror_of, mirror_query));
    } else {
      setup.lookup.emplace<MbLookup>(MbLookup::build(query, width, ws));
    }
    profile::setup_lookup_ns.fetch_add(ns_since(timer), std::memory_order_relaxed);
    return setup;
  }
  return unexpected(SetupError::invalid_program(std::string(program_name(o.program))));
}

// The score is ln(ratio) / lambda, rounded: with lambda 0.35, a ratio of 2 gives 0.693 / 0.35 =
// 1.98, so 2. Lambda must not be zero.
std::optional<std::int32_t> score_from_freq_ratio(const std::array<std::array<double, 28>, 28>& ratios, std::size_t row,
                                                  std::size_t col, double lambda) {
  if (row > 27 || col > 27) return std::nullopt;
  const double r = ratios[row][col];
  // Written as a negation so that NaN, as well as zero and negative ratios, gets the fixed score
  // instead of reaching the logarithm.
  if (!(r > 0.0)) return -32768;
  return round_i32(std::log(r) / lambda);
}

}  // namespace orvan::search
