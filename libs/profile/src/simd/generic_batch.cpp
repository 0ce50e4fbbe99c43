// The generic fills over eight sequences at once, one per lane of a 256-bit vector. Each lane
// repeats the single-sequence fill's float operations in the same order: std::max(a, b) is
// max_ps(b, a) and std::min(a, b) min_ps(b, a) (the same operand wins a tie), ln(e^a + e^b)
// takes the same table entry, and nothing is fused or reordered, so every score keeps its bits.
#include "orvan/profile/generic_batch.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "orvan/profile/filters.hpp"
#include "orvan/profile/forward.hpp"
#include "orvan/profile/generic_dp.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/vector_profile.hpp"

namespace orvan::profile {
namespace {

constexpr int kLanes = 8;
constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// What a kernel reads and writes: plain arrays only, so that no code built for AVX2 is shared
// with the rest of the program.
struct LaneBatch {
  const float* tsc;             // 8 per node, nodes 0..M
  const float* rsc;             // per residue code a row of 2 per node: match, insert
  std::int32_t row;             // floats per residue row
  const float* xsc;             // the 8 special scores
  const std::int32_t* codes;    // per position 1..rows, kLanes residue codes
  const std::int32_t* lengths;  // kLanes
  int M;
  int rows;  // the longest lane
  bool local;
  float begin;   // MSV: the N move plus the uniform entry
  float* cells;  // two rows of 3(M+1) vectors of kLanes (M+1 for MSV), 32-byte aligned
  float* out;    // kLanes scores
};

}  // namespace

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {
namespace avx2 {

using V = __m256;

inline V neg_inf() { return _mm256_set1_ps(kNegInf); }
// The aligned load and store fault on an address that is not a multiple of 32 bytes. That holds
// for the cell rows because every offset into them is a whole number of kLanes floats from an
// aligned start. Codes, lengths and scores use the unaligned forms instead.
inline V at(const float* p) { return _mm256_load_ps(p); }
inline void put(float* p, V v) { _mm256_store_ps(p, v); }
inline V bcast(const float* p) { return _mm256_broadcast_ss(p); }
inline V add(V a, V b) { return _mm256_add_ps(a, b); }
// std::max(a, b) and std::min(a, b): b only when strictly beyond a.
inline V max(V a, V b) { return _mm256_max_ps(b, a); }
// An ordered compare: a NaN lane is never equal, so it is not mistaken for minus infinity.
inline V eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }

// log_sum's lanes: ln(e^x + 1) by the same table entry.
inline V log_sum(V x) {
  // Splits x into its part above zero and its part below, so one of hi and lo is zero and gap is
  // |x|. A NaN fails both compares, which leaves hi, lo and gap at zero.
  const V zero = _mm256_setzero_ps();
  const V hi = _mm256_blendv_ps(zero, x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ));
  const V lo = _mm256_blendv_ps(zero, x, _mm256_cmp_ps(x, zero, _CMP_LT_OQ));
  const V gap = _mm256_sub_ps(hi, lo);
  // Lanes whose smaller term is too far below to matter return hi alone. The others read the table
  // at gap times 1000, truncated: x = -0.25 gives hi = 0, gap = 0.25 and entry 250. An infinite x
  // is always far, so its meaningless integer conversion is never used as an index.
  const V far = _mm256_or_ps(eq(lo, neg_inf()), _mm256_cmp_ps(gap, _mm256_set1_ps(15.7f), _CMP_GE_OQ));
  const V scaled = _mm256_mul_ps(gap, _mm256_set1_ps(1000.0f));
  __m256i n = _mm256_cvttps_epi32(scaled);
  n = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(n), _mm256_castsi256_ps(_mm256_set1_epi32(15999)),
                                           _mm256_cmp_ps(scaled, _mm256_set1_ps(15999.0f), _CMP_GE_OQ)));
  // The lanes that take no entry read entry 0 (their index may be anything).
  n = _mm256_andnot_si256(_mm256_castps_si256(far), n);
  const V entry = _mm256_i32gather_ps(detail::log_sum_table.values, n, 4);
  return _mm256_blendv_ps(add(hi, entry), hi, far);
}

// The generic fills' lsum: ln(e^a + e^b), minus infinity when both are.
inline V lsum(V a, V b) {
  // Factors out the larger term: hi + ln(1 + e^(lo - hi)). For a = -2 and b = -2.25, hi is -2, the
  // difference is -0.25, and table entry 250 is added to -2. If only one input is minus infinity,
  // the difference is too, and log_sum returns 0, leaving hi unchanged.
  const V hi = _mm256_max_ps(b, a), lo = _mm256_min_ps(b, a);
  // Where both are minus infinity the difference is NaN, which log_sum reads as entry 0.
  const V s = log_sum(_mm256_sub_ps(lo, hi));
  return _mm256_blendv_ps(add(hi, s), neg_inf(), eq(hi, neg_inf()));
}

// Each lane's score taken at its own last row.
inline V take(V out, V score, __m256i lengths, int i) {
  // Lanes of different lengths run on together until the longest ends. A lane equals its own
  // length at exactly one i, so its score is frozen there and whatever it computes in later rows
  // cannot change the result.
  return _mm256_blendv_ps(out, score, _mm256_castsi256_ps(_mm256_cmpeq_epi32(lengths, _mm256_set1_epi32(i))));
}

// Turns the eight residue codes of position i into float offsets of their score rows; adding 2k
// then reaches the match score of node k and 2k + 1 its insert score. With M = 80 a row is 162
// floats, so code 3 at node 5 reads 486 + 10 = 496 and 497.
inline __m256i row_base(const LaneBatch& b, int i) {
  const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.codes + (i - 1) * kLanes));
  return _mm256_mullo_epi32(codes, _mm256_set1_epi32(b.row));
}

inline V gather(const float* base, __m256i index) { return _mm256_i32gather_ps(base, index, 4); }

// Keeps match cells only, one vector per node, in two rows that swap roles after each residue. The
// N, J and C loops cost nothing here; a flat 3 is subtracted from the score instead.
void msv(const LaneBatch& b) {
  const int M = b.M;
  const std::size_t width = static_cast<std::size_t>(M + 1) * kLanes;
  float* prev = b.cells;
  float* cur = b.cells + width;
  for (std::size_t z = 0; z < 2 * width; z += kLanes) put(b.cells + z, neg_inf());
  const __m256i lengths = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.lengths));
  const V begin = _mm256_set1_ps(b.begin), e_move = bcast(&b.xsc[kEMove]), n_move = bcast(&b.xsc[kNMove]);
  const V three = _mm256_set1_ps(3.0f);
  V xJ = neg_inf(), xB = begin;
  V out = neg_inf();  // a lane without residues
  for (int i = 1; i <= b.rows; ++i) {
    const __m256i base = row_base(b, i);
    V E = neg_inf();
    for (int k = 1; k <= M; ++k) {
      // xB still holds the value left by the row above, so a path either extends the diagonal cell
      // or starts at node k. Node 0 is never written and keeps minus infinity from the initial
      // clear in both rows, so node 1 can only start a path.
      const V m = add(max(at(prev + (k - 1) * kLanes), xB), gather(b.rsc, _mm256_add_epi32(base, _mm256_set1_epi32(2 * k))));
      put(cur + k * kLanes, m);
      E = max(E, m);
    }
    // xJ is the best row maximum so far plus the E move; without a loop cost it never falls. The
    // next row's entry comes from the better of J and the start of the sequence, whose score is 0.
    xJ = max(xJ, add(E, e_move));
    xB = add(max(_mm256_setzero_ps(), xJ), begin);
    out = take(out, _mm256_sub_ps(add(xJ, n_move), three), lengths, i);
    float* const done = prev;
    prev = cur;
    cur = done;
  }
  _mm256_storeu_ps(b.out, out);
}

// Rolls two rows as msv does, but with match, insert and delete cells per node and the full set of
// special states, each with its loop cost.
void viterbi(const LaneBatch& b) {
  const int M = b.M;
  const std::size_t width = static_cast<std::size_t>(M + 1) * 3 * kLanes;
  float* prev = b.cells;
  float* cur = b.cells + width;
  for (std::size_t z = 0; z < 2 * width; z += kLanes) put(b.cells + z, neg_inf());
  const __m256i lengths = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.lengths));
  const float* x = b.xsc;
  // Leaving from a match before node M is free in local mode and impossible otherwise, where only
  // node M can exit.
  const V esc = b.local ? _mm256_setzero_ps() : neg_inf();
  V xN = _mm256_setzero_ps(), xB = bcast(&x[kNMove]), xJ = neg_inf(), xC = neg_inf();
  // A lane of length zero never matches a later row, so it must be scored here. C is still
  // unreachable, and the score is minus infinity.
  V out = take(neg_inf(), add(xC, bcast(&x[kCMove])), lengths, 0);
  // The state s is 0 for match, 1 for insert and 2 for delete. Node 5's delete cell is vector 17
  // of its row, float 136.
  auto cell = [](float* row, int k, int s) { return row + (3 * k + s) * kLanes; };
  for (int i = 1; i <= b.rows; ++i) {
    const __m256i base = row_base(b, i);
    V E = neg_inf();
    put(cell(cur, 0, 0), neg_inf());
    put(cell(cur, 0, 1), neg_inf());
    put(cell(cur, 0, 2), neg_inf());
    for (int k = 1; k <= M; ++k) {
      // The transitions into node k are stored with node k - 1, while the insert state further
      // down needs those of node k itself, hence the second pointer u.
      const float* t = b.tsc + 8 * (k - 1);
      const __m256i index = _mm256_add_epi32(base, _mm256_set1_epi32(2 * k));
      V m = add(at(cell(prev, k - 1, 0)), bcast(&t[kTMM]));
      m = max(m, add(at(cell(prev, k - 1, 1)), bcast(&t[kTIM])));
      m = max(m, add(at(cell(prev, k - 1, 2)), bcast(&t[kTDM])));
      m = max(m, add(xB, bcast(&t[kTBM])));
      m = add(m, gather(b.rsc, index));
      put(cell(cur, k, 0), m);
      // Delete consumes no residue, so it reads node k - 1 of the current row. The nodes must
      // therefore be filled in ascending order.
      put(cell(cur, k, 2),
          max(add(at(cell(cur, k - 1, 0)), bcast(&t[kTMD])), add(at(cell(cur, k - 1, 2)), bcast(&t[kTDD]))));
      if (k < M) {
        E = max(E, add(m, esc));
        const float* u = b.tsc + 8 * k;
        put(cell(cur, k, 1), add(max(add(at(cell(prev, k, 0)), bcast(&u[kTMI])),
                                     add(at(cell(prev, k, 1)), bcast(&u[kTII]))),
                                 gather(b.rsc, _mm256_add_epi32(index, _mm256_set1_epi32(1)))));
      } else {
        put(cell(cur, k, 1), neg_inf());
      }
    }
    // Node M exits at no cost in either mode, and it is the only node whose delete cell counts
    // towards E.
    if (M >= 1) E = max(max(E, at(cell(cur, M, 0))), at(cell(cur, M, 2)));
    // The order matters: J and C take this row's E, and B is computed last from the updated N and
    // J. B is then what the next row's matches enter from.
    xJ = max(add(xJ, bcast(&x[kJLoop])), add(E, bcast(&x[kELoop])));
    xC = max(add(xC, bcast(&x[kCLoop])), add(E, bcast(&x[kEMove])));
    xN = add(xN, bcast(&x[kNLoop]));
    xB = max(add(xN, bcast(&x[kNMove])), add(xJ, bcast(&x[kJMove])));
    out = take(out, add(xC, bcast(&x[kCMove])), lengths, i);
    float* const done = prev;
    prev = cur;
    cur = done;
  }
  _mm256_storeu_ps(b.out, out);
}

// Follows the same recursion as viterbi with sums over paths in place of maxima. Unlike viterbi,
// it adds the delete cell of every node to E, not just node M's.
void forward(const LaneBatch& b) {
  const int M = b.M;
  const std::size_t width = static_cast<std::size_t>(M + 1) * 3 * kLanes;
  float* prev = b.cells;
  float* cur = b.cells + width;
  for (std::size_t z = 0; z < 2 * width; z += kLanes) put(b.cells + z, neg_inf());
  const __m256i lengths = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.lengths));
  const float* x = b.xsc;
  V xN = _mm256_setzero_ps(), xB = bcast(&x[kNMove]), xJ = neg_inf(), xC = neg_inf();
  V out = take(neg_inf(), add(xC, bcast(&x[kCMove])), lengths, 0);
  auto cell = [](float* row, int k, int s) { return row + (3 * k + s) * kLanes; };
  const V inner_exit = b.local ? _mm256_setzero_ps() : neg_inf(), last_exit = _mm256_setzero_ps();
  for (int i = 1; i <= b.rows; ++i) {
    const __m256i base = row_base(b, i);
    put(cell(cur, 0, 0), neg_inf());
    put(cell(cur, 0, 1), neg_inf());
    put(cell(cur, 0, 2), neg_inf());
    V E = neg_inf();
    const V b_prev = xB;
    for (int k = 1; k <= M; ++k) {
      const float* t = b.tsc + 8 * (k - 1);
      const __m256i index = _mm256_add_epi32(base, _mm256_set1_epi32(2 * k));
      // The four terms are summed in pairs, and the pairing is part of the result: lsum rounds
      // through its table, so another grouping can change the low bits.
      V m = lsum(lsum(add(at(cell(prev, k - 1, 0)), bcast(&t[kTMM])), add(at(cell(prev, k - 1, 1)), bcast(&t[kTIM]))),
                 lsum(add(at(cell(prev, k - 1, 2)), bcast(&t[kTDM])), add(b_prev, bcast(&t[kTBM]))));
      m = add(m, gather(b.rsc, index));
      put(cell(cur, k, 0), m);
      const V d =
          lsum(add(at(cell(cur, k - 1, 0)), bcast(&t[kTMD])), add(at(cell(cur, k - 1, 2)), bcast(&t[kTDD])));
      put(cell(cur, k, 2), d);
      if (k < M) {
        const float* u = b.tsc + 8 * k;
        put(cell(cur, k, 1), add(lsum(add(at(cell(prev, k, 0)), bcast(&u[kTMI])),
                                      add(at(cell(prev, k, 1)), bcast(&u[kTII]))),
                                 gather(b.rsc, _mm256_add_epi32(index, _mm256_set1_epi32(1)))));
      } else {
        put(cell(cur, k, 1), neg_inf());
      }
      // Outside local mode the inner exit is minus infinity, which turns both terms into minus
      // infinity, and lsum then leaves E as it was.
      const V ex = k == M ? last_exit : inner_exit;
      E = lsum(E, lsum(add(m, ex), add(d, ex)));
    }
    xJ = lsum(add(xJ, bcast(&x[kJLoop])), add(E, bcast(&x[kELoop])));
    xC = lsum(add(xC, bcast(&x[kCLoop])), add(E, bcast(&x[kEMove])));
    xN = add(xN, bcast(&x[kNLoop]));
    xB = lsum(add(xN, bcast(&x[kNMove])), add(xJ, bcast(&x[kJMove])));
    out = take(out, add(xC, bcast(&x[kCMove])), lengths, i);
    float* const done = prev;
    prev = cur;
    cur = done;
  }
  _mm256_storeu_ps(b.out, out);
}

}  // namespace avx2
}  // namespace

#pragma GCC pop_options

namespace {

enum class Fill { msv, viterbi, forward };

// Runs before either path touches a sequence. The minimum of two entries keeps length_of from
// going negative, which would otherwise reach the buffer sizes in in_lanes.
void check(std::span<const DigitalSequence> seqs, std::span<float> out) {
  if (seqs.size() != out.size()) throw std::invalid_argument("one score per sequence");
  for (const auto& s : seqs) {
    if (s.size() < 2) throw std::invalid_argument("a digital sequence holds its two sentinels");
  }
}

int length_of(const DigitalSequence& s) { return static_cast<int>(s.size()) - 2; }

// The single-sequence route. Only Forward needs a matrix; it is shared between sequences and
// rebuilt only when one is longer than it allows. Lengths 100, 80 and 120 build it twice, for the
// first and the third.
void one_by_one(Fill fill, std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  std::optional<DpMatrix> mx;
  for (std::size_t s = 0; s < seqs.size(); ++s) {
    const int L = length_of(seqs[s]);
    switch (fill) {
      case Fill::msv:
        out[s] = generic_msv_score(seqs[s], L, gm);
        break;
      case Fill::viterbi:
        out[s] = generic_viterbi_score(seqs[s], L, gm);
        break;
      case Fill::forward:
        if (!mx || mx->allocated_l < L) mx.emplace(gm.m, L);
        out[s] = generic_forward(seqs[s], L, gm, *mx);
        break;
    }
  }
}

// Builds the shared tables once, then scores kLanes sequences at a time. Twenty sequences take
// three rounds of 8, 8 and 4.
void in_lanes(Fill fill, std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  const int M = gm.m;
  LaneBatch b{};
  // The residue scores as one array: a row of 2(M+1) per code.
  const std::size_t row = 2 * (static_cast<std::size_t>(M) + 1);
  std::vector<float> rsc(gm.residue_scores.size() * row);
  for (std::size_t x = 0; x < gm.residue_scores.size(); ++x) {
    std::copy_n(gm.residue_scores[x].begin(), row, rsc.begin() + static_cast<std::ptrdiff_t>(x * row));
  }
  int longest = 0;
  for (const auto& s : seqs) longest = std::max(longest, length_of(s));
  // Sized for the longest sequence of the whole call, so the pointers stored in b stay valid
  // across rounds without reallocation.
  std::vector<std::int32_t> codes(static_cast<std::size_t>(longest) * kLanes), lengths(kLanes);
  // Holds two rows of three vectors per node for viterbi and forward; msv uses the first third.
  AlignedArray<float> cells(2 * 3 * (static_cast<std::size_t>(M) + 1) * kLanes);
  float scores[kLanes];
  b.tsc = gm.transition_scores.data();
  b.rsc = rsc.data();
  b.row = static_cast<std::int32_t>(row);
  b.xsc = gm.special_scores.data();
  b.codes = codes.data();
  b.lengths = lengths.data();
  b.M = M;
  b.local = is_local(gm.mode);
  // The uniform entry is ln(2 / (M(M + 1))), for M = 80 ln(2 / 6480), about -8.08. The product is
  // taken in float, so it cannot overflow an int for a long model.
  b.begin = gm.xsc(kNMove) + std::log(2.0f / (static_cast<float>(M) * static_cast<float>(M + 1)));
  b.cells = cells.data();
  b.out = scores;
  for (std::size_t first = 0; first < seqs.size(); first += kLanes) {
    const std::size_t n = std::min<std::size_t>(kLanes, seqs.size() - first);
    b.rows = 0;
    for (std::size_t z = 0; z < kLanes; ++z) {
      // A lane past the last sequence has no residues; its score is dropped.
      const int L = z < n ? length_of(seqs[first + z]) : 0;
      lengths[z] = L;
      b.rows = std::max(b.rows, L);
      // Runs to longest rather than L to overwrite codes left by the previous round. The filler 0
      // is a valid row of rsc, so lanes that have ended still gather inside the array.
      for (int i = 1; i <= longest; ++i) {
        codes[static_cast<std::size_t>(i - 1) * kLanes + z] = i <= L ? seqs[first + z][static_cast<std::size_t>(i)] : 0;
      }
    }
    switch (fill) {
      case Fill::msv:
        avx2::msv(b);
        break;
      case Fill::viterbi:
        avx2::viterbi(b);
        break;
      case Fill::forward:
        avx2::forward(b);
        break;
    }
    // The kernel always writes kLanes scores, so they land in a local buffer first; a short last
    // round copies just its n to out.
    std::copy_n(scores, n, out.begin() + static_cast<std::ptrdiff_t>(first));
  }
}

void scores(Fill fill, std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  check(seqs, out);
  // The lanes need at least one node, since the uniform entry divides by M. An empty model or a
  // CPU without AVX2 takes the single-sequence fills.
  if (cpu_has_avx2() && gm.m >= 1) {
    in_lanes(fill, seqs, gm, out);
  } else {
    one_by_one(fill, seqs, gm, out);
  }
}

}  // namespace

// Writes the score of seqs[i] to out[i], as the two functions below do, and throws
// std::invalid_argument if the spans differ in size or a sequence lacks its sentinels.
void generic_msv_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  scores(Fill::msv, seqs, gm, out);
}

void generic_viterbi_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  scores(Fill::viterbi, seqs, gm, out);
}

void generic_forward_scores(std::span<const DigitalSequence> seqs, const Profile& gm, std::span<float> out) {
  scores(Fill::forward, seqs, gm, out);
}

}  // namespace orvan::profile
