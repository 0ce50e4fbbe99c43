/*
 * Picks the k-mer sizes for an estimated read length: the user's list or a default one, cut to the
 * sizes below that length and sorted, with messages saying why a longer default was taken or sizes
 * were dropped.
 */
#include "orvan/graphasm/driver/kmers.hpp"

#include <algorithm>

#include "orvan/graphasm/driver/python.hpp"

namespace orvan::graphasm::driver::kmers {

std::pair<std::vector<std::uint32_t>, std::vector<std::string>> generer_k(
    std::uint64_t L, const std::optional<std::vector<std::uint32_t>>& liste_utilisateur) {
  std::vector<std::uint32_t> ks;
  std::vector<std::string> messages;
  if (liste_utilisateur) {
    ks = *liste_utilisateur;
  } else if (L < 150) {
    ks = {21, 33, 55};
  } else {
    const bool long_ = L >= 250;
    ks = long_ ? std::vector<std::uint32_t>{21, 33, 55, 77, 99, 127} : std::vector<std::uint32_t>{21, 33, 55, 77};
    messages.push_back("Default k-mer sizes were set to " + python::repr_liste_int(ks) +
                       " because estimated read length (" + std::to_string(L) + ") is equal to or greater than " +
                       (long_ ? "250" : "150"));
  }
  const std::uint64_t t = ks.empty() ? 0 : *std::max_element(ks.begin(), ks.end());
  // A k equal to the read length goes too: with L = 100, {21, 55, 127} has t = 127 and becomes
  // {21, 55}. An empty list gives t = 0.
  if (t >= L) {
    std::vector<std::uint32_t> gardes;
    for (auto k : ks)
      if (k < L) gardes.push_back(k);
    ks = std::move(gardes);
    messages.push_back("K-mer sizes were set to " + python::repr_liste_int(ks) + " because estimated read length (" +
                       std::to_string(L) + ") is less than " + std::to_string(t));
  }
  std::sort(ks.begin(), ks.end());
  return {ks, messages};
}

}  // namespace orvan::graphasm::driver::kmers
