// The 8-bit score-only kernel on 32 targets at once, one per byte lane of an AVX2 register:
// lane by lane the arithmetic of the sixteen-lane kernel. Built for AVX2 and only called after
// the processor has been checked.
#include <immintrin.h>

#include <algorithm>

#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

__attribute__((target("avx2"))) std::vector<SwipeScore> swipe8_avx2(Residues query, std::span<const Residues> targets,
                                                                    const ScoreMatrix& matrix) {
  // The gaps floored at zero below hold for costs of 0 to 127 (a lane's range).
  const std::int64_t open_cost = std::int64_t{matrix.gap_open()} + matrix.gap_extend(), ext_cost = matrix.gap_extend();
  if (open_cost < 0 || open_cost > 127 || ext_cost < 0 || ext_cost > 127)
    return swipe8_portable(query, targets, matrix);
  std::vector<SwipeScore> out(targets.size());
  if (query.empty() || targets.empty()) return out;
  std::size_t n = 0;
  for (const Residues& t : targets) n = std::max(n, t.size());
  const std::size_t m = query.size();

  // The columns are taken kColumns at a time (see below); the last group is padded with 255.
  constexpr std::size_t kColumns = 4;  // the four cells of a row below are written out
  const std::size_t padded = (n + kColumns - 1) / kColumns * kColumns;

  // Transposed targets: byte `lane` of column p is residue p of target `lane`; 255 pads a
  // shorter target, 0 fills a lane without one. Rows of 32 bytes kept as plain numbers: vector
  // types stay out of containers, whose code is not built for AVX2.
  std::vector<std::uint8_t> columns(padded * 32, 255);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t lane = 0; lane < 32; ++lane)
      columns[p * 32 + lane] = lane >= targets.size()     ? 0
                               : p < targets[lane].size() ? static_cast<std::uint8_t>(targets[lane][p])
                                                          : 255;

  // The matrix is walked a few target columns at a time: each column's scores against every
  // letter the query holds are looked up once, so that a cell reads its score from a small table,
  // and the columns' cells of one query residue do not wait on one another, so that the
  // processor works on them side by side. A query residue's row is that of its low five bits (a
  // masked query residue scores as its letter). Padding columns score -128 everywhere: a cell
  // there never beats the cell it came from.
  bool present[32] = {};
  std::vector<std::uint32_t> row_of(m);  // offset of each query residue's scores in a profile
  for (std::size_t i = 0; i < m; ++i) {
    const unsigned letter = static_cast<std::uint8_t>(query[i]) & 31u;
    present[letter] = true;
    row_of[i] = letter * 32;
  }
  std::uint8_t letters[32];
  std::size_t used = 0;
  for (unsigned letter = 0; letter < 32; ++letter)
    if (present[letter]) letters[used++] = static_cast<std::uint8_t>(letter);
  // Each letter's 32 scores as two 16-byte lookup tables, the same in both halves.
  alignas(32) std::int8_t tables[32][2][32];
  for (std::size_t u = 0; u < used; ++u) {
    const auto& row = matrix.row(letters[u]);
    for (int k = 0; k < 16; ++k) {
      tables[u][0][k] = tables[u][0][k + 16] = static_cast<std::int8_t>(row[k]);
      tables[u][1][k] = tables[u][1][k + 16] = static_cast<std::int8_t>(row[k + 16]);
    }
  }
  alignas(32) std::int8_t profile[kColumns][32 * 32];

  // Buffers over the query: h_buf holds H of the group's previous column, f_buf its gaps along
  // the targets; both are rewritten with the group's last column.
  std::vector<std::int8_t> h_buf((m + 1) * 32, 0), f_buf((m + 1) * 32, 0);
  auto at = [](auto& v, std::size_t i) { return reinterpret_cast<__m256i*>(v.data() + i * 32); };

  // The gaps are kept floored at zero (unsigned saturating steps): a cell's H is never below
  // zero, so max(E, 0) and max(F, 0) give the same H as E and F, and the floor of H comes with
  // them. The cell above's H minus the opening cost is taken again rather than kept: four more
  // registers would not fit beside the others.
  const __m256i open_ext = _mm256_set1_epi8(static_cast<char>(open_cost));
  const __m256i ext = _mm256_set1_epi8(static_cast<char>(ext_cost));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low5 = _mm256_set1_epi8(31);
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i fifteen = _mm256_set1_epi8(15);
  const __m256i minus128 = _mm256_set1_epi8(-128);
  __m256i best = zero;

  for (std::size_t p0 = 0; p0 < padded; p0 += kColumns) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.data() + (p0 + c) * 32));
      const __m256i code = _mm256_and_si256(t, low5);
      const __m256i code_hi = _mm256_sub_epi8(code, sixteen);
      const __m256i upper = _mm256_cmpgt_epi8(code, fifteen);
      for (std::size_t u = 0; u < used; ++u) {
        const __m256i s_lo =
            _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(tables[u][0])), code);
        const __m256i s_hi =
            _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(tables[u][1])), code_hi);
        const __m256i s = _mm256_blendv_epi8(_mm256_blendv_epi8(s_lo, s_hi, upper), minus128, t);  // bit 7: padding
        _mm256_store_si256(reinterpret_cast<__m256i*>(profile[c] + letters[u] * 32), s);
      }
    }
    // Per column c of the group: the gap along the query (e_c) and H of the cell above (up_c);
    // H of the cell up-left is the previous column's cell above, or h_buf's for the first column.
    __m256i e0 = zero, e1 = zero, e2 = zero, e3 = zero, up0 = zero, up1 = zero, up2 = zero, up3 = zero;
    __m256i diag0 = zero;
    const std::int8_t* const pr0 = profile[0];
    const std::int8_t* const pr1 = profile[1];
    const std::int8_t* const pr2 = profile[2];
    const std::int8_t* const pr3 = profile[3];
    // One cell: a lambda would not be built for AVX2, so the body is spelled out by a macro.
#define ORVAN_SWIPE8_CELL(pr, e, up, diag)                                                                 \
  do {                                                                                                    \
    const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>((pr) + row));                    \
    const __m256i f = _mm256_max_epu8(_mm256_subs_epu8(f_left, ext), gap_left);                           \
    e = _mm256_max_epu8(_mm256_subs_epu8(e, ext), _mm256_subs_epu8(up, open_ext));                        \
    __m256i h = _mm256_max_epi8(_mm256_adds_epi8(diag, s), e);                                            \
    h = _mm256_max_epu8(h, f);                                                                            \
    best = _mm256_max_epu8(best, h);                                                                      \
    up = h;                                                                                               \
    gap_left = _mm256_subs_epu8(h, open_ext);                                                             \
    f_left = f;                                                                                           \
  } while (false)
    for (std::size_t i = 1; i <= m; ++i) {
      const std::uint32_t row = row_of[i - 1];
      const __m256i left0 = _mm256_loadu_si256(at(h_buf, i));
      __m256i gap_left = _mm256_subs_epu8(left0, open_ext);
      __m256i f_left = _mm256_loadu_si256(at(f_buf, i));
      // The up-left cells of columns 1 to 3 are the cells above of columns 0 to 2, read before
      // those are overwritten.
      const __m256i diag1 = up0, diag2 = up1, diag3 = up2;
      ORVAN_SWIPE8_CELL(pr0, e0, up0, diag0);
      ORVAN_SWIPE8_CELL(pr1, e1, up1, diag1);
      ORVAN_SWIPE8_CELL(pr2, e2, up2, diag2);
      ORVAN_SWIPE8_CELL(pr3, e3, up3, diag3);
      diag0 = left0;
      _mm256_storeu_si256(at(h_buf, i), up3);
      _mm256_storeu_si256(at(f_buf, i), f_left);
    }
#undef ORVAN_SWIPE8_CELL
  }
  alignas(32) std::int8_t lanes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), best);
  for (std::size_t lane = 0; lane < targets.size(); ++lane) out[lane] = {lanes[lane], lanes[lane] == 127};
  return out;
}

}  // namespace orvan::protscan
