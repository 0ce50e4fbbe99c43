/*
 * Closes open gaps in paths by searching the graph for walks between the edges on either side, and
 * returns polished copies. polish_paths treats both strands of a pair, polish repeats passes over
 * one path, and close_gaps rebuilds a path edge by edge into r. close_gap_dijkstra appends to r
 * what the walks agree on and returns the gap to store before the next original edge, which must
 * therefore be pushed right after it.
 */
#include "orvan/graphasm/repeat_resolution/path_polisher.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "orvan/graphasm/paired_info/path_processor.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {

constexpr std::uint64_t LONGUEUR_PONT = 300;
constexpr int PASSES_MAX = 6;

Gap ouvert(std::int32_t distance) { return Gap::with_is_final(distance, false); }

// Keeps the low 32 bits, so a length beyond the signed range wraps and is not clamped.
std::int32_t en_i32(std::uint64_t x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x)); }

// Needs i >= 1. A gap marked final is left alone even when the edges around it don't meet.
bool ouverte(const PathGraph& g, const BidirectionalPath& p, std::size_t i) {
  return g.edge_end(p.at(i - 1)) != g.edge_start(p.at(i)) && !p.gap_at(i).is_final;
}

// Serves walks that differ from their first edge on. It appends the longest edge of at least 300
// found in every walk and returns the gap after it; with none, r stays as it is and the old gap
// comes back. Given gap 100 and two walks with 50 before and 30 after the bridge, and 70 before
// and 20 after, the bridge gets gap 50 and 20 is returned, provided min_gap is no higher.
Gap fill_with_bridge(const DijkstraGapCloser& closer, const PathGraph& g, BidirectionalPath& r,
                     const std::vector<std::vector<EdgeId>>& walks, const Gap& gap) {
  std::map<EdgeId, std::size_t> quantite;  // count_edges_quantity, long edges only
  for (const auto& w : walks) {
    // Counts an edge once per walk; repeats would otherwise let n reach walks.size() for an edge
    // that some walk lacks.
    std::set<EdgeId> vues;
    for (const EdgeId e : w)
      if (g.length_edge(e) >= LONGUEUR_PONT && vues.insert(e).second) ++quantite[e];
  }
  std::vector<EdgeId> ponts;
  for (const auto& [e, n] : quantite)
    if (n == walks.size()) ponts.push_back(e);
  if (ponts.empty()) return gap;
  // Edges of equal length keep the map's EdgeId order, which settles ties.
  std::stable_sort(ponts.begin(), ponts.end(), [&](EdgeId a, EdgeId b) { return g.length_edge(a) > g.length_edge(b); });
  const EdgeId b = ponts.front();
  std::int32_t gb = gap.gap, ga = gap.gap;
  for (const auto& w : walks) {
    std::uint64_t avant = 0;
    for (const EdgeId e : w) {
      if (e == b) break;
      avant += g.length_edge(e);
    }
    const std::int32_t apres = en_i32(cumulative_length(g, w) - g.length_edge(b) - avant);
    gb = std::min(gb, en_i32(avant));
    ga = std::min(ga, apres);
  }
  (void)r.push_back_raw(g, b, ouvert(std::max(gb, closer.min_gap)));
  return ouvert(std::max(ga, closer.min_gap));
}

}  // namespace

std::uint64_t cumulative_length(const PathGraph& g, const std::vector<EdgeId>& walk) {
  std::uint64_t n = 0;
  for (const EdgeId e : walk) n += g.length_edge(e);
  return n;
}

std::uint64_t min_path_length(const PathGraph& g, const std::vector<std::vector<EdgeId>>& walks) {
  std::uint64_t m = UINT64_MAX;
  for (const auto& w : walks) m = std::min(m, cumulative_length(g, w));
  return m;
}

std::size_t min_path_size(const std::vector<std::vector<EdgeId>>& walks) {
  std::size_t m = SIZE_MAX;
  for (const auto& w : walks) m = std::min(m, w.size());
  return walks.empty() ? 0 : m;
}

std::vector<EdgeId> lcp(const std::vector<std::vector<EdgeId>>& walks) {
  std::vector<EdgeId> r;
  if (walks.empty()) return r;
  const std::size_t n = min_path_size(walks);
  for (std::size_t i = 0; i < n; ++i) {
    const EdgeId e = walks[0][i];
    for (const auto& w : walks)
      if (w[i] != e) return r;
    r.push_back(e);
  }
  return r;
}

Gap close_gap_dijkstra(const DijkstraGapCloser& closer, const PathGraph& g, BidirectionalPath& r, EdgeId next,
                       Gap gap) {
  const VertexId u = g.edge_end(r.back()), v = g.edge_start(next);
  const paired_info::PathProcessor processeur(g, u, closer.max_path_len);
  paired_info::StockageDeChemins stockage;
  const int etat = processeur.process(v, 0, closer.max_path_len, stockage);
  const auto& walks = stockage.chemins();
  if (etat != 0 || walks.empty()) return gap;
  if (walks.size() == 1) {
    for (const EdgeId e : walks[0]) (void)r.push_back_raw(g, e, Gap());
    return Gap();
  }
  const std::vector<EdgeId> commun = lcp(walks);
  if (commun.empty()) return fill_with_bridge(closer, g, r, walks, gap);
  for (const EdgeId e : commun) (void)r.push_back_raw(g, e, Gap());
  // Shortest walk less the shared start: walks of 500 and 650 sharing 200 leave 300. The shared
  // edges begin every walk, so the difference can't go below zero.
  const std::int32_t reste = en_i32(min_path_length(g, walks) - cumulative_length(g, commun));
  return ouvert(std::max(reste, closer.min_gap));
}

BidirectionalPath close_gaps(const PathGraph& g, const BidirectionalPath& p, const DijkstraGapCloser& closer) {
  bool une_ouverte = false;
  for (std::size_t i = 1; i < p.size() && !une_ouverte; ++i) une_ouverte = ouverte(g, p, i);
  if (!une_ouverte) return p.clone_of();
  BidirectionalPath r = BidirectionalPath::new_with_id(PathId::next());
  (void)r.push_back_raw(g, p.at(0), Gap());
  for (std::size_t i = 1; i < p.size(); ++i) {
    Gap gap = ouverte(g, p, i) ? close_gap_dijkstra(closer, g, r, p.at(i), p.gap_at(i)) : p.gap_at(i);
    (void)r.push_back_raw(g, p.at(i), std::move(gap));
  }
  return r;
}

BidirectionalPath polish(const PathPolisher& polisher, const PathGraph& g, const BidirectionalPath& p) {
  BidirectionalPath w = p.clone_of();
  if (w.is_empty()) return w;
  for (int passe = 0; passe < PASSES_MAX; ++passe) {
    bool change = false;
    for (const auto& closer : polisher.gap_closers) {
      const std::size_t n = w.size();
      w = close_gaps(g, w, closer);
      // A closer that alters a gap also appends edges, so the edge count reveals the change. The
      // next pass starts again from the first closer, since new open gaps may now suit it.
      if (w.size() != n) {
        change = true;
        break;
      }
    }
    if (!change) return w;
  }
  std::fputs("  [p3.6] Unexpected cycle while polishing path, stopping polishing\n", stderr);
  return w;
}

PathContainer polish_paths(const PathPolisher& polisher, const PathGraph& g, const PathContainer& paths) {
  PathContainer r;
  for (const PathPair& pp : paths) {
    const BidirectionalPath a = polish(polisher, g, pp.get());
    const BidirectionalPath b = a.clone_conjugate(g);
    BidirectionalPath c = polish(polisher, g, b);
    BidirectionalPath d = c.clone_conjugate(g);
    // The ids are read here, before both paths are moved into the container.
    d.set_conj(c.id());
    c.set_conj(d.id());
    r.add_pair(std::move(d), std::move(c));
  }
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
