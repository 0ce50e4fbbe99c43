// Random k-mer keys for the index tests.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "orvan/graphasm/core_types/rtseq.hpp"

namespace essais {

inline std::string aleatoire(std::mt19937_64& g, std::size_t n) {
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[g() % 4];
  return s;
}

// n distinct keys of length k.
inline std::vector<orvan::graphasm::core_types::CleKmer> cles_distinctes(std::mt19937_64& g, std::size_t n,
                                                                         std::size_t k) {
  std::set<orvan::graphasm::core_types::CleKmer> vues;
  while (vues.size() < n) vues.insert(orvan::graphasm::core_types::RtSeq::from_acgt(aleatoire(g, k)).cle());
  return {vues.begin(), vues.end()};
}

// A key's first word that falls in partition p, its other 48 bits from the top of `bas`: the
// partition is the top 16 bits of the word times an odd constant, whose inverse modulo 2^64 turns
// them back into a word.
inline std::uint64_t mot_en_partition(std::uint64_t p, std::uint64_t bas) {
  constexpr std::uint64_t inverse = [] {
    std::uint64_t x = 1;
    for (int i = 0; i < 6; ++i) x *= 2 - orvan::graphasm::core_types::NOMBRE_OR * x;
    return x;
  }();
  static_assert(inverse * orvan::graphasm::core_types::NOMBRE_OR == 1);
  return ((p << 48) | (bas >> 16)) * inverse;
}

}  // namespace essais
