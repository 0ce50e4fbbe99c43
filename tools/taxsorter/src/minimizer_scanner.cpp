/*
 * Prepares the scan for minimizers: with_params fixes the masks and the first ring size,
 * load_sequence points the scanner at a sequence and resets its state, and grow enlarges the ring
 * of candidates when it fills. The ring keeps its capacity from one sequence to the next.
 */
#include "orvan/taxsorter/minimizer_scanner.hpp"

#include <cstdio>
#include <cstdlib>

namespace orvan::taxsorter {

MinimizerScanner MinimizerScanner::with_params(std::int64_t k, std::int64_t l, std::uint64_t spaced_seed_mask,
                                               std::uint64_t toggle_mask, bool revcom_version) {
  if (l >= 32) {
    std::fprintf(stderr, "l (%lld) trop grand pour u64 en 2-bit encoding\n", static_cast<long long>(l));
    std::abort();
  }
  MinimizerScanner s;
  s.k_ = k;
  s.l_ = l;
  // Two bits per base: l = 31 gives a 62-bit mask, and rc_top_shift_ becomes 60, the position of
  // the topmost base.
  s.lmer_mask_ = 2 * l >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (2 * l)) - 1;
  s.spaced_seed_mask_ = spaced_seed_mask == 0 ? ~std::uint64_t(0) : spaced_seed_mask;
  s.toggle_mask_ = toggle_mask & s.lmer_mask_;
  s.revcom_version_ = revcom_version;
  s.rc_top_shift_ = l >= 1 ? static_cast<unsigned>(2 * l - 2) : 0;
  // The window holds at most k - l + 2 candidates (one pushed before the oldest leaves); a
  // window past a few thousand grows the ring as it fills instead.
  std::size_t size = 16;
  while (size < 4096 && size < static_cast<std::uint64_t>(k - l + 2)) size *= 2;
  s.ring_.resize(size);
  return s;
}

// Stores a pointer and no copy, so the bytes must outlive the scan.
void MinimizerScanner::load_sequence(std::span<const std::uint8_t> seq) {
  seq_ = seq.data();
  start_ = 0;
  finish_ = seq.size();
  state_ = State{};
  state_.cursor = seq.size() + 1 < static_cast<std::uint64_t>(l_) ? seq.size() : 0;
}

void MinimizerScanner::grow(State& st) {
  std::vector<MinData> grown(ring_.empty() ? 16 : ring_.size() * 2);
  // Unwraps the entries in order from head, so head can restart at 0. Masking with size - 1 needs
  // a power of two, which doubling from 16 keeps.
  for (std::size_t i = 0; i < st.count; ++i) grown[i] = ring_[(st.head + i) & (ring_.size() - 1)];
  ring_.swap(grown);
  st.head = 0;
}

const std::array<std::uint8_t, 256>& MinimizerScanner::base_codes() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(255);
    t['A'] = t['a'] = 0;
    t['C'] = t['c'] = 1;
    t['G'] = t['g'] = 2;
    t['T'] = t['t'] = 3;
    return t;
  }();
  return table;
}

}  // namespace orvan::taxsorter
