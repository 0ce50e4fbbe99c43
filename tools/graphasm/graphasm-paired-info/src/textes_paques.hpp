// Reading the canonical edge index's packed texts (two bits a base, edge after edge, in words of
// 32 bases), shared by its build and its lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace orvan::graphasm::paired_info::textes {

// Word j of the window of k1 bases from base offset o, as in its key (the last word masked; n
// the key's words).
[[gnu::always_inline]] inline std::uint64_t mot_de_fenetre(const Canonique& c, std::size_t k1, std::size_t n,
                                                           std::uint64_t o, std::size_t j) {
  const std::uint64_t m = c.texte_a(o + 32 * j);
  return j + 1 == n ? m & core_types::rtseq::masque_dernier(k1) : m;
}

}  // namespace orvan::graphasm::paired_info::textes
