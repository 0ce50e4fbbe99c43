// The 8-bit score-only kernel: sixteen targets at once, one per byte lane, with saturating
// arithmetic. Built for SSE4.1 and only called after the processor has been checked.
#include <immintrin.h>

#include <algorithm>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

namespace {
struct Vec {  // a vector register as a container element
  __m128i v;
};
}  // namespace

__attribute__((target("sse4.1"))) std::vector<SwipeScore> swipe8_sse41(Residues query,
                                                                       std::span<const Residues> targets,
                                                                       const ScoreMatrix& matrix) {
  std::vector<SwipeScore> out(targets.size());
  if (query.empty() || targets.empty()) return out;
  std::size_t n = 0;
  for (const Residues& t : targets) n = std::max(n, t.size());

  // Transposed targets: byte `lane` of vector p is residue p of target `lane`; 255 pads.
  std::vector<Vec> profile(n);
  alignas(16) std::uint8_t column[16];
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t lane = 0; lane < 16; ++lane) {
      if (lane >= targets.size())
        column[lane] = 0;
      else
        column[lane] = p < targets[lane].size() ? static_cast<std::uint8_t>(targets[lane][p]) : 255;
    }
    profile[p].v = _mm_load_si128(reinterpret_cast<const __m128i*>(column));
  }

  const __m128i open_ext = _mm_set1_epi8(static_cast<char>(matrix.gap_open() + matrix.gap_extend()));
  const __m128i ext = _mm_set1_epi8(static_cast<char>(matrix.gap_extend()));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low5 = _mm_set1_epi8(31);
  const __m128i sixteen = _mm_set1_epi8(16);
  const __m128i minus128 = _mm_set1_epi8(-128);
  std::vector<Vec> h_prev(n + 1, Vec{zero}), h_cur(n + 1, Vec{zero}), e(n + 1, Vec{zero});
  __m128i best = zero;

  for (const std::int8_t qc : query) {
    // The query letter's 32 scores as two 16-byte lookup tables.
    const auto& row = matrix.row(static_cast<std::uint8_t>(qc));
    alignas(16) std::int8_t lo[16], hi[16];
    for (int k = 0; k < 16; ++k) {
      lo[k] = static_cast<std::int8_t>(row[k]);
      hi[k] = static_cast<std::int8_t>(row[k + 16]);
    }
    const __m128i table_lo = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i table_hi = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
    __m128i f = zero;
    h_cur[0].v = zero;
    for (std::size_t p = 1; p <= n; ++p) {
      const __m128i t = profile[p - 1].v;
      const __m128i code = _mm_and_si128(t, low5);
      const __m128i s_lo = _mm_shuffle_epi8(table_lo, code);
      const __m128i s_hi = _mm_shuffle_epi8(table_hi, _mm_sub_epi8(code, sixteen));
      __m128i s = _mm_blendv_epi8(s_lo, s_hi, _mm_cmpgt_epi8(code, _mm_set1_epi8(15)));
      s = _mm_blendv_epi8(s, minus128, t);  // bit 7: padding or a masked residue
      e[p].v = _mm_max_epi8(_mm_subs_epi8(e[p].v, ext), _mm_subs_epi8(h_prev[p].v, open_ext));
      f = _mm_max_epi8(_mm_subs_epi8(f, ext), _mm_subs_epi8(h_cur[p - 1].v, open_ext));
      __m128i h = _mm_max_epi8(_mm_adds_epi8(h_prev[p - 1].v, s), e[p].v);
      h = _mm_max_epi8(_mm_max_epi8(h, f), zero);
      h_cur[p].v = h;
      best = _mm_max_epi8(best, h);
    }
    std::swap(h_prev, h_cur);
  }
  alignas(16) std::int8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), best);
  for (std::size_t lane = 0; lane < targets.size(); ++lane) out[lane] = {lanes[lane], lanes[lane] == 127};
  return out;
}

}  // namespace orvan::protscan
