// The 8-bit score-only kernel on 32 targets at once, one per byte lane of an AVX2 register:
// lane by lane the arithmetic of the sixteen-lane kernel. Built for AVX2 and only called after
// the processor has been checked.
#include <immintrin.h>

#include <algorithm>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

__attribute__((target("avx2"))) std::vector<SwipeScore> swipe8_avx2(Residues query, std::span<const Residues> targets,
                                                                    const ScoreMatrix& matrix) {
  std::vector<SwipeScore> out(targets.size());
  if (query.empty() || targets.empty()) return out;
  std::size_t n = 0;
  for (const Residues& t : targets) n = std::max(n, t.size());

  // Transposed targets: byte `lane` of column p is residue p of target `lane`; 255 pads a
  // shorter target, 0 fills a lane without one. Rows of 32 bytes kept as plain numbers: vector
  // types stay out of containers, whose code is not built for AVX2.
  std::vector<std::uint8_t> columns(n * 32);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t lane = 0; lane < 32; ++lane)
      columns[p * 32 + lane] = lane >= targets.size()     ? 0
                               : p < targets[lane].size() ? static_cast<std::uint8_t>(targets[lane][p])
                                                          : 255;
  std::vector<std::int8_t> h_buf((n + 1) * 32, 0), e_buf((n + 1) * 32, 0);
  auto at = [](auto& v, std::size_t p) { return reinterpret_cast<__m256i*>(v.data() + p * 32); };

  const __m256i open_ext = _mm256_set1_epi8(static_cast<char>(matrix.gap_open() + matrix.gap_extend()));
  const __m256i ext = _mm256_set1_epi8(static_cast<char>(matrix.gap_extend()));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low5 = _mm256_set1_epi8(31);
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i fifteen = _mm256_set1_epi8(15);
  const __m256i minus128 = _mm256_set1_epi8(-128);
  __m256i best = zero;

  for (const std::int8_t qc : query) {
    // The query letter's 32 scores as two 16-byte lookup tables, the same in both halves.
    const auto& row = matrix.row(static_cast<std::uint8_t>(qc));
    alignas(32) std::int8_t lo[32], hi[32];
    for (int k = 0; k < 16; ++k) {
      lo[k] = lo[k + 16] = static_cast<std::int8_t>(row[k]);
      hi[k] = hi[k + 16] = static_cast<std::int8_t>(row[k + 16]);
    }
    const __m256i table_lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(lo));
    const __m256i table_hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(hi));
    // One row in place: h_buf holds the previous row ahead of p and this row behind it.
    __m256i f = zero, h_left = zero;
    __m256i h_diag = _mm256_loadu_si256(at(h_buf, 0));
    _mm256_storeu_si256(at(h_buf, 0), zero);
    for (std::size_t p = 1; p <= n; ++p) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.data() + (p - 1) * 32));
      const __m256i code = _mm256_and_si256(t, low5);
      const __m256i s_lo = _mm256_shuffle_epi8(table_lo, code);
      const __m256i s_hi = _mm256_shuffle_epi8(table_hi, _mm256_sub_epi8(code, sixteen));
      __m256i s = _mm256_blendv_epi8(s_lo, s_hi, _mm256_cmpgt_epi8(code, fifteen));
      s = _mm256_blendv_epi8(s, minus128, t);  // bit 7: padding or a masked residue
      const __m256i h_up = _mm256_loadu_si256(at(h_buf, p));
      const __m256i e =
          _mm256_max_epi8(_mm256_subs_epi8(_mm256_loadu_si256(at(e_buf, p)), ext), _mm256_subs_epi8(h_up, open_ext));
      _mm256_storeu_si256(at(e_buf, p), e);
      f = _mm256_max_epi8(_mm256_subs_epi8(f, ext), _mm256_subs_epi8(h_left, open_ext));
      __m256i h = _mm256_max_epi8(_mm256_adds_epi8(h_diag, s), e);
      h = _mm256_max_epi8(_mm256_max_epi8(h, f), zero);
      _mm256_storeu_si256(at(h_buf, p), h);
      best = _mm256_max_epi8(best, h);
      h_left = h;
      h_diag = h_up;
    }
  }
  alignas(32) std::int8_t lanes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), best);
  for (std::size_t lane = 0; lane < targets.size(); ++lane) out[lane] = {lanes[lane], lanes[lane] == 127};
  return out;
}

}  // namespace orvan::protscan
