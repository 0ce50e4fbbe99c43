// Reading the canonical edge index's packed texts (two bits a base, edge after edge, in words of
// 32 bases), shared by its build and its lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::paired_info::textes {

// The 32 bases from base offset o of the packed texts (zeros past their end). Inlined: every
// window of every pass reads a few of them.
[[gnu::always_inline]] inline std::uint64_t mot_a(const std::vector<std::uint64_t>& mots, std::uint64_t o) {
  const std::size_t w = static_cast<std::size_t>(o / 32);
  const unsigned s = static_cast<unsigned>(2 * (o % 32));
  std::uint64_t m = mots[w] >> s;
  if (s != 0 && w + 1 < mots.size()) m |= mots[w + 1] << (64 - s);
  return m;
}

// Word j of the window of k1 bases from base offset o, as in its key (the last word masked; n
// the key's words).
[[gnu::always_inline]] inline std::uint64_t mot_de_fenetre(const std::vector<std::uint64_t>& mots, std::size_t k1,
                                                           std::size_t n, std::uint64_t o, std::size_t j) {
  const std::uint64_t m = mot_a(mots, o + 32 * j);
  return j + 1 == n ? m & core_types::rtseq::masque_dernier(k1) : m;
}

}  // namespace orvan::graphasm::paired_info::textes
