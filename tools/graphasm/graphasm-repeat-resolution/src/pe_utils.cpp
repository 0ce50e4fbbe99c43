/*
 * Keeps, for each edge, the list of paths that run through it with the number of times each does.
 * Whole paths enter through add_paths, both strands at once, and later edits arrive as
 * notifications dispatched back to this object in order. Queries read the same lists.
 */
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

#include <algorithm>

namespace orvan::graphasm::repeat_resolution {

void GraphCoverageMap::add_paths(const PathContainer& paths, bool track) {
  for (const auto& paire : paths) {
    process_path(paire.get(), track);
    process_path(paire.get_conjugate(), track);
  }
}

void GraphCoverageMap::process_path(const BidirectionalPath& p, bool track) {
  if (track) tracked_.insert(p.id());
  for (std::size_t i = 0; i < p.size(); ++i) edge_added(p.at(i), p.id());
}

void GraphCoverageMap::edge_added(EdgeId e, PathId p) {
  auto& liste = covering_[e];
  for (auto& [id, n] : liste) {
    if (id == p) {
      ++n;
      return;
    }
  }
  liste.emplace_back(p, 1);
}

// Ignores paths that were not added with tracking. An edge whose last entry goes is dropped from
// the map, so no empty list remains here after a removal.
void GraphCoverageMap::edge_removed(EdgeId e, PathId p) {
  if (!tracked_.contains(p)) return;
  const auto it = covering_.find(e);
  if (it == covering_.end()) return;
  auto& liste = it->second;
  const auto entree = std::find_if(liste.begin(), liste.end(), [&](const auto& x) { return x.first == p; });
  if (entree == liste.end()) return;
  if (entree->second >= 2) {
    --entree->second;
    return;
  }
  liste.erase(entree);
  if (liste.empty()) covering_.erase(it);
}

void GraphCoverageMap::on_notifications(const Notifications& n) {
  for (const auto& x : n) x.dispatch(*this);
}

std::set<PathId> GraphCoverageMap::get_covering_paths(EdgeId e) const {
  std::set<PathId> r;
  if (const auto* l = get_edge_paths(e))
    for (const auto& x : *l) r.insert(x.first);
  return r;
}

const GraphCoverageMap::Entrees* GraphCoverageMap::get_edge_paths(EdgeId e) const {
  const auto it = covering_.find(e);
  return it == covering_.end() ? nullptr : &it->second;
}

// Counts distinct paths, not passages: one path crossing the edge three times gives 1.
std::size_t GraphCoverageMap::get_coverage(EdgeId e) const {
  const auto* l = get_edge_paths(e);
  return l ? l->size() : 0;
}

bool GraphCoverageMap::is_covered_path(const BidirectionalPath& p) const {
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!is_covered_edge(p.at(i))) return false;
  return true;
}

}  // namespace orvan::graphasm::repeat_resolution
