// Read sets and a brute-force canonical k-mer counter for the counting tests.
#pragma once

#include <tbb/task_arena.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "orvan/graphasm/core_types/lectures.hpp"

namespace essais {

// Random reads of `longueur` to 1.6 × `longueur` bases with a few N, lowercase and other bytes.
std::vector<std::string> lectures_aleatoires(std::mt19937_64& g, std::size_t n, std::size_t longueur = 60);
// The first n reads of the demo sample (first mates), empty when the data is not installed.
std::vector<std::string> lectures_demo(std::size_t n);
// Canonical word -> count, with the scan's rules (uppercase ACGT runs; palindromes twice when
// `palindrome_double`).
std::map<std::string, std::uint64_t> compter_brut(const std::vector<std::string>& seqs, std::size_t w,
                                                  bool palindrome_double);
std::string revcomp(const std::string& s);
// Sets a memory limit that leaves about `marge` bytes of margin above the current private use, times
// `facteur_marge`.
void limite_avec_marge(std::uint64_t marge);
// What limite_avec_marge multiplies a margin by: under the address sanitizer its shadow memory and
// allocator caches grow the private figure as the test allocates.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint64_t facteur_marge = 8;
#else
inline constexpr std::uint64_t facteur_marge = 1;
#endif
// Starts an arena's threads (their stacks and allocator arenas, private memory) before a limit is set
// with limite_avec_marge, so that the margin left to the work does not depend on when they start or on
// which earlier case of the same process started them.
void demarrer_fils(tbb::task_arena& arene);

}  // namespace essais
