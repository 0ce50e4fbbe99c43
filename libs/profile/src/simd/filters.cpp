/*
 * Turns a profile part and a digital sequence into the raw arguments of a filter kernel and picks
 * which kernel runs. The MSV entry points keep their working row in the caller's workspace, while
 * the Viterbi ones allocate their three rows anew for a call. The narrow entry points go to SSE
 * without asking the processor. The wide ones take AVX2 only if the processor reports it, and
 * otherwise the scalar kernel of the same lane count, so that the striping of the part still fits.
 */
#include "orvan/profile/filters.hpp"

#include <cmath>
#include <stdexcept>

#include "filter_args.hpp"

namespace orvan::profile {

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

template <int W>
kernels::MsvArgs msv_args(std::span<const std::uint8_t> dsq, int L, const MsvPartT<W>& p, MsvWorkspace& ws) {
  // Index L itself must exist: L = 100 needs at least 101 bytes. An L below 1 skips the test.
  if (L >= 1 && dsq.size() < static_cast<std::size_t>(L) + 1) throw std::out_of_range("digital sequence too short");
  const std::size_t need = p.segments * W;
  // The buffer only grows, so one workspace can serve models of different sizes. When it is
  // already large enough, its old bytes stay in place.
  if (ws.bytes.size() < need) ws.bytes.assign(need, 0);
  return {dsq.data(),
          L,
          p.match_bytes.data(),
          p.rows,
          p.segments,
          p.byte_base,
          p.bias,
          p.nj_move_cost,
          p.entry_cost,
          p.e_move_cost,
          p.byte_scale,
          ws.bytes.data(),
          true};
}

// The Viterbi rows live for one call, as three rows of Q vectors.
template <int W>
float run_viterbi(std::span<const std::uint8_t> dsq, int L, const ViterbiPartT<W>& p,
                  float (*kernel)(const kernels::ViterbiArgs&)) {
  if (L >= 1 && dsq.size() < static_cast<std::size_t>(L) + 1) throw std::out_of_range("digital sequence too short");
  const std::size_t n = p.segments * W;
  // The rows start at the lowest word. With Q = 5 and W = 8, n is 40 and they begin at words 0, 40
  // and 80.
  AlignedArray<std::int16_t> rows(3 * n + 1, -32768);
  kernels::ViterbiArgs a{dsq.data(),
                         L,
                         p.match_words.data(),
                         p.rows,
                         p.transition_words.data(),
                         p.segments,
                         p.special_words.data(),
                         p.word_base,
                         p.dd_bound,
                         p.word_scale,
                         rows.data(),
                         rows.data() + n,
                         rows.data() + 2 * n};
  return kernel(a);
}

}  // namespace

float msv_filter(std::span<const std::uint8_t> dsq, int L, const MsvPart& part, MsvWorkspace& ws, FilterKernel kernel) {
  auto a = msv_args(dsq, L, part, ws);
  return kernel == FilterKernel::vector ? kernels::msv_sse(a) : kernels::msv_scalar16(a);
}

float msv_filter_wide(std::span<const std::uint8_t> dsq, int L, const WideMsvPart& part, MsvWorkspace& ws,
                      FilterKernel kernel) {
  auto a = msv_args(dsq, L, part, ws);
  return kernel == FilterKernel::vector && cpu_has_avx2() ? kernels::msv_avx2(a) : kernels::msv_scalar32(a);
}

float viterbi_filter(std::span<const std::uint8_t> dsq, int L, const ViterbiPart& part, FilterKernel kernel) {
  return run_viterbi(dsq, L, part, kernel == FilterKernel::vector ? kernels::viterbi_sse : kernels::viterbi_scalar8);
}

float viterbi_filter_wide(std::span<const std::uint8_t> dsq, int L, const WideViterbiPart& part, FilterKernel kernel) {
  return run_viterbi(
      dsq, L, part,
      kernel == FilterKernel::vector && cpu_has_avx2() ? kernels::viterbi_avx2 : kernels::viterbi_scalar16);
}

}  // namespace orvan::profile
