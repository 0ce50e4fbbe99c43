// Unvectorised dynamic programming: the generic matrix, Viterbi fill and traceback. It is the
// reference that the vector filters are checked against, and it recovers alignment paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orvan/profile/search_profile.hpp"

namespace orvan::profile {

enum class TraceState : std::uint32_t { M = 0, I = 1, D = 2, N = 3, B = 4, E = 5, C = 6, J = 7, S = 8, T = 9 };

struct TraceStep {
  TraceState state;
  int k = 0;
  int i = 0;
  bool operator==(const TraceStep&) const = default;
};

struct Trace {
  std::vector<TraceStep> steps;
  // Traceback of a Viterbi-filled matrix.
  static Trace from_viterbi_matrix(std::span<const std::uint8_t> dsq, int L, const Profile& gm,
                                   const struct DpMatrix& mx);
  // Traceback of an optimal-accuracy matrix; `pp` holds the posteriors it was filled from.
  static Trace from_oa_matrix(const Profile& gm, const struct DpMatrix& pp, const struct DpMatrix& gx);
  // The same traceback over the striped matrices of a decoded sequence of length L: the
  // optimal-accuracy fill and the posteriors it was filled from (see alignment.hpp).
  static Trace from_striped_oa(const Profile& gm, int L, const struct VectorDpMatrix& accuracy,
                               const struct VectorDpMatrix& posterior);
};

// Special cells of a row.
enum SpecialCell : int { kXE = 0, kXN = 1, kXJ = 2, kXB = 3, kXC = 4 };

struct DpMatrix {
  DpMatrix(int M, int L);

  float& mc(int i, int k) { return cells[i * row_stride + 3 * static_cast<std::size_t>(k)]; }
  float& ic(int i, int k) { return cells[i * row_stride + 3 * static_cast<std::size_t>(k) + 1]; }
  float& dc(int i, int k) { return cells[i * row_stride + 3 * static_cast<std::size_t>(k) + 2]; }
  float& xc(int i, int s) { return specials[static_cast<std::size_t>(i) * 5 + s]; }
  float mc(int i, int k) const { return cells[i * row_stride + 3 * static_cast<std::size_t>(k)]; }
  float ic(int i, int k) const { return cells[i * row_stride + 3 * static_cast<std::size_t>(k) + 1]; }
  float dc(int i, int k) const { return cells[i * row_stride + 3 * static_cast<std::size_t>(k) + 2]; }
  float xc(int i, int s) const { return specials[static_cast<std::size_t>(i) * 5 + s]; }

  std::vector<float> cells;
  std::vector<float> specials;
  std::size_t row_stride = 0;
  int m = 0, l = 0, allocated_l = 0, allocated_m = 0;
};

namespace detail {
// Stops, before anything is written, a fill given a matrix too small for L+1 rows of M+1 nodes.
void require_dp_size(const DpMatrix& mx, int M, int L, const char* what);
}  // namespace detail

struct ViterbiResult {
  float score;
  Trace trace;
};

// Viterbi score (nats) of positions 1..L of a digital sequence, and its path.
ViterbiResult generic_viterbi(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx);
// Fills `gx` with the best sums of posterior probabilities (from `pp`) over the paths the
// profile allows.
void generic_optimal_accuracy(int L, const Profile& gm, const DpMatrix& pp, DpMatrix& gx);
// One character per M, I or D step: the posterior of the aligned residue as a digit, "*" for
// 0.95 and above, "." for a deletion.
std::string posterior_annotation_line(const Trace& tr, const DpMatrix& pp);
// The character of one posterior probability on that line: "*" from 0.95, else its tenths digit.
char posterior_character(float p);

// The score alone, in two rows of memory: the reference the vector Viterbi filter is checked
// against.
float generic_viterbi_score(std::span<const std::uint8_t> dsq, int L, const Profile& gm);
// The ungapped multi-segment (MSV) score in nats: match states only, entered from B with the
// uniform entry score and left to E at any node; the reference of the MSV filter.
float generic_msv_score(std::span<const std::uint8_t> dsq, int L, const Profile& gm);

}  // namespace orvan::profile
