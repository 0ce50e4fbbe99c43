// Walks over the taxonomy tree, each bounded by 100 steps.
#include "orvan/protscan/taxonomy.hpp"

#include <algorithm>
#include <unordered_set>

namespace orvan::protscan {

namespace {
// Answers ancestry questions from a child-to-parent map by climbing one parent at a time. The
// lowest common ancestor is built on lineage(), and the taxon filter on is_descendant_of(). The
// walks also remember visited nodes, so a cycle or a root that is its own parent ends them early.
constexpr int kMaxSteps = 100;
}

std::vector<TaxonId> TaxonList::taxids(std::uint64_t key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? std::vector<TaxonId>{} : it->second;
}

std::optional<std::string> TaxonNames::lookup(TaxonId taxon) const {
  const auto it = names.find(taxon);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::optional<TaxonId> TaxonomyNodes::parent_of(TaxonId taxon) const {
  const auto it = parents.find(taxon);
  if (it == parents.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> TaxonomyNodes::rank_of(TaxonId taxon) const {
  const auto it = ranks.find(taxon);
  if (it == ranks.end()) return std::nullopt;
  return it->second;
}

// Only the keys of the parent map count; an empty map gives 0.
TaxonId TaxonomyNodes::max() const {
  TaxonId m = 0;
  bool any = false;
  for (const auto& [taxon, parent] : parents) m = any ? std::max(m, taxon) : taxon, any = true;
  return m;
}

// A taxon counts as its own descendant, even when the tree does not know it.
bool TaxonomyNodes::is_descendant_of(TaxonId a, TaxonId b) const {
  if (a == b) return true;
  if (parents.empty()) return false;
  std::unordered_set<TaxonId> left;
  TaxonId c = a;
  for (int step = 0; step < kMaxSteps; ++step) {
    const auto p = parent_of(c);
    if (!p) return false;
    if (*p == b) return true;
    // This test comes after the comparison with b, so a root that is its own parent can still
    // match before the walk stops.
    if (!left.insert(c).second || *p == c) return false;
    c = *p;
  }
  return false;
}

// Runs from the taxon itself upwards: with 9->5, 5->1 and 1->1 the lineage of 9 is 9, 5, 1.
std::vector<TaxonId> TaxonomyNodes::lineage(TaxonId taxon) const {
  std::vector<TaxonId> out;
  std::unordered_set<TaxonId> visited;
  TaxonId c = taxon;
  for (int taken = 0; taken < kMaxSteps; ++taken) {
    const auto p = parent_of(c);
    if (!p) {
      // A nonzero taxon without a parent entry still ends the list; 0 is left out.
      if (c != 0) out.push_back(c);
      break;
    }
    if (!visited.insert(c).second) break;
    out.push_back(c);
    if (*p == c) break;
    c = *p;
  }
  return out;
}

// Takes the first entry of b's lineage that a's also holds, so the one nearest to b; 0 means none.
TaxonId TaxonomyNodes::lca(TaxonId a, TaxonId b) const {
  if (a == 0 || b == 0) return 0;
  const std::vector<TaxonId> la = lineage(a);
  const std::unordered_set<TaxonId> in_a(la.begin(), la.end());
  for (const TaxonId t : lineage(b))
    if (in_a.contains(t)) return t;
  return 0;
}

std::vector<TaxonId> taxonomy::filter_taxons(std::span<const TaxonId> taxa, std::span<const TaxonId> include,
                                             std::span<const TaxonId> exclude, const TaxonomyNodes& nodes) {
  std::vector<TaxonId> out;
  for (const TaxonId t : taxa) {
    const auto under = [&](TaxonId x) { return nodes.is_descendant_of(t, x); };
    // An empty include list admits every taxon, and exclude wins over include. Order and
    // duplicates of the input are kept.
    if (!include.empty() && std::none_of(include.begin(), include.end(), under)) continue;
    if (std::any_of(exclude.begin(), exclude.end(), under)) continue;
    out.push_back(t);
  }
  return out;
}

}  // namespace orvan::protscan
