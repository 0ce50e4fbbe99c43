// Score-only Smith-Waterman: the full-width reference, the portable form of the 8-bit
// sixteen-lane kernel and the dispatch between the two forms of that kernel.
#include <algorithm>
#include <limits>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

namespace {
constexpr std::int32_t kVeryNegative = -1'073'741'824;

std::int32_t sat8(std::int32_t v) { return std::clamp(v, -128, 127); }
}  // namespace

ScalarSwResult smith_waterman_scalar(Residues query, Residues target, const ScoreMatrix& matrix) {
  ScalarSwResult best;
  if (query.empty() || target.empty()) return best;
  const std::int32_t open_ext = matrix.gap_open() + matrix.gap_extend(), ext = matrix.gap_extend();
  const std::size_t n = target.size();
  std::vector<std::int32_t> h_prev(n + 1, 0), h_cur(n + 1, 0), e(n + 1, kVeryNegative);
  for (std::size_t i = 1; i <= query.size(); ++i) {
    const auto& row = matrix.row(static_cast<std::uint8_t>(query[i - 1]));
    std::int32_t f = kVeryNegative;
    h_cur[0] = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      e[j] = std::max(e[j] - ext, h_prev[j] - open_ext);
      f = std::max(f - ext, h_cur[j - 1] - open_ext);
      const std::int32_t h = std::max({h_prev[j - 1] + row[static_cast<std::uint8_t>(target[j - 1]) & 31], e[j], f, 0});
      h_cur[j] = h;
      if (h > best.score) best = {h, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
    }
    std::swap(h_prev, h_cur);
  }
  return best;
}

// Lane by lane, the arithmetic of the vector kernel: signed bytes with saturating additions.
std::vector<SwipeScore> swipe8_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  std::vector<SwipeScore> out(targets.size());
  // The gap costs as the vector kernel holds them: one signed byte each, subtracted.
  const std::int32_t open_ext = static_cast<std::int8_t>(matrix.gap_open() + matrix.gap_extend());
  const std::int32_t ext = static_cast<std::int8_t>(matrix.gap_extend());
  for (std::size_t lane = 0; lane < targets.size(); ++lane) {
    const Residues t = targets[lane];
    const std::size_t n = t.size();
    std::vector<std::int32_t> h_prev(n + 1, 0), h_cur(n + 1, 0), e(n + 1, 0);
    std::int32_t best = 0;
    for (const std::int8_t qc : query) {
      const auto& row = matrix.row(static_cast<std::uint8_t>(qc));
      std::int32_t f = 0;
      h_cur[0] = 0;
      for (std::size_t p = 1; p <= n; ++p) {
        const auto tc = static_cast<std::uint8_t>(t[p - 1]);
        const std::int32_t s = (tc & 0x80) ? -128 : static_cast<std::int8_t>(row[tc & 31]);
        e[p] = std::max(sat8(e[p] - ext), sat8(h_prev[p] - open_ext));
        f = std::max(sat8(f - ext), sat8(h_cur[p - 1] - open_ext));
        const std::int32_t h = std::max({sat8(h_prev[p - 1] + s), e[p], f, 0});
        h_cur[p] = h;
        best = std::max(best, h);
      }
      std::swap(h_prev, h_cur);
    }
    out[lane] = {best, best == 127};
  }
  return out;
}

bool cpu_has_sse41() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return has;
}

std::vector<SwipeScore> swipe_simd_batch(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix) {
  if (query.empty() || targets.empty()) return std::vector<SwipeScore>(targets.size());
  if (cpu_has_sse41()) return swipe8_sse41(query, targets, matrix);
  return swipe8_portable(query, targets, matrix);
}

}  // namespace orvan::protscan
