// The 16-bit score-only kernel: sixteen targets at once in the 16-bit lanes of an AVX2 register,
// with saturating arithmetic. Built for AVX2 and only called after the processor has been checked.
#include <immintrin.h>

#include <algorithm>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

__attribute__((target("avx2"))) std::vector<SwipeScore> swipe16_avx2(Residues query, std::span<const Residues> targets,
                                                                     const ScoreMatrix& matrix) {
  std::vector<SwipeScore> out(targets.size());
  if (query.empty() || targets.empty()) return out;
  std::size_t n = 0;
  for (const Residues& t : targets) n = std::max(n, t.size());

  // Per DP column, the sixteen lanes' residues (0xFFFF pads a shorter target).
  std::vector<std::uint16_t> columns(n * 16);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t lane = 0; lane < 16; ++lane)
      columns[p * 16 + lane] = lane < targets.size() && p < targets[lane].size()
                                   ? static_cast<std::uint8_t>(targets[lane][p])
                                   : (lane < targets.size() ? 0xFFFF : 0);

  const __m256i open_ext = _mm256_set1_epi16(static_cast<short>(matrix.gap_open() + matrix.gap_extend()));
  const __m256i ext = _mm256_set1_epi16(static_cast<short>(matrix.gap_extend()));
  const __m256i zero = _mm256_setzero_si256();
  // Rows of sixteen 16-bit lanes, kept as plain numbers: vector types stay out of containers,
  // whose code is not built for AVX2.
  std::vector<std::int16_t> h_prev_buf((n + 1) * 16, 0), h_cur_buf((n + 1) * 16, 0), e_buf((n + 1) * 16, 0),
      subst_buf(n * 16);
  auto at = [](std::vector<std::int16_t>& v, std::size_t p) { return reinterpret_cast<__m256i*>(v.data() + p * 16); };
  __m256i best = zero;
  alignas(32) std::int16_t s[16];
  for (const std::int8_t qc : query) {
    const auto& row = matrix.row(static_cast<std::uint8_t>(qc));
    for (std::size_t p = 0; p < n; ++p) {
      for (int lane = 0; lane < 16; ++lane) {
        const std::uint16_t t = columns[p * 16 + static_cast<std::size_t>(lane)];
        s[lane] = (t & 0x80) ? std::int16_t{-128} : static_cast<std::int16_t>(row[t & 31]);
      }
      _mm256_storeu_si256(at(subst_buf, p), _mm256_load_si256(reinterpret_cast<const __m256i*>(s)));
    }
    __m256i f = zero;
    _mm256_storeu_si256(at(h_cur_buf, 0), zero);
    __m256i h_left = zero;
    __m256i h_diag = _mm256_loadu_si256(at(h_prev_buf, 0));
    for (std::size_t p = 1; p <= n; ++p) {
      const __m256i h_up = _mm256_loadu_si256(at(h_prev_buf, p));
      const __m256i e_new =
          _mm256_max_epi16(_mm256_subs_epi16(_mm256_loadu_si256(at(e_buf, p)), ext), _mm256_subs_epi16(h_up, open_ext));
      _mm256_storeu_si256(at(e_buf, p), e_new);
      f = _mm256_max_epi16(_mm256_subs_epi16(f, ext), _mm256_subs_epi16(h_left, open_ext));
      __m256i h = _mm256_max_epi16(_mm256_adds_epi16(h_diag, _mm256_loadu_si256(at(subst_buf, p - 1))), e_new);
      h = _mm256_max_epi16(_mm256_max_epi16(h, f), zero);
      _mm256_storeu_si256(at(h_cur_buf, p), h);
      best = _mm256_max_epi16(best, h);
      h_left = h;
      h_diag = h_up;
    }
    std::swap(h_prev_buf, h_cur_buf);
  }
  alignas(32) std::int16_t lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), best);
  for (std::size_t lane = 0; lane < targets.size(); ++lane) out[lane] = {lanes[lane], lanes[lane] == 32767};
  return out;
}

}  // namespace orvan::protscan
