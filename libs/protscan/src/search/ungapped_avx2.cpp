// The ungapped extension of a seed, eight positions at a time in the 32-bit lanes of an AVX2
// register: running sums and their maxima as prefix scans, the X-drop found as the first lane that
// falls too far below the best. Built for AVX2 and only called after the processor has been
// checked; the same extension as the position-by-position loop.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "orvan/protscan/seed_search.hpp"
#include "ungapped_common.hpp"

namespace orvan::protscan {

namespace {

__attribute__((target("avx2"))) inline __m256i up_by(__m256i x, int lanes, __m256i fill) {
  switch (lanes) {
    case 1:
      return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), fill, 1);
    case 2:
      return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)), fill, 3);
    default:
      return _mm256_blend_epi32(_mm256_permute2x128_si256(x, x, 0x08), fill, 15);
  }
}

// One walk away from the seed over eight pairs of scores `s` (lane k the k-th step): updates the
// running sum and the best, `best_step` to the step (0 to 7) where a new best was first reached
// (-1 when none), and returns whether the X-drop ended the walk within these steps.
__attribute__((target("avx2"))) inline bool walk8(__m256i s, std::int32_t& running, std::int32_t& best,
                                                  int& best_step, std::int32_t xdrop) {
  const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi32(-(1 << 30));
  __m256i p = _mm256_add_epi32(s, up_by(s, 1, zero));
  p = _mm256_add_epi32(p, up_by(p, 2, zero));
  p = _mm256_add_epi32(p, up_by(p, 4, zero));
  p = _mm256_add_epi32(p, _mm256_set1_epi32(running));
  __m256i m = _mm256_max_epi32(p, up_by(p, 1, low));
  m = _mm256_max_epi32(m, up_by(m, 2, low));
  m = _mm256_max_epi32(m, up_by(m, 4, low));
  m = _mm256_max_epi32(m, _mm256_set1_epi32(best));
  const auto stops = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_sub_epi32(m, p), _mm256_set1_epi32(xdrop)))));
  const int last = stops ? __builtin_ctz(stops) : 7;
  alignas(32) std::int32_t pv[8], mv[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(pv), p);
  _mm256_store_si256(reinterpret_cast<__m256i*>(mv), m);
  best_step = -1;
  if (mv[last] > best) {
    // The first step that reached the new best: the loop keeps a best only when it is exceeded.
    const auto hits = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(p, _mm256_set1_epi32(mv[last])))));
    best_step = __builtin_ctz(hits);
    best = mv[last];
  }
  running = pv[last];
  return stops != 0;
}

// The scores of eight pairs, the bytes given in lane order; a masked residue on either side scores 0.
__attribute__((target("avx2"))) inline __m256i pair_scores8(__m256i q, __m256i t, const std::int32_t* table) {
  const __m256i masked = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_or_si256(q, t), _mm256_set1_epi32(0x80)),
                                            _mm256_setzero_si256());
  const __m256i five = _mm256_set1_epi32(31);
  const __m256i idx = _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(q, five), 5), _mm256_and_si256(t, five));
  return _mm256_andnot_si256(masked, _mm256_i32gather_epi32(table, idx, 4));
}

__attribute__((target("avx2"))) inline __m256i bytes8(const std::int8_t* p) {
  std::int64_t v;
  std::memcpy(&v, p, 8);
  return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(v));
}

}  // namespace

__attribute__((target("avx2"))) UngappedExtension ungapped_extend_avx2(Residues query, Residues target,
                                                                       const ScoreMatrix& matrix, std::uint32_t qp,
                                                                       std::uint32_t tp, std::uint32_t window,
                                                                       std::int32_t xdrop) {
  const std::int32_t* table = matrix.row(0).data();
  auto score = [&](std::size_t q, std::size_t t) { return detail::pair_score(query, target, matrix, q, t); };
  UngappedExtension r;
  const std::int32_t s = detail::window_score(query, target, matrix, qp, tp, window);
  std::int32_t best = s;
  r.query_begin = qp;
  r.target_begin = tp;
  std::int32_t running = s;
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  // To the left: step k pairs query qp - 1 - k with target tp - 1 - k.
  {
    const std::int64_t room = std::min(qp, tp);
    std::int64_t k = 0;
    bool stopped = false;
    for (; !stopped && k + 8 <= room; k += 8) {
      const std::size_t q0 = qp - 8 - static_cast<std::size_t>(k), t0 = tp - 8 - static_cast<std::size_t>(k);
      const __m256i q = _mm256_permutevar8x32_epi32(bytes8(query.data() + q0), reverse);
      const __m256i t = _mm256_permutevar8x32_epi32(bytes8(target.data() + t0), reverse);
      int step = -1;
      stopped = walk8(pair_scores8(q, t, table), running, best, step, xdrop);
      if (step >= 0) {
        r.query_begin = static_cast<std::uint32_t>(qp - 1 - static_cast<std::size_t>(k) - static_cast<std::size_t>(step));
        r.target_begin = static_cast<std::uint32_t>(tp - 1 - static_cast<std::size_t>(k) - static_cast<std::size_t>(step));
      }
    }
    for (; !stopped && k < room; ++k) {
      const auto q = static_cast<std::size_t>(qp - 1 - k), t = static_cast<std::size_t>(tp - 1 - k);
      running += score(q, t);
      if (running > best) {
        best = running;
        r.query_begin = static_cast<std::uint32_t>(q);
        r.target_begin = static_cast<std::uint32_t>(t);
      }
      if (best - running > xdrop) stopped = true;
    }
  }
  running = best;
  r.query_end = qp + window;
  r.target_end = tp + window;
  // To the right: step k pairs query qp + window + k with target tp + window + k.
  {
    const std::size_t q_start = qp + window, t_start = tp + window;
    const std::size_t room = q_start < query.size() && t_start < target.size()
                                 ? std::min(query.size() - q_start, target.size() - t_start)
                                 : 0;
    std::size_t k = 0;
    bool stopped = false;
    for (; !stopped && k + 8 <= room; k += 8) {
      const __m256i q = bytes8(query.data() + q_start + k), t = bytes8(target.data() + t_start + k);
      int step = -1;
      stopped = walk8(pair_scores8(q, t, table), running, best, step, xdrop);
      if (step >= 0) {
        r.query_end = static_cast<std::uint32_t>(q_start + k + static_cast<std::size_t>(step) + 1);
        r.target_end = static_cast<std::uint32_t>(t_start + k + static_cast<std::size_t>(step) + 1);
      }
    }
    for (; !stopped && k < room; ++k) {
      running += score(q_start + k, t_start + k);
      if (running > best) {
        best = running;
        r.query_end = static_cast<std::uint32_t>(q_start + k + 1);
        r.target_end = static_cast<std::uint32_t>(t_start + k + 1);
      }
      if (best - running > xdrop) stopped = true;
    }
  }
  r.score = best;
  return r;
}

}  // namespace orvan::protscan
