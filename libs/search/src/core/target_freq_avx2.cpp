// The AVX2 build of the Newton matrix factor's panel update. Everything after the target pragma
// is compiled for AVX2 (without FMA, so every product and subtraction stays a rounding of its
// own) and reached only after a run-time CPU check; it uses no standard-library templates, so no
// AVX2 copy of them can leak into the rest of the program.
#include <immintrin.h>

#include <cstddef>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace orvan::search::detail {

// Rows `end` = c0 + 4 to m - 1 of the packed lower triangle `w` lose the four products of the
// panel at column c0: entry (a, b), end <= b <= a, becomes w(a, b) - f0·k0[b] - f1·k1[b] -
// f2·k2[b] - f3·k3[b] with f the row's panel entries and k the panel's columns (k0 = columns,
// k1 = k0 + m, ...), the four subtractions in that order as in the two-lane form.
void take_panel_products_avx2(double* w, const double* columns, std::size_t m, std::size_t c0) {
  const double* const k0 = columns;
  const double* const k1 = k0 + m;
  const double* const k2 = k1 + m;
  const double* const k3 = k2 + m;
  const std::size_t end = c0 + 4;
  for (std::size_t a = end; a < m; ++a) {
    double* const ra = w + a * (a + 1) / 2;
    const double f0 = ra[c0], f1 = ra[c0 + 1], f2 = ra[c0 + 2], f3 = ra[c0 + 3];
    std::size_t b = end;
    const __m256d v0 = _mm256_set1_pd(f0), v1 = _mm256_set1_pd(f1), v2 = _mm256_set1_pd(f2), v3 = _mm256_set1_pd(f3);
    for (; b + 3 <= a; b += 4) {
      __m256d y = _mm256_loadu_pd(ra + b);
      y = _mm256_sub_pd(y, _mm256_mul_pd(v0, _mm256_loadu_pd(k0 + b)));
      y = _mm256_sub_pd(y, _mm256_mul_pd(v1, _mm256_loadu_pd(k1 + b)));
      y = _mm256_sub_pd(y, _mm256_mul_pd(v2, _mm256_loadu_pd(k2 + b)));
      y = _mm256_sub_pd(y, _mm256_mul_pd(v3, _mm256_loadu_pd(k3 + b)));
      _mm256_storeu_pd(ra + b, y);
    }
    if (b + 1 <= a) {
      __m128d y = _mm_loadu_pd(ra + b);
      y = _mm_sub_pd(y, _mm_mul_pd(_mm256_castpd256_pd128(v0), _mm_loadu_pd(k0 + b)));
      y = _mm_sub_pd(y, _mm_mul_pd(_mm256_castpd256_pd128(v1), _mm_loadu_pd(k1 + b)));
      y = _mm_sub_pd(y, _mm_mul_pd(_mm256_castpd256_pd128(v2), _mm_loadu_pd(k2 + b)));
      y = _mm_sub_pd(y, _mm_mul_pd(_mm256_castpd256_pd128(v3), _mm_loadu_pd(k3 + b)));
      _mm_storeu_pd(ra + b, y);
      b += 2;
    }
    if (b <= a) {
      double y = ra[b];
      y -= f0 * k0[b];
      y -= f1 * k1[b];
      y -= f2 * k2[b];
      y -= f3 * k3[b];
      ra[b] = y;
    }
  }
}

}  // namespace orvan::search::detail

#pragma GCC pop_options
