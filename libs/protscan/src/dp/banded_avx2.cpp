// The band-row recurrence of the protein traceback kernel, eight band cells at a time in the
// 32-bit lanes of an AVX2 register. Built for AVX2 and only called after the processor has been
// checked. Every cell gets the values and the trace byte of the cell-by-cell loop, so the walk
// back, and the alignment, are the same.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "kernel_common.hpp"

namespace orvan::protscan::kernel {

namespace {

// Lanes one place up, `fill` in lane 0: the left neighbour of each cell.
__attribute__((target("avx2"))) inline __m256i lanes_up1(__m256i x, __m256i fill) {
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), fill, 1);
}
__attribute__((target("avx2"))) inline __m256i lanes_up2(__m256i x, __m256i fill) {
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)), fill, 3);
}
__attribute__((target("avx2"))) inline __m256i lanes_up4(__m256i x, __m256i fill) {
  return _mm256_blend_epi32(_mm256_permute2x128_si256(x, x, 0x08), fill, 15);
}
__attribute__((target("avx2"))) inline std::int32_t last_lane(__m256i x) {
  return _mm256_extract_epi32(x, 7);
}

// Cells [from, to) of a row set to v's lanes, to a multiple of eight: the first vector's lanes
// before `from` are left as they are.
__attribute__((target("avx2"))) inline void fill_to_row_end(std::int32_t* row, std::size_t from, std::size_t to,
                                                           __m256i v) {
  if (from >= to) return;
  std::size_t c = from / 8 * 8;
  const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(from - c)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_maskstore_epi32(row + c, _mm256_andnot_si256(keep, _mm256_set1_epi32(-1)), v);
  for (c += 8; c < to; c += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), v);
}

}  // namespace

bool band_rows_avx2_applies(const ScoreMatrix& m) {
  if (m.gap_extend() < 0 || m.gap_open() < m.gap_extend() || m.gap_open() > (1 << 20)) return false;
  for (unsigned a = 0; a < 32; ++a)
    for (const std::int32_t s : m.row(static_cast<std::uint8_t>(a)))
      if (s < -128 || s > 127) return false;
  return true;
}

// The horizontal gap state is the one that runs along a row: with open >= extend it is the
// running maximum of (the cell's left neighbour without it) - open, less extend per cell, which
// three lane shifts and the carry from the previous eight cells give.
__attribute__((target("avx2"))) BandFill protein_band_rows_avx2(Residues query, Residues target, const ScoreMatrix& m,
                                                                std::int64_t offset, std::int64_t band,
                                                                BandedSwBuffers& buf) {
  const auto Q = static_cast<std::int64_t>(query.size()), T = static_cast<std::int64_t>(target.size());
  const auto W = static_cast<std::size_t>(2 * band + 3);
  // Each row has room for a whole vector past its last cell: the lanes beyond the band are
  // computed and dropped.
  const std::size_t S = (W + 15) / 8 * 8;
  buf.h.assign(2 * S, 0);
  buf.e.assign(2 * S, kMinusInf);
  buf.f.assign(2 * S, kMinusInf);
  // Every row's bytes are written below (0 outside the band's part in the matrix), row 0 here.
  buf.trace.resize(static_cast<std::size_t>(Q + 1) * W);
  std::fill(buf.trace.begin(), buf.trace.begin() + static_cast<std::ptrdiff_t>(W), std::uint8_t{0});
  // The target's letters with eight masked ones behind, so a vector may read past its end.
  thread_local std::vector<std::int8_t> letters;
  letters.assign(target.begin(), target.end());
  letters.resize(target.size() + 8, static_cast<std::int8_t>(0x80));
  // Each query letter's scores as bytes, for the table look-ups.
  alignas(16) std::int8_t table[32][32];
  for (unsigned a = 0; a < 32; ++a)
    for (unsigned b = 0; b < 32; ++b) table[a][b] = static_cast<std::int8_t>(m.row(static_cast<std::uint8_t>(a))[b]);

  const std::int32_t open = m.gap_open(), ext = m.gap_extend();
  const __m256i vopen = _mm256_set1_epi32(open), vext = _mm256_set1_epi32(ext), vext2 = _mm256_set1_epi32(2 * ext),
                vext4 = _mm256_set1_epi32(4 * ext), zero = _mm256_setzero_si256(),
                ninf = _mm256_set1_epi32(kMinusInf);
  const __m256i ramp = _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), vext);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2), three = _mm256_set1_epi32(3),
                four = _mm256_set1_epi32(4), eight = _mm256_set1_epi32(8);
  const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i gather_bytes = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  const __m128i letter_bits = _mm_set1_epi8(static_cast<char>(0x8F)), high_half = _mm_set1_epi8(0x10);

  BandFill out;
  for (std::int64_t i = 1; i <= Q; ++i) {
    const std::int32_t* hp = buf.h.data() + static_cast<std::size_t>((i - 1) & 1) * S;
    const std::int32_t* ep = buf.e.data() + static_cast<std::size_t>((i - 1) & 1) * S;
    std::int32_t* hc = buf.h.data() + static_cast<std::size_t>(i & 1) * S;
    std::int32_t* ec = buf.e.data() + static_cast<std::size_t>(i & 1) * S;
    std::int32_t* fc = buf.f.data() + static_cast<std::size_t>(i & 1) * S;
    std::uint8_t* tr = buf.trace.data() + static_cast<std::size_t>(i) * W;
    const std::int64_t center = i + offset;
    const std::int64_t jlo = std::max<std::int64_t>(1, center - band), jhi = std::min<std::int64_t>(T, center + band);
    const auto lo = static_cast<std::size_t>(std::clamp<std::int64_t>(jlo - center + band + 1, 0, 2 * band + 3));
    const auto hi =
        std::max(lo, static_cast<std::size_t>(std::clamp<std::int64_t>(jhi - center + band + 2, 0, 2 * band + 3)));
    const auto qb = static_cast<std::uint8_t>(query[static_cast<std::size_t>(i - 1)]);
    const bool masked = (qb & 0x80) != 0;
    const __m128i tab_lo = masked ? _mm_setzero_si128() : _mm_load_si128(reinterpret_cast<const __m128i*>(table[qb & 31]));
    const __m128i tab_hi =
        masked ? _mm_setzero_si128() : _mm_load_si128(reinterpret_cast<const __m128i*>(table[qb & 31] + 16));
    // The cell left of the band's first one is a sentinel: h 0, f minus infinity.
    __m256i carry_f = ninf, carry_h = zero, carry_h0 = zero, row_max = zero;
    for (std::size_t c0 = lo; c0 < hi; c0 += 8) {
      const __m256i h_diag = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hp + c0));
      const __m256i h_up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hp + c0 + 1));
      const __m256i e_up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ep + c0 + 1));
      // Cell c pairs the query letter with target letter c + center - band - 2 (0-based).
      const auto t0 = static_cast<std::size_t>(static_cast<std::int64_t>(c0) + center - band - 2);
      const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(letters.data() + t0));
      // Bit 7 (masked) makes the look-up 0; bit 4 picks the table's half.
      const __m128i idx = _mm_and_si128(t, letter_bits);
      const __m128i s8 = _mm_blendv_epi8(_mm_shuffle_epi8(tab_lo, idx), _mm_shuffle_epi8(tab_hi, idx),
                                         _mm_cmpeq_epi8(_mm_and_si128(t, high_half), high_half));
      const __m256i s = _mm256_cvtepi8_epi32(s8);
      const __m256i e_ext = _mm256_sub_epi32(e_up, vext), e_open = _mm256_sub_epi32(h_up, vopen);
      const __m256i e = _mm256_max_epi32(e_ext, e_open);
      const __m256i d = _mm256_add_epi32(h_diag, s);
      const __m256i d0 = _mm256_max_epi32(d, zero);
      const __m256i h0 = _mm256_max_epi32(d0, e);
      __m256i f = _mm256_sub_epi32(lanes_up1(h0, carry_h0), vopen);
      f = _mm256_max_epi32(f, _mm256_sub_epi32(lanes_up1(f, ninf), vext));
      f = _mm256_max_epi32(f, _mm256_sub_epi32(lanes_up2(f, ninf), vext2));
      f = _mm256_max_epi32(f, _mm256_sub_epi32(lanes_up4(f, ninf), vext4));
      f = _mm256_max_epi32(f, _mm256_sub_epi32(carry_f, ramp));
      const __m256i h = _mm256_max_epi32(h0, f);
      const __m256i f_ext = _mm256_sub_epi32(lanes_up1(f, carry_f), vext);
      const __m256i f_open = _mm256_sub_epi32(lanes_up1(h, carry_h), vopen);
      __m256i code = _mm256_and_si256(_mm256_cmpgt_epi32(d, zero), one);
      code = _mm256_blendv_epi8(code, two, _mm256_cmpgt_epi32(e, d0));
      code = _mm256_blendv_epi8(code, three, _mm256_cmpgt_epi32(f, h0));
      code = _mm256_or_si256(code, _mm256_and_si256(_mm256_cmpgt_epi32(e_ext, e_open), four));
      code = _mm256_or_si256(code, _mm256_and_si256(_mm256_cmpgt_epi32(f_ext, f_open), eight));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(hc + c0), h);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(ec + c0), e);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(fc + c0), f);
      const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(code, low_bytes), gather_bytes);
      const std::size_t n = std::min<std::size_t>(8, hi - c0);
      if (c0 + 8 <= W) {
        // Eight bytes within the row: those past the band are zeroed below.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(tr + c0), _mm256_castsi256_si128(packed));
      } else {
        alignas(8) std::uint8_t bytes[8];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(packed));
        std::memcpy(tr + c0, bytes, n);
      }
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(n)), iota);
      row_max = _mm256_max_epi32(row_max, _mm256_and_si256(h, valid));
      carry_f = _mm256_set1_epi32(last_lane(f));
      carry_h = _mm256_set1_epi32(last_lane(h));
      carry_h0 = _mm256_set1_epi32(last_lane(h0));
    }
    std::fill(tr, tr + lo, std::uint8_t{0});
    std::fill(tr + hi, tr + W, std::uint8_t{0});
    // The sentinels around the band, over what the last vector wrote past it.
    std::fill(hc, hc + lo, 0);
    std::fill(ec, ec + lo, kMinusInf);
    std::fill(fc, fc + lo, kMinusInf);
    fill_to_row_end(hc, hi, S, zero);
    fill_to_row_end(ec, hi, S, ninf);
    fill_to_row_end(fc, hi, S, ninf);
    // The row's best, and its first cell, when it beats the best so far (the first cell to reach
    // the best in row order is the one the cell-by-cell loop keeps).
    __m256i mx = _mm256_max_epi32(row_max, _mm256_permute2x128_si256(row_max, row_max, 1));
    mx = _mm256_max_epi32(mx, _mm256_shuffle_epi32(mx, 0x4E));
    mx = _mm256_max_epi32(mx, _mm256_shuffle_epi32(mx, 0xB1));
    const std::int32_t best_here = _mm256_cvtsi256_si32(mx);
    if (best_here > out.best) {
      // The first cell that holds it, eight at a time (the row has room for a vector past hi).
      std::size_t c = lo;
      const __m256i wanted = _mm256_set1_epi32(best_here);
      for (;; c += 8) {
        const auto hits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hc + c)), wanted))));
        if (hits != 0) {
          c += static_cast<std::size_t>(__builtin_ctz(hits));
          break;
        }
      }
      out.best = best_here;
      out.best_i = i;
      out.best_j = static_cast<std::int64_t>(c) + center - band - 1;
    }
  }
  return out;
}

}  // namespace orvan::protscan::kernel
