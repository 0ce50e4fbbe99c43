// Banded base-level alignment kernels: difference-recurrence dynamic programming on
// anti-diagonals with 8-bit cells, dual affine gap costs and a CIGAR traceback.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvan::anchormap {

inline constexpr int32_t SCORE_NEG_INF = -0x40000000;

// Kernel flags.
inline constexpr uint32_t KSW_SCORE_ONLY = 0x01;
inline constexpr uint32_t KSW_RIGHT_ALIGN_GAPS = 0x02;
inline constexpr uint32_t KSW_GENERAL_MATRIX = 0x04;
inline constexpr uint32_t KSW_APPROX_MAX = 0x08;
inline constexpr uint32_t KSW_APPROX_DROP = 0x10;
inline constexpr uint32_t KSW_EXTENSION_ONLY = 0x40;
inline constexpr uint32_t KSW_REVERSE_CIGAR = 0x80;

// CIGAR words: length * 16 + operation.
inline constexpr uint32_t CIGAR_M = 0, CIGAR_I = 1, CIGAR_D = 2;

struct ExtensionResult {
  std::vector<uint32_t> cigar;
  int32_t best_score = 0;
  int32_t best_query_end = -1;
  int32_t best_target_end = -1;
  int32_t query_end_score = SCORE_NEG_INF;
  int32_t query_end_target_end = -1;
  int32_t target_end_score = SCORE_NEG_INF;
  int32_t target_end_query_end = -1;
  int32_t end_to_end_score = SCORE_NEG_INF;
  bool dropped = false;
  bool reached_query_end = false;

  // Back to the values above; the CIGAR buffer keeps its capacity.
  void reset();
};

// m x m scores, row = target symbol: a on the diagonal, -|b| off it, -|sc_ambi| in the last
// (wildcard) row and column.
std::vector<int8_t> ksw_gen_simple_mat(int32_t m, int32_t a, int32_t b, int32_t sc_ambi);

// Aligns query against target from their first bases with gap costs min(q + l*e, q2 + l*e2).
void ksw_extd2(int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target, int32_t m, const int8_t* mat,
               int32_t gap_open, int32_t gap_ext, int32_t gap_open2, int32_t gap_ext2, int32_t band_width,
               int32_t zdrop, int32_t end_bonus, uint32_t flags, ExtensionResult& result);

// The single-affine form: ksw_extd2 with both gap pairs equal.
void ksw_extz2(int32_t qlen, const uint8_t* query, int32_t tlen, const uint8_t* target, int32_t m, const int8_t* mat,
               int32_t gap_open, int32_t gap_ext, int32_t band_width, int32_t zdrop, int32_t end_bonus, uint32_t flags,
               ExtensionResult& result);

// The CIGAR of the path ending at target index i0 and query index j0, read from traceback rows
// (one per anti-diagonal, row_width bytes each, cell t at column t - offsets[r]).
std::vector<uint32_t> backtrack(bool reverse_cigar, const uint8_t* traceback, std::span<const int32_t> offsets,
                                std::span<const int32_t> offset_ends, size_t row_width, int32_t i0, int32_t j0);

// Appends one operation to a CIGAR, merged into the last word when it has the same operation.
inline void push_cigar(std::vector<uint32_t>& cigar, uint32_t op, uint32_t len) {
  if (!cigar.empty() && (cigar.back() & 0xf) == op)
    cigar.back() += len << 4;
  else
    cigar.push_back(len << 4 | op);
}

}  // namespace orvan::anchormap
