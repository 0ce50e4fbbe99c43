// In-memory taxonomy records: the taxa of each reference, taxon names, the tree of taxa with
// ranks, and the walks over it (ancestor test, lineage, lowest common ancestor, filtering).
// Taxon ids are signed 32-bit; 0 stands for no taxon. Every walk stops after 100 steps, so a
// damaged tree (a cycle, an overly deep chain) stays cheap.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvan::protscan {

using TaxonId = std::int32_t;

class TaxonList {
 public:
  // Appends the id to the key's list; duplicates are kept.
  void insert(std::uint64_t key, TaxonId taxon) { map_[key].push_back(taxon); }
  std::vector<TaxonId> taxids(std::uint64_t key) const;

 private:
  std::unordered_map<std::uint64_t, std::vector<TaxonId>> map_;
};

struct TaxonNames {
  std::unordered_map<TaxonId, std::string> names;
  std::optional<std::string> lookup(TaxonId taxon) const;
};

struct TaxonomyNodes {
  std::unordered_map<TaxonId, TaxonId> parents;  // a root is its own parent
  std::unordered_map<TaxonId, std::string> ranks;

  std::optional<TaxonId> parent_of(TaxonId taxon) const;
  std::optional<std::string> rank_of(TaxonId taxon) const;
  // The largest taxon with a parent entry, 0 when there is none.
  TaxonId max() const;
  // True when a equals b or b is an ancestor of a within 100 steps.
  bool is_descendant_of(TaxonId a, TaxonId b) const;
  // The taxon and its ancestors, nearest first.
  std::vector<TaxonId> lineage(TaxonId taxon) const;
  // Lowest common ancestor, 0 when there is none.
  TaxonId lca(TaxonId a, TaxonId b) const;
};

namespace taxonomy {
// The taxa under some include taxon (or all when the list is empty) and under no exclude taxon,
// in input order.
std::vector<TaxonId> filter_taxons(std::span<const TaxonId> taxa, std::span<const TaxonId> include,
                                   std::span<const TaxonId> exclude, const TaxonomyNodes& nodes);
}  // namespace taxonomy

}  // namespace orvan::protscan
