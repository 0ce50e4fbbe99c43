/*
 * Stores weighted paths grouped by their first edge. Merging another storage goes through the same
 * insertion as a single path, so equal paths sum their weights either way.
 */
#include "orvan/graphasm/paired_info/long_read_storage.hpp"

namespace orvan::graphasm::paired_info {

void StockageDeCheminsLongs::hidden_add_path(const Chemin& chemin, std::uint64_t poids) {
  // An empty path has no first edge to group it under.
  if (chemin.empty()) return;
  auto& interieur = chemins_[chemin.front()];
  const auto [it, neuf] = interieur.try_emplace(chemin, poids);
  if (neuf) {
    ++size_;
  } else {
    // A known path leaves size_ unchanged: weights 2 then 3 give one entry of weight 5.
    it->second += poids;
  }
}

void StockageDeCheminsLongs::add_storage(const StockageDeCheminsLongs& autre) {
  if (&autre == this) {
    // Adding a storage to itself doubles every weight.
    for (auto& [premiere, interieur] : chemins_)
      for (auto& [chemin, poids] : interieur) poids += poids;
    return;
  }
  for (const auto& [premiere, interieur] : autre.chemins_)
    for (const auto& [chemin, poids] : interieur) hidden_add_path(chemin, poids);
}

std::vector<std::pair<StockageDeCheminsLongs::Chemin, std::uint64_t>> StockageDeCheminsLongs::chemins() const {
  std::vector<std::pair<Chemin, std::uint64_t>> r;
  r.reserve(size_);
  for (const auto& [premiere, interieur] : chemins_)
    for (const auto& [chemin, poids] : interieur) r.emplace_back(chemin, poids);
  return r;
}

}  // namespace orvan::graphasm::paired_info
