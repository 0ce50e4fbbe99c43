// Forward and Backward sums over the striped 4-lane odds, with sparse per-row rescaling, and
// posterior decoding of the two matrices.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "orvan/profile/vector_profile.hpp"

namespace orvan::profile {

// Special cells of a striped matrix row.
enum VectorSpecial : int { kVE = 0, kVN = 1, kVJ = 2, kVB = 3, kVC = 4 };

struct VectorDpMatrix {
  // A full matrix: L+1 rows of 3Q vectors.
  VectorDpMatrix(int M, int L, std::size_t Q);
  // Two rows used alternately; specials and scales still cover every position.
  static VectorDpMatrix new_two_rows(int M, int L, std::size_t Q);
  // The slot's matrix when it is large enough for L and has Q segments, else a new one.
  // The slot's two-row matrix when it has Q segments, grown and cleared for L; else a new one.
  static VectorDpMatrix reuse_or_new_two_rows(std::optional<VectorDpMatrix>& slot, int M, int L, std::size_t Q);
  static VectorDpMatrix reuse_or_new(std::optional<VectorDpMatrix>& slot, int M, int L, std::size_t Q);

  // Segment q of row i: three vectors of 4 floats, M then I then D.
  float* cell(int i, std::size_t q, int which) {
    std::size_t r = two_rows ? static_cast<std::size_t>(i) % 2 : static_cast<std::size_t>(i);
    return cells.data() + ((r * row_vectors) + 3 * q + which) * 4;
  }
  const float* cell(int i, std::size_t q, int which) const {
    return const_cast<VectorDpMatrix*>(this)->cell(i, q, which);
  }
  float& xs(int i, int s) { return specials[static_cast<std::size_t>(i) * 5 + s]; }
  float xs(int i, int s) const { return specials[static_cast<std::size_t>(i) * 5 + s]; }

  AlignedArray<float> cells;
  std::size_t row_count = 0;
  std::size_t row_vectors = 0;  // 3Q
  std::vector<float> specials;  // E, N, J, B, C per position
  std::vector<float> scales;
  std::size_t segments = 0;
  int model_length = 0;
  int target_length = 0;
  bool own_scales = false;
  bool two_rows = false;
};

// The Forward score in nats of positions 1..L.
float forward_filter(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, VectorDpMatrix& mx);
// The Backward fill, scaled like the Forward matrix whose scales are given.
void backward_filter(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp,
                     std::span<const float> forward_scales, VectorDpMatrix& mx);
// Turns the Backward matrix into posterior probabilities of each match and insert cell and of
// the N, J and C loops (full matrices only).
void posterior_decoding(int L, const ForwardPart& fp, const VectorDpMatrix& forward, VectorDpMatrix& backward);
// The same posteriors written into a generic matrix, lanes un-striped.
void posterior_decoding_generic(int L, int M, const VectorDpMatrix& forward, const VectorDpMatrix& backward,
                                const ForwardPart& fp, struct DpMatrix& out);
namespace detail {
// ln(1 + e^(-n/1000)) for n below kSize.
struct LogSumTable {
  static constexpr int kSize = 16000;
  float values[kSize];
  LogSumTable();
};
// Filled when the program starts (no profile work runs before main), so that a lookup carries no
// first-use check: the check's slow road made every inlined caller keep its values on the stack.
inline const LogSumTable log_sum_table;
}  // namespace detail

// ln(e^x + 1) by table. Inline: the scalar fills call it three to four times per cell, and the call
// into another unit cost a quarter of the profile builder's calibration.
inline float log_sum(float x) {
  const float hi = x > 0 ? x : 0.0f, lo = x < 0 ? x : 0.0f;
  if (lo == -std::numeric_limits<float>::infinity() || hi - lo >= 15.7f) return hi;
  const float scaled = (hi - lo) * 1000.0f;
  const int n = scaled >= 15999.0f ? 15999 : static_cast<int>(scaled);
  return hi + detail::log_sum_table.values[n];
}

// The same fills over plain lane arrays; they give the same numbers as the vector code.
float forward_filter_scalar(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp, VectorDpMatrix& mx);
void backward_filter_scalar(std::span<const std::uint8_t> dsq, int L, const ForwardPart& fp,
                            std::span<const float> forward_scales, VectorDpMatrix& mx);

}  // namespace orvan::profile
