/*
 * Joins two paths across a tangle of short edges that has a single way in and a single way out.
 * The graph is divided into components linked by short edges, and small ones without dead ends are
 * tried in turn. The path holding the entry edge is extended, after a gap, by the path holding the
 * exit edge, and the second path is then emptied. Coverage is updated at once, so later components
 * see the joined paths.
 */
#include "orvan/graphasm/repeat_resolution/loop_traverser.hpp"

#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

namespace orvan::graphasm::repeat_resolution {

// Outgoing edges suffice, since an edge with both ends inside leaves one of these vertices. Length
// is not tested, so a long edge between two members is included.
GraphComponent GraphComponent::from_vertices(const PathGraph& g, std::set<VertexId> vertices) {
  GraphComponent c;
  c.vertices = std::move(vertices);
  for (const VertexId v : c.vertices)
    for (const EdgeId e : g.outgoing_edges(v))
      if (c.vertices.contains(g.edge_end(e))) c.edges.insert(e);
  return c;
}

// Following short edges both ways puts each vertex in exactly one component, whichever vertex
// starts the search. nullopt marks the end.
std::optional<GraphComponent> LongEdgesExclusiveSplitter::next() {
  while (cursor_ < vertices_.size() && placed_.contains(vertices_[cursor_])) ++cursor_;
  if (cursor_ == vertices_.size()) return std::nullopt;
  const VertexId v = vertices_[cursor_];
  // ShortEdgeComponentFinder: every vertex reached through short edges, both ways.
  std::set<VertexId> vus{v};
  std::vector<VertexId> pile{v};
  while (!pile.empty()) {
    const VertexId x = pile.back();
    pile.pop_back();
    for (const EdgeId e : g_->outgoing_edges(x))
      if (g_->length_edge(e) <= bound_ && vus.insert(g_->edge_end(e)).second) pile.push_back(g_->edge_end(e));
    for (const EdgeId e : g_->incoming_edges(x))
      if (g_->length_edge(e) <= bound_ && vus.insert(g_->edge_start(e)).second) pile.push_back(g_->edge_start(e));
  }
  placed_.insert(vus.begin(), vus.end());
  return GraphComponent::from_vertices(*g_, std::move(vus));
}

// Finds a suffix of first that begins second and returns its edge count, or 0. For A B C and B C
// D, the match starts at 1 and runs two edges to the end of first, giving 2.
std::uint64_t LoopTraverser::common_end_size(const SimpleBidirectionalPath& first,
                                             const SimpleBidirectionalPath& second) {
  if (second.is_empty()) return 0;
  for (const std::size_t d : first.find_all(second.at(0))) {
    std::size_t t = 0;
    while (d + t < first.size() && t < second.size() && first.at(d + t) == second.at(t)) ++t;
    if (d + t == first.size()) return first.size() - d;
  }
  return 0;
}

// p must hold at least one edge, since its first edge is read without a size test.
bool LoopTraverser::is_end_dans_composante(const PathGraph& g, const BidirectionalPath& p,
                                           const std::set<VertexId>& vs) {
  if (!vs.contains(g.edge_start(p.at(0)))) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!vs.contains(g.edge_end(p.at(i)))) return false;
  return true;
}

bool LoopTraverser::is_end_dans_composante_aretes(const PathGraph& g, const std::vector<EdgeId>& es,
                                                  const std::set<VertexId>& vs) {
  if (es.empty() || !vs.contains(g.edge_start(es.front()))) return false;
  for (const EdgeId e : es)
    if (!vs.contains(g.edge_end(e))) return false;
  return true;
}

// Tests what p does after its last use of e: the remaining edges must stay among vs, or, if none
// remain, the end of e must be there. With conjugate set, p runs on the opposite strand, so the
// rest is flipped before its vertices are compared.
bool LoopTraverser::is_end_dans_composante_entree(const PathGraph& g, const BidirectionalPath& p, EdgeId e,
                                                  const std::set<VertexId>& vs, bool conjugate) {
  std::optional<std::size_t> i;
  for (std::size_t j = 0; j < p.size(); ++j)
    if (p.at(j) == e) i = j;
  if (!i) return false;
  if (*i + 1 < p.size()) {
    const BidirectionalPath reste = p.sub_path(g, *i + 1, p.size());
    if (conjugate) return is_end_dans_composante(g, reste.clone_conjugate(g), vs);
    return is_end_dans_composante(g, reste, vs);
  }
  const VertexId fin = g.edge_end(e);
  return vs.contains(conjugate ? g.conjugate_vertex(fin) : fin);
}

// The checks all precede the first change, so a false result leaves paths and coverage as they
// were.
bool LoopTraverser::traverse_loop(EdgeId start, EdgeId finish, const GraphComponent& c, PathContainer& paths,
                                  GraphCoverageMap& cov) const {
  const std::set<PathId> s_ids = cov.get_covering_paths(start);
  const std::set<PathId> f_ids = cov.get_covering_paths(finish);
  for (const PathId id : s_ids) {
    const BidirectionalPath* p = paths.get_by_id(id);
    if (p != nullptr && p->find_first(finish)) return false;
  }
  if (s_ids.size() != 1 || f_ids.size() != 1) return false;
  const PathId s = *s_ids.begin(), f = *f_ids.begin();
  const BidirectionalPath* pf = paths.get_by_id(f);
  if (pf == nullptr || !pf->conj() || *pf->conj() == s) return false;
  const BidirectionalPath* ps = paths.get_by_id(s);
  const BidirectionalPath* pfc = paths.get_by_id(*pf->conj());
  if (ps == nullptr || pfc == nullptr) return false;
  if (!is_end_dans_composante_entree(*g_, *ps, start, c.vertices, false)) return false;
  // On the opposite strand, what follows the conjugate of finish is what precedes finish in pf.
  if (!is_end_dans_composante_entree(*g_, *pfc, g_->conjugate_edge(finish), c.vertices, true)) return false;
  const std::uint64_t n = common_end_size(ps->simple(), pf->simple());
  if (n == 0 && !ps->is_empty() && !pf->is_empty()) {
    const VertexId u = g_->edge_end(ps->back()), w = g_->edge_start(pf->front());
    if (u != w) {
      // The route only proves that a bounded way exists inside the component; its edges are not
      // added, and the gap stands for them.
      const auto chemin = GrapheBoucles::plus_court_chemin_borne(*g_, u, w, max_path_length_);
      if (chemin.empty() || !is_end_dans_composante_aretes(*g_, chemin, c.vertices)) return false;
    }
  }
  // Leaves out the n shared edges: if s ends in B C and f is B C D, only D is appended.
  const BidirectionalPath queue = pf->sub_path(*g_, n, pf->size());
  const auto k = static_cast<std::int32_t>(g_->master().k());
  cov.on_notifications(paths.push_back_path(*g_, s, queue, Gap::with_is_final(k + 100, true)));
  cov.on_notifications(paths.clear_path(*g_, f));
  return true;
}

std::uint64_t LoopTraverser::traverse_all_loops(PathContainer& paths, GraphCoverageMap& cov) const {
  LongEdgesExclusiveSplitter decoupe(*g_, max_edge_length_);
  std::uint64_t n = 0;
  while (auto c = decoupe.next()) {
    if (c->v_size() > max_component_size_) continue;
    bool rejet = false;
    for (const EdgeId e : c->edges) {
      // A long edge can enter the component through from_vertices, and an edge with nothing before
      // or after it is a dead end; either one rejects the component.
      if (g_->length_edge(e) > max_edge_length_ || g_->incoming_edge_count(g_->edge_start(e)) == 0 ||
          g_->outgoing_edge_count(g_->edge_end(e)) == 0) {
        rejet = true;
        break;
      }
    }
    if (rejet) continue;
    std::vector<EdgeId> entrees, sorties;
    for (const VertexId v : c->vertices) {
      for (const EdgeId e : g_->incoming_edges(v))
        if (!c->vertices.contains(g_->edge_start(e))) entrees.push_back(e);
      for (const EdgeId e : g_->outgoing_edges(v))
        if (!c->vertices.contains(g_->edge_end(e))) sorties.push_back(e);
    }
    if (entrees.size() != 1 || sorties.size() != 1) continue;
    if (traverse_loop(entrees[0], sorties[0], *c, paths, cov)) ++n;
  }
  return n;
}

}  // namespace orvan::graphasm::repeat_resolution
