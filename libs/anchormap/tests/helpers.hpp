// Sequences for the mapper's tests.
#pragma once

#include <algorithm>
#include <random>
#include <string>

namespace orvan::anchormap::testing_helpers {

inline std::string random_dna(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (auto& c : s) c = "ACGT"[rng() & 3];
  return s;
}

// Reverse complement; anything but A, C, G and T becomes N.
inline std::string revcomp(std::string s) {
  std::reverse(s.begin(), s.end());
  for (auto& c : s) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  return s;
}

}  // namespace orvan::anchormap::testing_helpers
