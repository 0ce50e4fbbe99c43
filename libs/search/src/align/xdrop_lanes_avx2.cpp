// The X-drop kernels' eight-cell groups in 256-bit lanes. Everything in this file after the
// target pragma is compiled for AVX2 and reached only after a run-time CPU check; it uses no
// standard-library templates and no header code, so no AVX2 copy of them can leak into the
// rest of the program.
//
// A group is the four-lane group of semi_gapped_core.hpp (lane_group, lane_store) widened to
// eight cells: computed as if none of its cells failed the X-drop test, which changes only
// values below best - X, the horizontal gap a running maximum with a linear decay and the best
// score a running maximum, each found in three shifted steps. The results are the one-cell
// kernel's for the reasons given there; nothing in that argument depends on the group's width.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "orvan/search/align/context.hpp"
#include "xdrop_lanes.hpp"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace orvan::search::detail {
namespace {

constexpr std::int32_t kNeg = kMinusInf;

// Every lane moved up one (lane 0 takes lane 7 of `from`), two, or four.
inline __m256i up1(__m256i v, __m256i from) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, from, 0x03), 12);
}
inline __m256i up2(__m256i v, __m256i from) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, from, 0x03), 8);
}
inline __m256i up4(__m256i v, __m256i from) { return _mm256_permute2x128_si256(v, from, 0x03); }

inline __m256i lane7(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }

// The row's pair scores by letter, the first 32 of `mrow` in four vectors; the scores past the
// matrix's end (a last row shorter than 32) read 0.
struct RowTable {
  __m256i t0, t1, t2, t3;
  RowTable(const std::int32_t* mrow, std::size_t readable) {
    if (readable >= 32) {
      t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mrow));
      t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mrow + 8));
      t2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mrow + 16));
      t3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mrow + 24));
      return;
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto part = [&](int from) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(readable) - from), lanes);
      return _mm256_maskload_epi32(mrow + from, mask);
    };
    t0 = part(0);
    t1 = part(8);
    t2 = part(16);
    t3 = part(24);
  }
  // The scores of eight letters, each below 32: the letter's low three bits pick within a vector,
  // its next two the vector.
  __m256i look_up(const std::uint8_t* letters) const {
    const __m256i idx = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(letters)));
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28));
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 27));
    const __m256 lo = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(t0, idx)),
                                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(t1, idx)), bit3);
    const __m256 hi = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(t2, idx)),
                                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(t3, idx)), bit3);
    return _mm256_castps_si256(_mm256_blendv_ps(lo, hi, bit4));
  }
};

template <bool Trace, bool Table>
std::int32_t run_row(std::int32_t* cells, std::int32_t bi, std::int32_t row_end, const std::int32_t* mrow,
                     std::size_t readable, const std::uint8_t* col_letters, std::int32_t ai, std::int32_t goe_,
                     std::int32_t gap_extend, std::int32_t x_, XdropRowState& st, std::uint8_t* trace,
                     std::size_t trace_from) {
  const __m256i goe = _mm256_set1_epi32(goe_), ext1 = _mm256_set1_epi32(gap_extend),
                ext2 = _mm256_set1_epi32(2 * gap_extend), ext4 = _mm256_set1_epi32(4 * gap_extend),
                neg = _mm256_set1_epi32(kNeg), x = _mm256_set1_epi32(x_);
  const __m256i ramp = _mm256_mullo_epi32(ext1, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i diag_move = _mm256_set1_epi32(kMoveDiag), col_bit = _mm256_set1_epi32(kColGapExtends),
                row_bit = _mm256_set1_epi32(kRowGapExtends);
  // The low byte of each lane, gathered into the low four bytes of each half.
  const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256i carry_rg = _mm256_set1_epi32(st.row_gap), carry_best = _mm256_set1_epi32(st.best),
          carry_next = _mm256_set1_epi32(st.score);
  std::int32_t first = st.first, last = st.last;
  const RowTable table = Table ? RowTable(mrow, readable) : RowTable(mrow, 0);
  for (; bi + 8 <= row_end; bi += 8) {
    auto* at = reinterpret_cast<__m256i*>(cells + 2 * static_cast<std::ptrdiff_t>(bi));
    // (score, gap) pairs apart: each half's four scores, then its four gaps.
    const __m256i c0 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at), split);
    const __m256i c1 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 1), split);
    const __m256i old_s = _mm256_permute2x128_si256(c0, c1, 0x20);
    const __m256i col_gap = _mm256_permute2x128_si256(c0, c1, 0x31);
    const std::uint8_t* l = col_letters + bi + 1;
    __m256i pair;
    if constexpr (Table) {
      pair = table.look_up(l);
    } else {
      pair = _mm256_setr_epi32(mrow[l[0]], mrow[l[1]], mrow[l[2]], mrow[l[3]], mrow[l[4]], mrow[l[5]], mrow[l[6]],
                               mrow[l[7]]);
    }
    const __m256i next = _mm256_add_epi32(old_s, pair);
    const __m256i diag = up1(next, carry_next);
    const __m256i h0 = _mm256_max_epi32(diag, col_gap);
    __m256i r = _mm256_sub_epi32(h0, goe);
    r = _mm256_max_epi32(r, _mm256_sub_epi32(up1(r, neg), ext1));
    r = _mm256_max_epi32(r, _mm256_sub_epi32(up2(r, neg), ext2));
    r = _mm256_max_epi32(r, _mm256_sub_epi32(up4(r, neg), ext4));
    r = _mm256_max_epi32(r, _mm256_sub_epi32(carry_rg, ramp));
    const __m256i rg_in = up1(r, carry_rg);
    const __m256i sc = _mm256_max_epi32(h0, rg_in);
    __m256i p = _mm256_max_epi32(sc, up1(sc, neg));
    p = _mm256_max_epi32(p, up2(p, neg));
    p = _mm256_max_epi32(p, up4(p, neg));
    const __m256i before = _mm256_max_epi32(carry_best, up1(p, neg));
    const __m256i fails = _mm256_cmpgt_epi32(_mm256_sub_epi32(before, x), sc);
    const auto failed = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fails)));

    if constexpr (Trace) {
      const __m256i horz = _mm256_cmpgt_epi32(rg_in, h0);
      const __m256i vert = _mm256_cmpgt_epi32(col_gap, diag);
      __m256i byte = _mm256_andnot_si256(horz, _mm256_add_epi32(diag_move, _mm256_and_si256(vert, diag_move)));
      const __m256i open_from = _mm256_sub_epi32(sc, goe);
      const __m256i col_ext =
          _mm256_andnot_si256(_mm256_cmpgt_epi32(open_from, _mm256_sub_epi32(col_gap, ext1)), col_bit);
      const __m256i row_ext =
          _mm256_andnot_si256(_mm256_cmpgt_epi32(open_from, _mm256_sub_epi32(rg_in, ext1)), row_bit);
      byte = _mm256_or_si256(byte, _mm256_andnot_si256(fails, _mm256_or_si256(col_ext, row_ext)));
      const __m256i packed =
          _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(byte, low_bytes), _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(trace + (static_cast<std::size_t>(bi) - trace_from)),
                       _mm256_castsi256_si128(packed));
    }

    __m256i s_out = sc;
    __m256i g_out = _mm256_max_epi32(_mm256_sub_epi32(sc, goe), _mm256_sub_epi32(col_gap, ext1));
    if (failed != 0) {
      s_out = _mm256_blendv_epi8(s_out, neg, fails);
      g_out = _mm256_blendv_epi8(g_out, col_gap, fails);
      if (bi == first) {
        // Failing cells from the window's first column on move it and stay as they were.
        const int lead = __builtin_ctz(~failed);
        const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(lead), lanes);
        s_out = _mm256_blendv_epi8(s_out, old_s, keep);
        first += lead;
      }
    }
    const __m256i lo = _mm256_unpacklo_epi32(s_out, g_out), hi = _mm256_unpackhi_epi32(s_out, g_out);
    _mm256_storeu_si256(at, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    // A failing cell's score is below the best, so never the group's new best.
    const __m256i top = lane7(p);
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(top, carry_best)) != 0) {
      const auto eq = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(sc, top))));
      st.best = _mm_cvtsi128_si32(_mm256_castsi256_si128(top));
      st.best_a = ai;
      st.best_b = bi + __builtin_ctz(eq);
      carry_best = top;
    }
    carry_rg = lane7(r);
    carry_next = next;
    if (failed != 0xFF) last = bi + 31 - __builtin_clz(~failed & 0xFFu);
  }
  st.first = first;
  st.last = last;
  st.row_gap = _mm_cvtsi128_si32(_mm256_castsi256_si128(carry_rg));
  st.score = _mm_cvtsi128_si32(_mm256_castsi256_si128(lane7(carry_next)));
  return bi;
}

}  // namespace

std::int32_t xdrop_row_avx2(std::int32_t* cells, std::int32_t bi, std::int32_t row_end, const std::int32_t* mrow,
                            std::size_t readable, bool small_letters, const std::uint8_t* col_letters, std::int32_t ai,
                            std::int32_t goe, std::int32_t gap_extend, std::int32_t x, XdropRowState& state) {
  return small_letters ? run_row<false, true>(cells, bi, row_end, mrow, readable, col_letters, ai, goe, gap_extend, x,
                                              state, nullptr, 0)
                       : run_row<false, false>(cells, bi, row_end, mrow, readable, col_letters, ai, goe, gap_extend, x,
                                               state, nullptr, 0);
}

std::int32_t xdrop_trace_row_avx2(std::int32_t* cells, std::int32_t bi, std::int32_t row_end, const std::int32_t* mrow,
                                  std::size_t readable, bool small_letters, const std::uint8_t* col_letters,
                                  std::int32_t ai, std::int32_t goe, std::int32_t gap_extend, std::int32_t x,
                                  XdropRowState& state, std::uint8_t* trace, std::size_t trace_from) {
  return small_letters ? run_row<true, true>(cells, bi, row_end, mrow, readable, col_letters, ai, goe, gap_extend, x,
                                             state, trace, trace_from)
                       : run_row<true, false>(cells, bi, row_end, mrow, readable, col_letters, ai, goe, gap_extend, x,
                                              state, trace, trace_from);
}

}  // namespace orvan::search::detail

#pragma GCC pop_options
