// Paths of single reads through the graph, kept with a weight: identical paths are stored once
// and their weights summed, grouped under their first edge, for path growth to use as long-range
// evidence.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace orvan::graphasm::paired_info {

class StockageDeCheminsLongs {
 public:
  using Chemin = std::vector<std::uint64_t>;

  // An empty path is ignored.
  void hidden_add_path(const Chemin& chemin, std::uint64_t poids);
  // Every path of the other storage with its weight, in its order; the other is left unchanged.
  void add_storage(const StockageDeCheminsLongs& autre);
  // (path, weight) by first edge ascending, then paths in lexicographic order.
  std::vector<std::pair<Chemin, std::uint64_t>> chemins() const;
  std::uint64_t size() const { return size_; }
  bool est_vide() const { return size_ == 0; }

 private:
  std::map<std::uint64_t, std::map<Chemin, std::uint64_t>> chemins_;
  std::uint64_t size_ = 0;
};

// One storage per library, by library number.
class ConteneurDeLecturesLongues {
 public:
  static ConteneurDeLecturesLongues avec_bibliotheques(std::size_t n) {
    ConteneurDeLecturesLongues c;
    c.stockages_.resize(n);
    return c;
  }
  std::size_t len() const { return stockages_.size(); }
  const StockageDeCheminsLongs& operator[](std::size_t i) const { return stockages_.at(i); }
  StockageDeCheminsLongs& operator[](std::size_t i) { return stockages_.at(i); }

 private:
  std::vector<StockageDeCheminsLongs> stockages_;
};

}  // namespace orvan::graphasm::paired_info
