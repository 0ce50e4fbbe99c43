// Bounded shortest-distance search from one vertex of the assembly graph, on a monotone radix
// heap: at most 3000 vertices are expanded, and edges that would pass the bound are not followed.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::paired_info {

// Monotone radix heap: keys pushed are never below the last key taken out; among equal keys the
// last pushed comes out first.
template <class T>
class TasRadix {
 public:
  TasRadix() : seaux_(65), minima_(65, UINT64_MAX) {}

  void pousser(std::uint64_t cle, T valeur) {
    const unsigned s = seau(cle);
    seaux_[s].emplace_back(cle, std::move(valeur));
    if (cle < minima_[s]) minima_[s] = cle;
    ++taille_;
  }
  std::optional<std::pair<std::uint64_t, T>> extraire() {
    if (taille_ == 0) return std::nullopt;
    if (seaux_[0].empty()) tirer();
    if (seaux_[0].empty()) core_types::abandon("seau 0 non vide après tirer");
    std::pair<std::uint64_t, T> p = std::move(seaux_[0].back());
    seaux_[0].pop_back();
    if (seaux_[0].empty()) minima_[0] = UINT64_MAX;
    --taille_;
    return p;
  }
  // 0 for the last key taken out, otherwise the number of significant bits of (key XOR last).
  unsigned seau(std::uint64_t cle) const {
    return cle == dernier_ ? 0 : 64 - static_cast<unsigned>(std::countl_zero(cle ^ dernier_));
  }
  std::size_t len() const { return taille_; }
  bool est_vide() const { return taille_ == 0; }

 private:
  void tirer() {
    unsigned k = 1;
    while (k < 65 && seaux_[k].empty()) ++k;
    if (k == 65) return;
    dernier_ = minima_[k];
    auto entrees = std::move(seaux_[k]);
    seaux_[k].clear();
    minima_[k] = UINT64_MAX;
    for (auto& e : entrees) {
      const unsigned s = seau(e.first);
      if (e.first < minima_[s]) minima_[s] = e.first;
      seaux_[s].push_back(std::move(e));
    }
  }
  std::vector<std::vector<std::pair<std::uint64_t, T>>> seaux_;
  std::vector<std::uint64_t> minima_;
  std::uint64_t dernier_ = 0;
  std::size_t taille_ = 0;
};

inline constexpr std::uint64_t SOMMETS_MAX = 3000;

struct Distances {
  std::unordered_map<std::uint64_t, std::uint64_t> carte;  // vertex id -> distance from the start
  bool limite = false;                                     // more than 3000 vertices settled
};

Distances dijkstra_borne(const core_graph::GraphCore<core_graph::TM>& g, core_graph::VertexId depart,
                         std::uint64_t borne);

}  // namespace orvan::graphasm::paired_info
