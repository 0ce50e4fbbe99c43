/*
 * Scores local alignments of two letter sequences, and separately runs a gapped X-drop extension
 * over a packed nucleotide sequence. The 16-bit path builds a padded query profile and hands it to
 * one kernel template, run either on plain arrays or on AVX2 registers as the processor allows.
 * The 32-bit entry point walks the same recurrence one cell at a time in 64-bit arithmetic, so it
 * serves scores too large for 16-bit lanes. The packed extension only translates positions into
 * letters and leaves the search to semi_gapped_core.
 */
#include "orvan/search/align/striped_sw.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "semi_gapped_core.hpp"
#include "sw16_kernel.hpp"

namespace orvan::search {
namespace detail {

// Defined in the translation unit compiled for AVX2, so this signature must stay identical to the
// definition there.
std::uint16_t sw16_columns_avx2(const std::int16_t* profile, std::size_t padded, std::size_t cols,
                                const std::uint8_t* subject, std::size_t subject_len, std::int16_t goe,
                                std::int16_t extend, std::int16_t* h, std::int16_t* e, const std::int16_t* ramp);

namespace {

// Clamping before the narrowing gives the saturating result of the AVX2 adds and subs: 32767 + 1
// stays 32767 instead of wrapping to -32768.
std::int16_t sat16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// Sixteen 16-bit lanes in plain code, mirroring the AVX2 operations lane for lane.
struct PortableVec {
  std::array<std::int16_t, 16> l;
  static PortableVec zero() { return {}; }
  static PortableVec set1(std::int16_t x) {
    PortableVec r;
    r.l.fill(x);
    return r;
  }
  static PortableVec load(const std::int16_t* p) {
    PortableVec r;
    std::copy(p, p + 16, r.l.begin());
    return r;
  }
  static void store(std::int16_t* p, const PortableVec& a) { std::copy(a.l.begin(), a.l.end(), p); }
  static PortableVec adds(const PortableVec& a, const PortableVec& b) {
    PortableVec r;
    for (int i = 0; i < 16; ++i) r.l[i] = sat16(a.l[i] + b.l[i]);
    return r;
  }
  static PortableVec subs(const PortableVec& a, const PortableVec& b) {
    PortableVec r;
    for (int i = 0; i < 16; ++i) r.l[i] = sat16(a.l[i] - b.l[i]);
    return r;
  }
  static PortableVec max(const PortableVec& a, const PortableVec& b) {
    PortableVec r;
    for (int i = 0; i < 16; ++i) r.l[i] = std::max(a.l[i], b.l[i]);
    return r;
  }
  // Lane 0 takes the top lane of prev, which joins consecutive vectors into one unbroken run of
  // query positions.
  static PortableVec shift_in(const PortableVec& a, const PortableVec& prev) {
    PortableVec r;
    r.l[0] = prev.l[15];
    for (int i = 1; i < 16; ++i) r.l[i] = a.l[i - 1];
    return r;
  }
  template <int K>
  static PortableVec shl(const PortableVec& a) {
    // The lowest K lanes must be zero, as in the AVX2 shift; with a non-negative extend they drop
    // to zero or below in the kernel's scan and lose to its final clamp.
    PortableVec r{};
    for (int i = K; i < 16; ++i) r.l[i] = a.l[i - K];
    return r;
  }
  static std::int16_t top(const PortableVec& a) { return a.l[15]; }
  static std::int16_t hmax(const PortableVec& a) { return *std::max_element(a.l.begin(), a.l.end()); }
};

// Buffers of one 16-bit run: the profile and the two column arrays.
struct Sw16Work {
  std::vector<std::int16_t> profile, h, e;
  std::array<std::int16_t, 16> ramp{};
  std::size_t padded = 0;
};

void prepare16(Sw16Work& w, std::span<const std::uint8_t> query, const ScoreMatrix& matrix, std::int16_t extend) {
  // Rounds up to whole vectors: 17 query letters give 2 blocks and 32 padded entries.
  const std::size_t blocks = (query.size() + 15) / 16;
  w.padded = 16 * blocks;
  // Entries past the query keep -16384, so a diagonal step into padding lands far below the H it
  // came from, which best already covers, and padding cannot raise the score.
  w.profile.assign(matrix.cols * w.padded, -16384);
  // Query letters index the matrix directly and must be below matrix.cols.
  for (std::size_t c = 0; c < matrix.cols; ++c)
    for (std::size_t j = 0; j < query.size(); ++j)
      w.profile[c * w.padded + j] = sat16(matrix.data[c * matrix.cols + query[j]]);
  w.h.assign(w.padded, 0);
  w.e.assign(w.padded, 0);
  // Lane i lies i + 1 positions past the previous vector's top lane, so with extend 2 the ramp
  // runs 2, 4, up to 32.
  for (int i = 0; i < 16; ++i) w.ramp[static_cast<std::size_t>(i)] = sat16((i + 1) * static_cast<std::int32_t>(extend));
}

}  // namespace

bool cpu_has_avx2() {
  // The processor is asked once; later calls reuse the stored answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

std::uint16_t sw16_portable(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                            const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend) {
  if (query.empty() || subject.empty()) return 0;
  Sw16Work w;
  prepare16(w, query, matrix, gap_extend);
  return sw16_columns<PortableVec>(w.profile.data(), w.padded, matrix.cols, subject.data(), subject.size(),
                                   sat16(gap_open + gap_extend), gap_extend, w.h.data(), w.e.data(), w.ramp.data());
}

// Call only after cpu_has_avx2 returns true, since the kernel behind it executes AVX2
// instructions.
std::uint16_t sw16_avx2(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                        const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend) {
  if (query.empty() || subject.empty()) return 0;
  Sw16Work w;
  prepare16(w, query, matrix, gap_extend);
  return sw16_columns_avx2(w.profile.data(), w.padded, matrix.cols, subject.data(), subject.size(),
                           sat16(gap_open + gap_extend), gap_extend, w.h.data(), w.e.data(), w.ramp.data());
}

}  // namespace detail

std::uint32_t striped_sw_score(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                               const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend) {
  if (query.empty() || subject.empty()) return 0;
  const std::size_t lq = query.size(), cols = matrix.cols;
  // Widened before adding, so two large penalties cannot overflow 32 bits.
  const std::int64_t goe = static_cast<std::int64_t>(gap_open) + gap_extend;
  // Query profile: one row of scores per subject letter.
  std::vector<std::int32_t> profile(cols * lq);
  for (std::size_t c = 0; c < cols; ++c)
    for (std::size_t j = 0; j < lq; ++j) profile[c * lq + j] = matrix.data[c * cols + query[j]];
  std::vector<std::int64_t> h(lq, 0), e(lq, 0);
  std::int64_t best = 0;
  for (const std::uint8_t c : subject) {
    // A letter outside the matrix leaves h and e untouched, so the next column continues as if
    // that letter were absent.
    if (c >= cols) continue;
    const std::int32_t* prow = profile.data() + static_cast<std::size_t>(c) * lq;
    std::int64_t diag_src = 0;  // H of the previous column one position up
    std::int64_t f = 0;         // best vertical-gap candidate, F[j − 1]
    for (std::size_t j = 0; j < lq; ++j) {
      // h[j] still holds the previous column here; it is saved before the overwrite because
      // position j + 1 needs it as its diagonal.
      const std::int64_t old = h[j];
      const std::int64_t h0 = std::max({diag_src + prow[j], e[j], std::int64_t{0}});
      const std::int64_t g = f - gap_extend;
      const std::int64_t hv = std::max(h0, g);
      // Opens from h0 rather than hv: with non-negative penalties, reopening from a cell reached
      // by a vertical gap never beats extending that gap.
      f = std::max({h0 - goe, f - gap_extend, std::int64_t{0}});
      h[j] = hv;
      best = std::max(best, hv);
      // Updated after its use above, so the new value serves the next column.
      e[j] = std::max({e[j] - gap_extend, hv - goe, std::int64_t{0}});
      diag_src = old;
    }
  }
  return static_cast<std::uint32_t>(std::min<std::int64_t>(best, std::numeric_limits<std::uint32_t>::max()));
}

// Both branches give the same score. It tops out at 32767, so that value can stand for a larger
// one; striped_sw_score has the wider range.
std::uint16_t striped_sw_score_avx2(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                    const ScoreMatrix& matrix, std::int16_t gap_open, std::int16_t gap_extend) {
  return detail::cpu_has_avx2() ? detail::sw16_avx2(query, subject, matrix, gap_open, gap_extend)
                                : detail::sw16_portable(query, subject, matrix, gap_open, gap_extend);
}

// Rows follow a, packed four letters to a byte, and columns follow b, one letter per byte. The
// result is score, extent in a, extent in b, although b comes first among the parameters.
std::tuple<std::int32_t, std::int32_t, std::int32_t> lsearch_align_packed_nucl(
    std::span<const std::uint8_t> b, std::int32_t n, std::span<const std::uint8_t> a, std::int32_t m,
    const ScoreMatrix& matrix, std::int32_t gap_open, std::int32_t gap_extend, std::vector<LsearchGapDP>& cells,
    bool reverse, std::int32_t x_dropoff) {
  if (m < 1 || n < 1) return {0, 0, 0};
  auto byte_at = [&](std::int64_t i) -> std::uint8_t {
    // Positions outside the span read as zero bits, that is letter 0, rather than touching memory
    // beyond it.
    return (i >= 0 && i < static_cast<std::int64_t>(a.size())) ? a[static_cast<std::size_t>(i)] : 0;
  };
  auto row_letter = [&](std::int32_t ai) -> std::uint8_t {
    // Walks backwards from the end, lowest bits first: with m = 8, ai = 1 reads bits 0-1 of byte 1
    // and ai = 5 reads bits 0-1 of byte 0.
    if (reverse) return static_cast<std::uint8_t>((byte_at((m - ai) / 4) >> (2 * ((ai - 1) % 4))) & 3);
    // Forward reading starts at byte 1, highest bits first: ai = 1 takes its bits 6-7 and ai = 5
    // those of byte 2.
    return static_cast<std::uint8_t>((byte_at(1 + (ai - 1) / 4) >> (6 - 2 * ((ai - 1) % 4))) & 3);
  };
  auto col_letter = [&](std::int32_t bi) -> std::uint8_t {
    // Forward, bi = 1 reads b[1], so b[0] is passed over; in reverse it reads b[n - 1].
    const std::int64_t idx = reverse ? static_cast<std::int64_t>(n) - bi : bi;
    return (idx >= 0 && idx < static_cast<std::int64_t>(b.size())) ? b[static_cast<std::size_t>(idx)] : 0;
  };
  // A drop-off smaller than the cost of opening a gap would prune gaps leaving the best cell, so
  // with penalties 5 and 2 an x_dropoff of 3 becomes 7.
  const std::int32_t x = std::max(x_dropoff, gap_open + gap_extend);
  const ExtensionResult r =
      detail::semi_gapped_core(row_letter, col_letter, m, n, matrix, gap_open, gap_extend, cells, x, false);
  return {r.score, r.a_extent, r.b_extent};
}

}  // namespace orvan::search
