// Plain arguments of the filter kernels. The kernels are compiled once per instruction set;
// they see only raw pointers and numbers, so no shared inline code is built for a wider set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan::profile::kernels {

struct MsvArgs {
  const std::uint8_t* dsq;
  int L;
  const std::uint8_t* match;  // rows of Q*W bytes
  int rows;
  std::size_t Q;
  std::uint8_t base, bias, nj_move_cost, entry_cost, e_move_cost;
  float scale;
  std::uint8_t* work;  // Q*W bytes, aligned to 32
  bool skip_bad_codes;
};

struct ViterbiArgs {
  const std::uint8_t* dsq;
  int L;
  const std::int16_t* match;  // rows of Q*W words
  int rows;
  const std::int16_t* transitions;  // 8*Q*W words
  std::size_t Q;
  const std::int16_t* special_words;  // 8
  std::uint16_t base;
  std::int16_t dd_bound;
  float scale;
  std::int16_t* mx;  // three rows of Q*W words each, aligned to 32
  std::int16_t* ix;
  std::int16_t* dx;
};

// The seed scan of a long strand: MSV rows without a J state, each row that reaches the
// threshold handed to `on_row` (its row number and Q*W cells) and then cleared.
struct SsvScanArgs {
  const std::uint8_t* dsq;
  int L;
  const std::uint8_t* match;  // rows of Q*W bytes
  int rows;
  std::size_t Q;
  std::uint8_t start_level, bias, threshold;
  std::uint8_t* work;  // Q*W bytes, aligned to 32
  void (*on_row)(void* context, int row, const std::uint8_t* cells);
  void* context;
};

// The Viterbi scan of a long-target window: the narrow Viterbi recurrence without
// delete-to-delete paths; each row whose best match word reaches the threshold is handed to
// `on_row` (its row number, its Q*W match words and the best word) and its rows are cleared.
struct ViterbiScanArgs {
  const std::uint8_t* dsq;
  int L;
  const std::int16_t* match;  // rows of Q*W words
  int rows;
  const std::int16_t* transitions;  // 8*Q*W words
  std::size_t Q;
  const std::int16_t* special_words;  // 8
  std::uint16_t base;
  std::int16_t threshold;
  std::int16_t* mx;  // three rows of Q*W words each, aligned to 32
  std::int16_t* ix;
  std::int16_t* dx;
  void (*on_row)(void* context, int row, const std::int16_t* cells, std::int16_t best);
  void* context;
};

void ssv_scan_sse(const SsvScanArgs& a);
void ssv_scan_avx2(const SsvScanArgs& a);
void ssv_scan_scalar16(const SsvScanArgs& a);
void viterbi_scan_sse(const ViterbiScanArgs& a);
void viterbi_scan_scalar8(const ViterbiScanArgs& a);

float msv_sse(const MsvArgs& a);
float msv_avx2(const MsvArgs& a);
float msv_scalar16(const MsvArgs& a);
float msv_scalar32(const MsvArgs& a);
float viterbi_sse(const ViterbiArgs& a);
float viterbi_avx2(const ViterbiArgs& a);
float viterbi_scalar8(const ViterbiArgs& a);
float viterbi_scalar16(const ViterbiArgs& a);

}  // namespace orvan::profile::kernels
