/*
 * Builds the scoring block of a search: a shared score matrix with the Karlin parameters that go
 * with it. The two factories look up gapped rows by gap cost; the ungapped slots come from a table
 * for nucleotides and from a calculation for proteins. The recompute methods then replace ungapped
 * values using the block's own matrix, so they need a block whose matrix is already set.
 * Parameters sit behind shared pointers to constants, so a replacement swaps pointers and leaves
 * other holders' values alone. QueryKarlinCache lets queries of equal composition share one
 * calculation across threads.
 */
#include "orvan/search/stat/score_blk.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>

#include "orvan/search/stat/query_karlin.hpp"

namespace orvan::search {
namespace {

// Published ungapped (gap costs 0 / 0) and gapped parameters of the nucleotide scoring
// pairs; theta is kept for completeness and never read.
const NuclParamRow k1_1[] = {{3, 2, 1.09, 0.31, 0.55, 2, -2, 99},   {2, 2, 1.07, 0.27, 0.49, 2.2, -3, 97},
                             {1, 2, 1.02, 0.21, 0.36, 2.8, -6, 92}, {0, 2, 0.8, 0.064, 0.17, 4.8, -16, 72},
                             {4, 1, 1.08, 0.28, 0.54, 2, -2, 98},   {3, 1, 1.06, 0.25, 0.46, 2.3, -4, 96},
                             {2, 1, 0.99, 0.17, 0.3, 3.3, -10, 90}};
const NuclParamRow k1_2[] = {{0, 0, 1.28, 0.46, 0.85, 1.5, -2, 96}, {2, 2, 1.33, 0.62, 1.1, 1.2, 0, 99},
                             {1, 2, 1.3, 0.52, 0.93, 1.4, -2, 97},  {0, 2, 1.19, 0.34, 0.66, 1.8, -3, 89},
                             {3, 1, 1.32, 0.57, 1, 1.3, -1, 99},    {2, 1, 1.29, 0.49, 0.92, 1.4, -1, 96},
                             {1, 1, 1.14, 0.26, 0.52, 2.2, -5, 85}};
const NuclParamRow k1_3[] = {{0, 0, 1.374, 0.711, 1.31, 1.05, 0, 100}, {2, 2, 1.37, 0.7, 1.2, 1.1, 0, 99},
                             {1, 2, 1.35, 0.64, 1.1, 1.2, -1, 98},     {0, 2, 1.25, 0.42, 0.83, 1.5, -2, 91},
                             {2, 1, 1.34, 0.6, 1.1, 1.2, -1, 97},      {1, 1, 1.21, 0.34, 0.71, 1.7, -2, 88}};
const NuclParamRow k1_4[] = {{0, 0, 1.383, 0.738, 1.36, 1.02, 0, 100},
                             {1, 2, 1.36, 0.67, 1.2, 1.1, 0, 98},
                             {0, 2, 1.26, 0.43, 0.9, 1.4, -1, 91},
                             {2, 1, 1.35, 0.61, 1.1, 1.2, -1, 98},
                             {1, 1, 1.22, 0.35, 0.72, 1.7, -3, 88}};
const NuclParamRow k1_5[] = {{0, 0, 1.39, 0.747, 1.38, 1, 0, 100}, {3, 3, 1.39, 0.747, 1.38, 1, 0, 100}};
const NuclParamRow k2_3[] = {{0, 0, 0.55, 0.21, 0.46, 1.2, -5, 87},   {4, 4, 0.63, 0.42, 0.84, 0.75, -2, 99},
                             {2, 4, 0.615, 0.37, 0.72, 0.85, -3, 97}, {0, 4, 0.55, 0.21, 0.46, 1.2, -5, 87},
                             {3, 3, 0.615, 0.37, 0.68, 0.9, -3, 97},  {6, 2, 0.63, 0.42, 0.84, 0.75, -2, 99},
                             {5, 2, 0.625, 0.41, 0.78, 0.8, -2, 99},  {4, 2, 0.61, 0.35, 0.68, 0.9, -3, 96},
                             {2, 2, 0.515, 0.14, 0.33, 1.55, -9, 81}};
const NuclParamRow k2_5[] = {{0, 0, 0.675, 0.65, 1.1, 0.6, -1, 99},
                             {2, 4, 0.67, 0.59, 1.1, 0.6, -1, 98},
                             {0, 4, 0.62, 0.39, 0.78, 0.8, -2, 91},
                             {4, 2, 0.67, 0.61, 1, 0.65, -2, 98},
                             {2, 2, 0.56, 0.32, 0.59, 0.95, -4, 82}};
const NuclParamRow k2_7[] = {{0, 0, 0.69, 0.73, 1.34, 0.515, 0, 100},
                             {2, 4, 0.68, 0.67, 1.2, 0.55, 0, 99},
                             {0, 4, 0.63, 0.43, 0.9, 0.7, -1, 91},
                             {4, 2, 0.675, 0.62, 1.1, 0.6, -1, 98},
                             {2, 2, 0.61, 0.35, 0.72, 1.7, -3, 88}};
const NuclParamRow k3_2[] = {{5, 5, 0.208, 0.03, 0.072, 2.9, -47, 77}};
const NuclParamRow k3_4[] = {{6, 3, 0.389, 0.25, 0.56, 0.7, -5, 95},  {5, 3, 0.375, 0.21, 0.47, 0.8, -6, 92},
                             {4, 3, 0.351, 0.14, 0.35, 1, -9, 86},    {6, 2, 0.362, 0.16, 0.45, 0.8, -4, 88},
                             {5, 2, 0.33, 0.092, 0.28, 1.2, -13, 81}, {4, 2, 0.281, 0.046, 0.16, 1.8, -23, 69}};
const NuclParamRow k4_5[] = {{0, 0, 0.22, 0.061, 0.22, 1, -15, 74},
                             {6, 5, 0.28, 0.21, 0.47, 0.6, -7, 93},
                             {5, 5, 0.27, 0.17, 0.39, 0.7, -9, 90},
                             {4, 5, 0.25, 0.1, 0.31, 0.8, -10, 83},
                             {3, 5, 0.23, 0.065, 0.25, 0.9, -11, 76}};
const NuclParamRow k5_4[] = {{10, 6, 0.163, 0.068, 0.16, 1, -19, 85}, {8, 6, 0.146, 0.039, 0.11, 1.3, -29, 76}};

// The tolerance of 0.5 amounts to equality for whole-number costs. The result points into the
// table given, and null means the pair of costs has no row.
const NuclParamRow* find_nucl_row(std::span<const NuclParamRow> t, double open, double extend) {
  for (const auto& r : t)
    if (std::fabs(r.gap_open - open) < 0.5 && std::fabs(r.gap_extend - extend) < 0.5) return &r;
  return nullptr;
}

// Base sets of the lsearchna codes (A 1, C 2, G 4, T 8) and their sizes.
constexpr std::uint8_t kBaseMask[16] = {1, 2, 4, 8, 5, 10, 3, 12, 9, 6, 14, 13, 11, 7, 15, 0};
constexpr int kDegeneracy[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 0};
// Lies below the -32767 cut-off in ScoreFreq::from_two_freqs, so cells holding it never enter the
// score distribution.
constexpr std::int32_t kMinusInfinity = -1073741824;

// f1 weights the matrix rows and f2 its columns. An error from either stage, the score
// distribution or the parameter calculation, is handed back unchanged.
KarlinResult<Karlin> karlin_of(const ScoreMatrix& m, std::span<const double> f1, std::span<const double> f2) {
  auto sf = ScoreFreq::from_two_freqs(m, f1, f2);
  if (!sf) return unexpected(sf.error());
  return ungapped_calc(*sf);
}

KarlinPtr share(const Karlin& k) { return std::make_shared<const Karlin>(k); }

// The ungapped block of a protein query's residue frequencies, shared.
KarlinResult<KarlinPtr> query_block_of(const ScoreMatrix& m, std::span<const double> freqs) {
  auto k = karlin_of(m, freqs, standard_aa_background());
  if (!k) return unexpected(k.error());
  return share(*k);
}

}  // namespace

// Matches the pair exactly, without reducing it: 1/-2 has a table, while 2/-4 gets the empty span.
// The rows are static, so a returned span stays valid for the whole run.
std::span<const NuclParamRow> nucl_param_table(std::int32_t reward, std::int32_t penalty) {
  struct Entry {
    int r, p;
    std::span<const NuclParamRow> rows;
  };
  static const Entry kTables[] = {{1, -1, k1_1}, {1, -2, k1_2}, {1, -3, k1_3}, {1, -4, k1_4},
                                  {1, -5, k1_5}, {2, -3, k2_3}, {2, -5, k2_5}, {2, -7, k2_7},
                                  {3, -2, k3_2}, {3, -4, k3_4}, {4, -5, k4_5}, {5, -4, k5_4}};
  for (const auto& e : kTables)
    if (e.r == reward && e.p == penalty) return e.rows;
  return {};
}

// Builds the 16x16 matrix over the lsearchna codes. Two codes that share a base score the average
// of one match and d - 1 mismatches, where d is the size of the larger base set; codes with no
// common base score the plain penalty.
ScoreMatrix nucl_block_matrix(std::int32_t reward, std::int32_t penalty) {
  std::vector<std::vector<std::int32_t>> rows(16, std::vector<std::int32_t>(16));
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      if (kBaseMask[i] & kBaseMask[j]) {
        // Codes are ordered by growing set size up to 14, so the larger index gives the larger
        // set. With 1/-3, code 0 against code 14 has d = 4 and scores (3 * -3 + 1) / 4 = -2.
        const int d = std::max(1, kDegeneracy[std::max(i, j)]);
        // std::round sends halves away from zero: with 1/-2, code 0 against code 4 gives -0.5,
        // stored as -1.
        rows[i][j] = static_cast<std::int32_t>(std::round(static_cast<double>((d - 1) * penalty + reward) / d));
      } else {
        rows[i][j] = penalty;
      }
    }
  }
  // Has to follow the main loop, which gave code 15 the ordinary penalty because its base set is
  // empty.
  for (int i = 0; i < 16; ++i) rows[15][i] = rows[i][15] = kMinusInfinity;
  return ScoreMatrix::from_vecs(rows);
}

// Only a reward/penalty pair without a table is an error. Gap costs without a row merely leave
// kbp_gap as the default block has it, so callers have to check it before using gapped statistics.
KarlinResult<ScoreBlk> ScoreBlk::new_lsearchn(std::int16_t reward, std::int16_t penalty, std::int32_t gap_open,
                                              std::int32_t gap_extend) {
  const auto table = nucl_param_table(reward, penalty);
  if (table.empty())
    return unexpected(KarlinError::invalid_parameter("reward=" + std::to_string(reward) + "/penalty=" +
                                                     std::to_string(penalty) + " : paramètres nucl non supportés"));
  const NuclParamRow* ug = find_nucl_row(table, 0, 0);
  // Some tables, such as k1_1 and k5_4, have no 0/0 row, and their first row is used instead;
  // reordering those rows would therefore change the ungapped values.
  if (ug == nullptr) ug = &table.front();
  ScoreBlk blk;
  const KarlinPtr ungapped = share(Karlin::from_lambda_k_h(ug->lambda, ug->k, ug->h));
  if (const NuclParamRow* g = find_nucl_row(table, gap_open, gap_extend)) {
    blk.kbp_gap =
        share(Karlin{g->lambda, g->k, std::log(g->k), g->h, g->lambda > 0 ? g->alpha / g->lambda : 0.0, g->beta});
  }
  blk.matrix = std::make_shared<const ScoreMatrix>(nucl_block_matrix(reward, penalty));
  // The pair is compared in lowest terms with the penalty's sign turned: 2/-7 becomes r = 2, p = 7
  // and sets the flag, while 4/-5 leaves it off.
  const int gcd = std::gcd(static_cast<int>(reward), -static_cast<int>(penalty));
  const int r = gcd > 0 ? reward / gcd : reward, p = gcd > 0 ? -penalty / gcd : -penalty;
  blk.round_scores_even = (r == 3 && p == 4) || (r == 2 && (p == 3 || p == 5 || p == 7));
  blk.kbp_std.fill(ungapped);
  blk.kbp_ideal = ungapped;
  return blk;
}

// Letter case in the name does not matter for the matrix. An unknown name or a failed ungapped
// calculation is returned as an error, but gap costs without a parameter row are not: kbp_gap then
// keeps its default.
KarlinResult<ScoreBlk> ScoreBlk::new_lsearchp(std::string_view matrix_name, std::int32_t gap_open,
                                              std::int32_t gap_extend) {
  std::string upper(matrix_name);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (upper.empty()) upper = "BLOSUM62";
  ScoreMatrix m;
  if (upper == "PAM30")
    m = pam30();
  else if (upper == "PAM70")
    m = pam70();
  else if (upper == "BLOSUM45")
    m = blosum45();
  else if (upper == "BLOSUM50")
    m = blosum50();
  else if (upper == "BLOSUM62")
    m = blosum62();
  else if (upper == "BLOSUM80")
    m = blosum80();
  else
    return unexpected(KarlinError::invalid_parameter("matrice inconnue : " + upper));

  // The matrix's parameters under the standard background are the same for every query: they
  // are worked out once per matrix and process (every search set-up asked for them again).
  // The matrix itself is shared the same way: a batch's queries then read one copy in their
  // extensions instead of one each, which crowded the first-level cache beside the word table.
  static std::mutex ideal_lock;
  // Both maps are guarded by ideal_lock and keyed by the upper-cased name. Names are checked
  // against the six matrices above first, so neither map can grow past six entries.
  static std::map<std::string, Karlin, std::less<>> ideal_of;
  static std::map<std::string, std::shared_ptr<const ScoreMatrix>, std::less<>> matrix_of;
  std::optional<Karlin> ideal;
  std::shared_ptr<const ScoreMatrix> shared;
  {
    const std::lock_guard<std::mutex> hold(ideal_lock);
    // Hits are copied out so that the lock is released before the slow calculation below.
    if (auto it = ideal_of.find(upper); it != ideal_of.end()) ideal = it->second;
    if (auto it = matrix_of.find(upper); it != matrix_of.end()) shared = it->second;
  }
  // This step reads m and so has to come before the block below, which moves m away. A failure is
  // not stored, so the next call tries again; if two threads compute at once, emplace keeps the
  // first result.
  if (!ideal) {
    const auto& bg = standard_aa_background();
    auto k = karlin_of(m, bg, bg);
    if (!k) return unexpected(k.error());
    ideal = *k;
    const std::lock_guard<std::mutex> hold(ideal_lock);
    ideal_of.emplace(upper, *k);
  }
  if (!shared) {
    auto made = std::make_shared<const ScoreMatrix>(std::move(m));
    const std::lock_guard<std::mutex> hold(ideal_lock);
    // Two set-ups may make it at once: both keep the first one stored.
    shared = matrix_of.emplace(upper, std::move(made)).first->second;
  }
  ScoreBlk blk;
  blk.kbp_std.fill(share(*ideal));
  blk.kbp_ideal = blk.kbp_std[0];
  if (const ProteinParamRow* g = find_param_row(protein_param_table(upper), gap_open, gap_extend)) {
    blk.kbp_gap =
        share(Karlin{g->lambda, g->k, std::log(g->k), g->h, g->lambda > 0 ? g->alpha / g->lambda : 0.0, g->beta});
  }
  // The finite-size block takes the name as given: an empty name has no table.
  auto gumbel = gumbel_blk_calc(gap_open, gap_extend, matrix_name);
  // A failed finite-size calculation does not fail the set-up; the block just keeps its default
  // gumbel.
  if (gumbel) blk.gumbel = *gumbel;
  blk.matrix = std::move(shared);
  blk.round_scores_even = false;
  return blk;
}

// Meant for a nucleotide block: the background has 16 entries and is indexed by matrix column, so
// a wider matrix would read past its end. Only kbp_ideal changes; kbp_std keeps its values.
Expected<void, KarlinError> ScoreBlk::recompute_ungapped_ideal() {
  const auto& bg = uniform_base_background();
  auto k = karlin_of(*matrix, bg, bg);
  if (!k) return unexpected(k.error());
  kbp_ideal = share(*k);
  return {};
}

// Every kbp_std slot ends up pointing to one block. On failure the function returns before the
// fill, so the earlier values stay in place.
Expected<void, KarlinError> ScoreBlk::recompute_ungapped_from_query(std::span<const std::uint8_t> query) {
  auto k = query_block_of(*matrix, prot_freqs_from_query(query));
  if (!k) return unexpected(k.error());
  kbp_std.fill(*k);
  return {};
}

// Works like the overload without a cache, but blocks may then point to parameters shared with
// other queries of the same composition.
Expected<void, KarlinError> ScoreBlk::recompute_ungapped_from_query(std::span<const std::uint8_t> query,
                                                                    QueryKarlinCache& cache) {
  auto k = cache.ungapped_of(*matrix, query);
  if (!k) return unexpected(k.error());
  kbp_std.fill(*k);
  return {};
}

// The key is the matrix scores plus the residue frequencies, not the sequence, so a query and its
// shuffled copy find the same entry.
KarlinResult<KarlinPtr> QueryKarlinCache::ungapped_of(const ScoreMatrix& matrix, std::span<const std::uint8_t> query) {
  const auto freqs = prot_freqs_from_query(query);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [scores, held] : by_matrix_) {
      if (scores != matrix.data) continue;
      if (auto it = held.find(freqs); it != held.end()) return it->second;
      // Each matrix has a single entry, so once its scores match, a missing composition cannot
      // turn up further on.
      break;
    }
  }
  // Worked out outside the lock; two threads meeting a new composition at once both work out
  // the same block, and the first kept serves every later query.
  KarlinResult<KarlinPtr> made = query_block_of(matrix, freqs);
  const std::lock_guard<std::mutex> hold(lock_);
  // The search is repeated because another thread may have added this matrix while the lock was
  // released.
  auto same =
      std::find_if(by_matrix_.begin(), by_matrix_.end(), [&](const auto& entry) { return entry.first == matrix.data; });
  if (same == by_matrix_.end()) {
    by_matrix_.emplace_back(matrix.data, Compositions{});
    // Fetched afresh because emplace_back may have invalidated earlier iterators.
    same = std::prev(by_matrix_.end());
  }
  // The result is stored unchecked, so an error is remembered too and comes back for later queries
  // of that composition. The return value is built before the lock is released.
  return same->second.emplace(freqs, std::move(made)).first->second;
}

// Counts the stored compositions over all matrices, not the matrices.
std::size_t QueryKarlinCache::size() const {
  const std::lock_guard<std::mutex> hold(lock_);
  std::size_t n = 0;
  for (const auto& entry : by_matrix_) n += entry.second.size();
  return n;
}

// The query's base frequencies weight the rows and uniform bases the columns. As in the protein
// versions, an error leaves kbp_std as it was.
Expected<void, KarlinError> ScoreBlk::recompute_ungapped_from_query_nucl(std::span<const std::uint8_t> query) {
  const auto freqs = nucl_freqs_from_query(query);
  auto k = karlin_of(*matrix, freqs, uniform_base_background());
  if (!k) return unexpected(k.error());
  kbp_std.fill(share(*k));
  return {};
}

}  // namespace orvan::search
