/*
 * Counts adjacent differing bytes, quality metrics and bounded mismatches, each with a plain, a
 * 16-byte and a 32-byte kernel. The public functions choose a kernel through clamp, which replaces
 * an AVX2 request on a processor without it. The wide kernels take whole blocks and pass the rest
 * to a narrower one, so no load reaches past the end of the input. Paths agree on the results,
 * except that the mismatch count may differ once the limit is exceeded.
 */
#include "orvan/readscrub/simd.hpp"

#include <immintrin.h>

#include <algorithm>

namespace orvan::readscrub::simd {

namespace {

// ---- plain rules ----

std::uint64_t diffs_scalar(const unsigned char* s, std::size_t from, std::size_t n) {
  std::uint64_t c = 0;
  // Byte 0 has nothing before it, so the scan starts at 1 at the earliest. AACG gives 2: A to C
  // and C to G.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < n; ++i) c += s[i] != s[i - 1];
  return c;
}

// Adds to m rather than setting it, so that it can finish the tail of a wide kernel. The threshold
// t is compared with the raw byte, offset of 33 included.
void quality_scalar(const unsigned char* s, const unsigned char* q, std::size_t from, std::size_t n, std::uint8_t t,
                    QualityMetrics& m) {
  for (std::size_t i = from; i < n; ++i) {
    m.unqualified += q[i] < t;
    m.n_bases += (s[i] == 'N') | (s[i] == 'n');
    m.phred_sum += static_cast<std::int64_t>(q[i]) - 33;
  }
}

// ---- SSE2 (16 bytes) ----

std::uint64_t diffs_sse2(const unsigned char* s, std::size_t n) {
  if (n < 2) return 0;
  std::uint64_t c = 0;
  std::size_t i = 1;
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // The same block one byte earlier, so each byte is compared with its predecessor. Starting at
    // i = 1 keeps this load inside the string.
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
    unsigned eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    c += 16 - static_cast<unsigned>(__builtin_popcount(eq));
  }
  return c + diffs_scalar(s, i, n);
}

QualityMetrics quality_sse2(const unsigned char* s, const unsigned char* q, std::size_t n, std::uint8_t t) {
  QualityMetrics m;
  const __m128i vt = _mm_set1_epi8(static_cast<char>(t));
  const __m128i vN = _mm_set1_epi8('N');
  const __m128i vn = _mm_set1_epi8('n');
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t qsum = 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i vq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // SSE2 has no unsigned "at least" comparison for bytes, but max(q, t) equals q exactly when q
    // >= t. With t = 53, a byte of 40 gives a maximum of 53 and counts as unqualified.
    unsigned ge = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(vq, vt), vq)));
    m.unqualified += 16 - static_cast<unsigned>(__builtin_popcount(ge));
    unsigned nn = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(vs, vN), _mm_cmpeq_epi8(vs, vn))));
    m.n_bases += static_cast<unsigned>(__builtin_popcount(nn));
    // Against zero this sums each group of 8 bytes into its own 64-bit half. A half is at most 8 x
    // 255 = 2040, so reading the low 16 bits of the upper one loses nothing.
    __m128i sad = _mm_sad_epu8(vq, zero);
    qsum += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sad)) + static_cast<std::uint64_t>(_mm_extract_epi16(sad, 4));
  }
  // Takes off the offset for the i bases done in blocks; quality_scalar does so for its own.
  // Sixteen bytes of 73 sum to 1168, less 528 leaves 640, or 16 x 40.
  m.phred_sum = static_cast<std::int64_t>(qsum) - 33 * static_cast<std::int64_t>(i);
  quality_scalar(s, q, i, n, t, m);
  return m;
}

// The mismatch kernels go on from position `i` with `c` mismatches already counted, so that
// each wider one hands its tail to the narrower ones. Inlined into the AVX2 kernel so that
// its tail runs in the same encoding, as one loop nest.
[[gnu::always_inline]] inline BoundedMismatches mismatches_scalar(const char* a, const char* b, std::size_t n, std::int32_t limit,
                                    std::size_t i = 0, std::int32_t c = 0) {
  for (; i < n; ++i) {
    // The limit is looked at only on a mismatch, and the scan stops at the first one beyond it:
    // with a limit of 2 the third mismatch returns {false, 3}.
    if (a[i] != b[i] && ++c > limit) return {false, c};
  }
  return {true, c};
}

[[gnu::always_inline]] inline BoundedMismatches mismatches_sse2(const char* a, const char* b, std::size_t n,
                                                                std::int32_t limit, std::size_t i = 0,
                                                                std::int32_t c = 0) {
  for (; i + 16 <= n; i += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    unsigned eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb)));
    c += 16 - __builtin_popcount(eq);
    // Checked once per block, so the count can overshoot: 16 differing bytes with a limit of 2
    // return 16, where the plain loop stops at 3. Callers can rely on the flag, not on an exact
    // count past the limit.
    if (c > limit) return {false, c};
  }
  return mismatches_scalar(a, b, n, limit, i, c);
}

// ---- AVX2 (32 bytes) ----

__attribute__((target("avx2"))) std::uint64_t diffs_avx2(const unsigned char* s, std::size_t n) {
  // The target attribute allows AVX2 instructions in this function alone, so it must be reached
  // only after clamp has confirmed that the processor has them.
  if (n < 2) return 0;
  std::uint64_t c = 0;
  std::size_t i = 1;
  for (; i + 32 <= n; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 1));
    unsigned eq = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    c += 32 - static_cast<unsigned>(__builtin_popcount(eq));
  }
  return c + diffs_scalar(s, i, n);
}

__attribute__((target("avx2"))) QualityMetrics quality_avx2(const unsigned char* s, const unsigned char* q, std::size_t n,
                                                            std::uint8_t t) {
  QualityMetrics m;
  const __m256i vt = _mm256_set1_epi8(static_cast<char>(t));
  const __m256i vN = _mm256_set1_epi8('N');
  const __m256i vn = _mm256_set1_epi8('n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i vq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
    __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    unsigned ge = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(vq, vt), vq)));
    m.unqualified += 32 - static_cast<unsigned>(__builtin_popcount(ge));
    unsigned nn = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(vs, vN), _mm256_cmpeq_epi8(vs, vn))));
    m.n_bases += static_cast<unsigned>(__builtin_popcount(nn));
    // Four 64-bit sums, each growing by at most 2040 per block, so they cannot overflow for any
    // real length.
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(vq, zero));
  }
  // The aligned store below faults on an address that is not a multiple of 32.
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
  std::uint64_t qsum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  m.phred_sum = static_cast<std::int64_t>(qsum) - 33 * static_cast<std::int64_t>(i);
  quality_scalar(s, q, i, n, t, m);
  return m;
}

__attribute__((target("avx2"))) BoundedMismatches mismatches_avx2(const char* a, const char* b, std::size_t n,
                                                                  std::int32_t limit) {
  std::int32_t c = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    unsigned eq = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(va, vb)));
    c += 32 - __builtin_popcount(eq);
    if (c > limit) return {false, c};
  }
  // Up to 31 bytes remain: at most one 16-byte block, then up to 15 single bytes. The count so far
  // goes along, so the limit holds for the whole length.
  return mismatches_sse2(a, b, n, limit, i, c);
}

// SSE2 needs no test because it belongs to the x86-64 baseline.
Path detect() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Path::avx2 : Path::sse2;
}

// Lowers a path but never raises it, so a caller can still ask for the SSE2 or plain kernel on a
// processor with AVX2.
Path clamp(Path p) {
  if (p == Path::avx2 && best_path() != Path::avx2) return best_path();
  return p;
}

// Unsigned bytes keep values from 128 up positive in the comparisons and sums.
const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Path best_path() {
  // Detection runs once; the language makes the first call safe when several threads arrive
  // together.
  static const Path p = detect();
  return p;
}

std::uint64_t count_adjacent_diffs(std::string_view seq, Path path) {
  switch (clamp(path)) {
    case Path::avx2:
      return diffs_avx2(u(seq), seq.size());
    case Path::sse2:
      return diffs_sse2(u(seq), seq.size());
    case Path::scalar:
      break;
  }
  return diffs_scalar(u(seq), 1, seq.size());
}

QualityMetrics count_quality_metrics(std::string_view seq, std::string_view quality, std::uint8_t threshold, Path path) {
  // Bytes past the shorter string are ignored, which keeps the loads inside both.
  std::size_t n = std::min(seq.size(), quality.size());
  switch (clamp(path)) {
    case Path::avx2:
      return quality_avx2(u(seq), u(quality), n, threshold);
    case Path::sse2:
      return quality_sse2(u(seq), u(quality), n, threshold);
    case Path::scalar:
      break;
  }
  QualityMetrics m;
  quality_scalar(u(seq), u(quality), 0, n, threshold, m);
  return m;
}

BoundedMismatches count_mismatches_bounded(const char* a, const char* b, std::size_t n, std::int32_t limit, Path path) {
  // With a limit of -1, equal strings give {true, 0} in the plain loop, while a block check would
  // find 0 > -1 and return false.
  if (limit < 0) return mismatches_scalar(a, b, n, limit);  // block checks assume a limit of at least 0
  switch (clamp(path)) {
    case Path::avx2:
      return mismatches_avx2(a, b, n, limit);
    case Path::sse2:
      return mismatches_sse2(a, b, n, limit);
    case Path::scalar:
      break;
  }
  return mismatches_scalar(a, b, n, limit);
}

// The AVX2 forms take the best path available, so they also run, through SSE2, on processors
// without AVX2.
std::uint64_t count_adjacent_diffs_avx2(std::string_view seq) { return count_adjacent_diffs(seq, best_path()); }

QualityMetrics count_quality_metrics_avx2(std::string_view seq, std::string_view quality, std::uint8_t threshold) {
  return count_quality_metrics(seq, quality, threshold, best_path());
}

BoundedMismatches count_mismatches_bounded_avx2(const char* a, const char* b, std::size_t n, std::int32_t limit) {
  return count_mismatches_bounded(a, b, n, limit, best_path());
}

}  // namespace orvan::readscrub::simd
