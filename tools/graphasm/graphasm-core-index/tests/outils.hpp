// Random k-mer keys for the index tests.
#pragma once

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

}  // namespace essais
