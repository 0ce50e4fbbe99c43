// Score-only Smith-Waterman: the full-width reference, the portable form of the 8-bit
// sixteen-lane kernel and the dispatch between the two forms of that kernel.
#include <algorithm>
#include <limits>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

namespace {
// Starting value of the gap states. It lies far enough below zero that opening a gap from any H
// wins the first comparison, and the one extension cost subtracted before that cannot wrap 32
// bits.
constexpr std::int32_t kVeryNegative = -1'073'741'824;

}  // namespace

// Keeps two rows of H, one vertical gap value per target column and one running horizontal gap, so
// memory grows with the target alone. The returned position is the 1-based end of the best
// alignment; an empty input returns the default result.
ScalarSwResult smith_waterman_scalar(Residues query, Residues target, const ScoreMatrix& matrix) {
  ScalarSwResult best;
  if (query.empty() || target.empty()) return best;
  // The first gap residue costs open plus extend and each later one extend: with costs 11 and 1, a
  // gap of three residues takes 12 + 1 + 1 = 14.
  const std::int32_t open_ext = matrix.gap_open() + matrix.gap_extend(), ext = matrix.gap_extend();
  const std::size_t n = target.size();
  std::vector<std::int32_t> h_prev(n + 1, 0), h_cur(n + 1, 0), e(n + 1, kVeryNegative);
  for (std::size_t i = 1; i <= query.size(); ++i) {
    const auto& row = matrix.row(static_cast<std::uint8_t>(query[i - 1]));
    std::int32_t f = kVeryNegative;
    h_cur[0] = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      // e[j] still holds the row above until this line replaces it, so it must be read and written
      // once per row, before h uses it.
      e[j] = std::max(e[j] - ext, h_prev[j] - open_ext);
      f = std::max(f - ext, h_cur[j - 1] - open_ext);
      const std::int32_t h = std::max({h_prev[j - 1] + row[static_cast<std::uint8_t>(target[j - 1]) & 31], e[j], f, 0});
      h_cur[j] = h;
      // The strict comparison keeps the first cell reached, row by row, among those with equal
      // scores.
      if (h > best.score) best = {h, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
    }
    std::swap(h_prev, h_cur);
  }
  return best;
}

namespace {
// Lane by lane, the arithmetic of the vector kernels: lanes of `bits` bits with saturating
// additions; the gap costs held as one lane value each.
std::vector<SwipeScore> swipe_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix,
                                       int bits) {
  // The limits of a signed lane. Clamping to them after every addition is what makes this form
  // give the numbers of a saturating register.
  const std::int32_t lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
  auto sat = [lo, hi](std::int32_t v) { return std::clamp(v, lo, hi); };
  // Narrows by dropping high bits, as the vector kernels' casts do, and does not clamp: in 8 bits
  // a value of 200 becomes -56.
  auto lane_value = [bits](std::int32_t v) {
    return bits == 8 ? static_cast<std::int32_t>(static_cast<std::int8_t>(v))
                     : static_cast<std::int32_t>(static_cast<std::int16_t>(v));
  };
  std::vector<SwipeScore> out(targets.size());
  const std::int32_t open_ext = lane_value(matrix.gap_open() + matrix.gap_extend());
  const std::int32_t ext = lane_value(matrix.gap_extend());
  for (std::size_t lane = 0; lane < targets.size(); ++lane) {
    const Residues t = targets[lane];
    const std::size_t n = t.size();
    // Gap states may start at 0 here: with costs of zero or more, the first step gives at most 0,
    // which cannot beat the floor of H.
    std::vector<std::int32_t> h_prev(n + 1, 0), h_cur(n + 1, 0), e(n + 1, 0);
    std::int32_t best = 0;
    for (const std::int8_t qc : query) {
      const auto& row = matrix.row(static_cast<std::uint8_t>(qc));
      std::int32_t f = 0;
      h_cur[0] = 0;
      for (std::size_t p = 1; p <= n; ++p) {
        const auto tc = static_cast<std::uint8_t>(t[p - 1]);
        // A target byte with bit 7 set scores -128. In 8 bits H is at most 127, so the diagonal
        // falls below zero and no alignment passes through the pair; in 16 bits an H of 200 would
        // continue at 72.
        const std::int32_t s = (tc & 0x80) ? -128 : lane_value(row[tc & 31]);
        e[p] = std::max(sat(e[p] - ext), sat(h_prev[p] - open_ext));
        f = std::max(sat(f - ext), sat(h_cur[p - 1] - open_ext));
        const std::int32_t h = std::max({sat(h_prev[p - 1] + s), e[p], f, 0});
        h_cur[p] = h;
        best = std::max(best, h);
      }
      std::swap(h_prev, h_cur);
    }
    // Reaching the upper limit means the true score may be higher, so a score of exactly 127 in 8
    // bits is flagged too, while 126 is reported as it is.
    out[lane] = {best, best == hi};
  }
  return out;
}
}  // namespace

// Also the fallback of swipe8_avx2 when a gap cost lies outside 0 to 127.
std::vector<SwipeScore> swipe8_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  return swipe_portable(query, targets, matrix, 8);
}

std::vector<SwipeScore> swipe16_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  return swipe_portable(query, targets, matrix, 16);
}

// The processor is asked once, on the first call; initialising a local static is thread-safe, and
// later calls read the stored answer.
bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Takes at most sixteen targets, since the AVX2 kernel reads one of its sixteen result lanes per
// target. Empty input still yields one result per target, so callers can index by target.
std::vector<SwipeScore> swipe16_batch(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  if (query.empty() || targets.empty()) return std::vector<SwipeScore>(targets.size());
  if (cpu_has_avx2()) return swipe16_avx2(query, targets, matrix);
  return swipe16_portable(query, targets, matrix);
}

bool cpu_has_sse41() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return has;
}

// Scores are 32-bit here, so none is marked saturated and callers have nothing to recompute.
std::vector<SwipeScore> swipe_scalar_batch(Residues query, std::span<const Residues> targets,
                                           const ScoreMatrix& matrix) {
  std::vector<SwipeScore> out(targets.size());
  for (std::size_t k = 0; k < targets.size(); ++k)
    out[k] = {smith_waterman_scalar(query, targets[k], matrix).score, false};
  return out;
}

// Takes at most sixteen targets, one per byte lane of the SSE4.1 kernel; without that instruction
// set each target is scored on its own.
std::vector<SwipeScore> swipe_simd_batch(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  if (query.empty() || targets.empty()) return std::vector<SwipeScore>(targets.size());
  if (cpu_has_sse41()) return swipe8_sse41(query, targets, matrix);
  return swipe_scalar_batch(query, targets, matrix);
}

// Takes at most 32 targets. Without AVX2 the batch is cut in two: 20 targets run as 16 and then 4.
std::vector<SwipeScore> swipe_simd_batch32(Residues query, std::span<const Residues> targets,
                                           const ScoreMatrix& matrix) {
  if (query.empty() || targets.empty()) return std::vector<SwipeScore>(targets.size());
  // The 32-lane kernel even for a batch of sixteen or fewer: its lanes past the batch cost what
  // the narrower kernel's letter look-ups in every cell cost, and the scores are the same.
  if (cpu_has_avx2()) return swipe8_avx2(query, targets, matrix);
  std::vector<SwipeScore> out =
      swipe_simd_batch(query, targets.first(std::min<std::size_t>(16, targets.size())), matrix);
  // The test must come first, as subspan(16) needs at least sixteen elements. Appending the second
  // part keeps result k belonging to target k.
  if (targets.size() > 16) {
    const auto rest = swipe_simd_batch(query, targets.subspan(16), matrix);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}

namespace {
// A score of zero or less adds no record, so the result can hold fewer records than there were
// targets, and subject_id is the link back. Only the score and its statistics are set; the ranges
// and transcript keep their defaults.
void add_score_only(SwipeResult& r, std::int32_t score, const SwipeTarget& t, std::size_t query_len,
                    const ScoreMatrix& m) {
  if (score <= 0) return;
  Hsp h;
  h.score = score;
  h.subject_id = t.subject_id;
  h.evalue = m.evalue(score, static_cast<std::uint32_t>(query_len), t.subject_len);
  h.bit_score = (score * m.lambda() - m.ln_k()) / 0.6931471805599453;
  r.hsps.push_back(std::move(h));
}
}  // namespace

// Feeds the targets in groups of sixteen (40 targets make 16, 16 and 8) and appends records in
// target order.
SwipeResult swipe_simd(Residues query, std::span<const SwipeTarget> targets, const ScoreMatrix& matrix) {
  SwipeResult r;
  for (std::size_t begin = 0; begin < targets.size(); begin += 16) {
    const std::size_t end = std::min(targets.size(), begin + 16);
    std::vector<Residues> views;
    for (std::size_t k = begin; k < end; ++k) views.push_back(targets[k].seq);
    const auto scores = swipe_simd_batch(query, views, matrix);
    for (std::size_t k = begin; k < end; ++k) {
      std::int32_t score = scores[k - begin].score;
      if (scores[k - begin].saturated) {
        // Stores the index into the whole target list, not the subject_id. The clamped lane score
        // is then replaced by the 32-bit one, so no clamped value reaches a record.
        r.saturated_targets.push_back(static_cast<std::uint32_t>(k));
        score = smith_waterman_scalar(query, targets[k].seq, matrix).score;
      }
      add_score_only(r, score, targets[k], query.size(), matrix);
    }
  }
  return r;
}

// Gives its records through the same add_score_only as swipe_simd, but leaves saturated_targets
// empty.
SwipeResult swipe_scalar(Residues query, std::span<const SwipeTarget> targets, const ScoreMatrix& matrix) {
  SwipeResult r;
  for (const SwipeTarget& t : targets)
    add_score_only(r, smith_waterman_scalar(query, t.seq, matrix).score, t, query.size(), matrix);
  return r;
}

}  // namespace orvan::protscan
