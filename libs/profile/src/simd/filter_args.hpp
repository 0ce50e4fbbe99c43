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

float msv_sse(const MsvArgs& a);
float msv_avx2(const MsvArgs& a);
float msv_scalar16(const MsvArgs& a);
float msv_scalar32(const MsvArgs& a);
float viterbi_sse(const ViterbiArgs& a);
float viterbi_avx2(const ViterbiArgs& a);
float viterbi_scalar8(const ViterbiArgs& a);
float viterbi_scalar16(const ViterbiArgs& a);

}  // namespace orvan::profile::kernels
