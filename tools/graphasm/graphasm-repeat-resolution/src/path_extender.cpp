/*
 * Extends a path one step at a time, treating cycles and short loops apart from ordinary growth. A
 * step first looks for a cycle, then tries special graph shapes, then asks the derived extender
 * for a next edge, and checks for cycles and loops again. SimpleExtender chooses among the edges
 * leaving the path's end, while ScaffoldingPathExtender jumps over a gap to an edge with nothing
 * before it. Paths are looked up by id in the container.
 */
#include "orvan/graphasm/repeat_resolution/path_extender.hpp"

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

namespace orvan::graphasm::repeat_resolution {

namespace {
const BidirectionalPath& chemin(const PathContainer& c, PathId id) {
  const BidirectionalPath* p = c.get_by_id(id);
  if (p == nullptr) core_types::abandon("chemin absent");
  return *p;
}

bool debut_de_boucle(const Graphe& g, EdgeId e) { return get_loop_and_exit(g, e).has_value(); }

// The path ends u -> v -> u around a short loop of the edge before its last.
bool precedente_en_boucle_courte(const Graphe& g, const BidirectionalPath& p) {
  if (p.size() < 3) return false;
  const std::vector<EdgeId> fin{p.at(p.size() - 3), p.at(p.size() - 2), p.back()};
  return LoopDetector(g, fin).prev_edge_in_short_loop();
}
}  // namespace

// Returns false when growth should stop. The order matters: cycles are handled first, so the later
// steps do not lengthen a path that is already going round.
bool LoopDetectingExtender::make_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  if (p.is_cycle()) return false;
  if (!p.is_empty() && detecteur_.in_existing_loop(p)) return false;
  if (detect_cycle(g, c, m, id)) return false;
  if (try_to_resolve_two_loops(g, c, m, id)) return true;
  if (try_to_resolve_hairpin(g, c, m, id)) return true;
  if (loops_by_coverage_)
    if (const auto r = try_to_resolve_short_loop(g, c, m, id)) return *r;
  const bool r = make_simple_grow_step(g, c, m, id);
  if (detect_cycle(g, c, m, id)) return false;
  // Tried even if the simple step failed, because that step can decline an edge just to leave a
  // loop to this call. An empty optional means no loop was handled, and the step's own result
  // stands.
  if (const auto b = try_to_resolve_short_loop(g, c, m, id)) return *b;
  return r;
}

// The search for a start only reads the path; remove_cycle then changes it and gives the position
// from which the cycled edges are recorded, so that in_existing_loop can be asked about them
// later.
bool LoopDetectingExtender::detect_cycle(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  const std::uint64_t is = detecteur_.insert_size();
  if (InsertSizeLoopDetector::find_cycle_start(is, g, chemin(c, id)) == -1) return false;
  const std::int32_t s = InsertSizeLoopDetector::remove_cycle(is, g, c, m, id);
  if (s == -1) return false;
  detecteur_.add_cycled_edges(g, chemin(c, id), s);
  return true;
}

// Handles a closed component: e runs from u to v, and exactly two edges lead back from v to u,
// with no other way in or out. The path is made to use both return edges once instead of choosing
// between them.
bool LoopDetectingExtender::try_to_resolve_two_loops(const Graphe& g, PathContainer& c, GraphCoverageMap& m,
                                                     PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  if (p.is_empty()) return false;
  const EdgeId e = p.back();
  const VertexId v = g.edge_end(e), u = g.edge_start(e);
  const auto retours = get_edges_between(g, v, u);
  if (retours.size() != 2 || g.outgoing_edge_count(v) != 2 || g.incoming_edge_count(v) != 1 ||
      g.incoming_edge_count(u) != 2 || g.outgoing_edge_count(u) != 1)
    return false;
  const EdgeId e1 = retours[0], e2 = retours[1];
  const std::size_t n = p.size();
  if (n >= 3 && p.at(n - 3) == e) {
    // Already once around: the loop is not entered again, and a path that began inside it
    // loses its first edge.
    if (n >= 5 && p.front() == e) {
      // Removing the last edge of the conjugate removes the first edge of this path.
      const auto cj = p.conj();
      if (!cj) core_types::abandon("la paire porte sa conjuguee");
      retirer(g, c, m, *cj, 1);
    }
    return false;
  }
  const double c1 = cov(g, e1), c2 = cov(g, e2);
  // Coverages must be within a factor of 1.3 for both edges to be taken once: 10 and 12 pass, 10
  // and 14 do not.
  if (c1 > 1.3 * c2 || c2 > 1.3 * c1) return false;
  // From e alone the path becomes e, e1, e, e2.
  if (n == 1) {
    pousser(g, c, m, id, e1, Gap());
    pousser(g, c, m, id, e, Gap());
    pousser(g, c, m, id, e2, Gap());
    return true;
  }
  // The path came in over one return edge, so it leaves by the other: e1, e becomes e1, e, e2, e.
  pousser(g, c, m, id, p.at(n - 2) == e1 ? e2 : e1, Gap());
  pousser(g, c, m, id, e, Gap());
  return true;
}

// The path ends a, b, some edge, then the conjugate of b, so it has turned back on itself. Of the
// two ways on, the conjugate of a would retrace the path, and the other edge is taken.
bool LoopDetectingExtender::try_to_resolve_hairpin(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  const std::size_t n = p.size();
  if (n < 4) return false;
  const EdgeId a = p.at(n - 4), b = p.at(n - 3), d = p.at(n - 1);
  if (d != g.conjugate_edge(b) || g.outgoing_edge_count(g.edge_end(b)) != 2 ||
      g.outgoing_edge_count(g.edge_end(d)) != 2)
    return false;
  for (EdgeId x : g.outgoing_edges(g.edge_end(d))) {
    if (x != g.conjugate_edge(a)) {
      pousser(g, c, m, id, x, Gap());
      return true;
    }
  }
  return false;
}

// Returns nothing when no short loop is concerned, which the caller must tell apart from false,
// meaning a loop was found but not resolved.
std::optional<bool> LoopDetectingExtender::try_to_resolve_short_loop(const Graphe& g, PathContainer& c,
                                                                     GraphCoverageMap& m, PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  if (p.is_empty() || !investigate_short_loop()) return std::nullopt;
  if (debut_de_boucle(g, p.back())) return resolve_short_loop(g, c, m, id);
  if (precedente_en_boucle_courte(g, p)) {
    // The last edge is taken off so that the number of turns is decided by the resolver and not by
    // the step just made.
    retirer(g, c, m, id, 1);
    return resolve_short_loop(g, c, m, id);
  }
  return std::nullopt;
}

// Resolves loops in a row while the path's last edge opens another one. A change in length counts
// as progress: 500, 800, 800 stops with true because the first round helped, and 500, 500 stops
// with false. True is also returned when no round was needed.
bool LoopDetectingExtender::boucle_de_resolution(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id,
                                                 const ShortLoopResolver& r) {
  std::uint64_t longueur = chemin(c, id).length();
  bool premier = true;
  while (!chemin(c, id).is_empty() && debut_de_boucle(g, chemin(c, id).back())) {
    r.resolve_short_loop(g, c, m, id);
    const std::uint64_t l = chemin(c, id).length();
    if (l == longueur) return !premier;
    premier = false;
    longueur = l;
  }
  return true;
}

// The chooser parameter has been moved from by the time the paired estimator is built, so that
// estimator reads the member chooser_, which must be declared before par_paires_. The base class
// takes the two loop flags in the opposite order.
SimpleExtender::SimpleExtender(std::uint64_t k, std::uint64_t min_cycle_length,
                               std::shared_ptr<const FlankingCoverageInfo> couverture,
                               std::shared_ptr<UsedUniqueStorage> used, std::shared_ptr<const ExtensionChooser> chooser,
                               bool short_loops_enabled, bool loops_by_coverage, double weight_threshold)
    : LoopDetectingExtender(min_cycle_length, std::move(used), loops_by_coverage, short_loops_enabled),
      chooser_(std::move(chooser)),
      par_couverture_(std::make_shared<CoverageLoopEstimator>(couverture), k),
      par_paires_(std::make_shared<CombinedLoopEstimator>(couverture, chooser_->wc(), weight_threshold), k) {}

bool SimpleExtender::resolve_short_loop_by_cov(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  if (try_to_resolve_two_loops(g, c, m, id)) return true;
  return boucle_de_resolution(g, c, m, id, par_couverture_);
}

// Needs a chooser that works with a weight counter; without one the loop is left unresolved.
bool SimpleExtender::resolve_short_loop_by_pi(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  if (!chooser_->weight_counter_based()) return false;
  return boucle_de_resolution(g, c, m, id, par_paires_);
}

bool SimpleExtender::boucle_retenue(const Graphe& g, EdgeId dernier, EdgeId candidat) const {
  return (debut_de_boucle(g, dernier) || debut_de_boucle(g, candidat)) && chooser_->weight_counter_based();
}

bool SimpleExtender::make_simple_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  if (p.is_empty()) return false;
  const EdgeId dernier = p.back();
  Candidats candidats;
  for (EdgeId e : g.outgoing_edges(g.edge_end(dernier))) candidats.push_back(EdgeWithDistance{std::nullopt, e, 0});
  // A single way on that enters a short loop is left to the loop resolution.
  if (candidats.size() == 1 && !short_loops_enabled_ && boucle_retenue(g, dernier, candidats[0].edge)) return false;
  const Candidats choisis = chooser_->filter(p, candidats);
  // No choice and several choices both stop the path, so an ambiguous branch is not guessed.
  if (choisis.size() != 1) return false;
  const EdgeWithDistance& x = choisis[0];
  // Checked again because the earlier test covers a single candidate, and here the filter may have
  // picked a loop edge out of several.
  if (!short_loops_enabled_ && boucle_retenue(g, dernier, x.edge)) return false;
  Gap gap(x.distance);
  gap.seq = x.annotation;
  return try_use_edge(g, c, m, id, x.edge, gap);
}

ScaffoldingPathExtender::ScaffoldingPathExtender(const Graphe& g, std::uint64_t min_cycle_length,
                                                 std::shared_ptr<UsedUniqueStorage> used,
                                                 std::shared_ptr<const ExtensionChooser> chooser,
                                                 CorrecteurDeJonction correcteur, std::int32_t k,
                                                 bool refuse_conjugate_join, bool sinks_only)
    : LoopDetectingExtender(min_cycle_length, std::move(used), false, false),
      chooser_(std::move(chooser)),
      correcteur_(std::move(correcteur)),
      k_(k),
      refuse_conjugate_join_(refuse_conjugate_join),
      sinks_only_(sinks_only) {
  // The list of sources is built once here and reflects the graph at that moment; it has to be
  // rebuilt if edges change.
  init_sources(g);
}

void ScaffoldingPathExtender::init_sources(const Graphe& g) {
  sources_.clear();
  for (EdgeId e : g.edges())
    if (g.incoming_edge_count(g.edge_start(e)) == 0) sources_.push_back(EdgeWithDistance{std::nullopt, e, 0});
}

// The path must not be empty, as its last edge is read at once. Unlike the simple extender, the
// candidates are the same source edges for every path.
bool ScaffoldingPathExtender::make_simple_grow_step(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) {
  const BidirectionalPath& p = chemin(c, id);
  const EdgeId dernier = p.back();
  if (sinks_only_ && g.outgoing_edge_count(g.edge_end(dernier)) > 0) return false;
  const Candidats candidats = chooser_->filter(p, sources_);
  if (candidats.size() != 1) return false;
  const EdgeId e = candidats[0].edge;
  const std::int32_t d = candidats[0].distance;
  if (e == dernier || (refuse_conjugate_join_ && e == g.conjugate_edge(dernier))) return false;
  // A jump whose last two edges already occur earlier in the path would close a cycle.
  {
    // The jump is tried on a copy. For A B C A and a jump to B, the copy ends in A B, which is
    // first found at 0 and not at 3, so the jump is refused.
    BidirectionalPath essai = p.clone_of();
    essai.push_back_raw(g, e, Gap());
    const std::size_t n = essai.size();
    if (n > 2) {
      const BidirectionalPath fin = essai.sub_path(g, n - 2, n);
      const std::int32_t pos = essai.find_first_path(fin.simple());
      if (pos < 0) core_types::abandon("VERIFY(pos >= 0)");
      if (static_cast<std::size_t>(pos) != n - 2) return false;
    }
  }
  Gap gap;
  if (sinks_only_) {
    // The corrector works with distances that exclude k, so k is subtracted before the call and
    // added back after. With k = 55, a corrected distance of -10 and trims of 3 and 2 give a gap
    // of -10 + 55 - 5 = 40. An empty result rejects the jump.
    const auto fixe = correcteur_(DescriptionJonction{
        dernier, e, 0, 0, static_cast<std::int32_t>(static_cast<std::uint32_t>(d) - static_cast<std::uint32_t>(k_))});
    if (!fixe) return false;
    gap = Gap::with_is_final(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(fixe->distance) + static_cast<std::uint32_t>(k_) -
                                  fixe->trim_gauche - fixe->trim_droit),
        false);
    gap.trash = {fixe->trim_gauche, fixe->trim_droit};
  } else {
    gap = Gap::with_is_final(d, false);
  }
  // Whatever still overlaps after the trims is trimmed from the new edge.
  const auto chevauchement = static_cast<std::int32_t>(static_cast<std::uint32_t>(k_) - gap.trash.previous -
                                                       gap.trash.current - static_cast<std::uint32_t>(gap.gap));
  if (chevauchement > 0) gap.trash.current += static_cast<std::uint32_t>(chevauchement);
  return try_use_edge(g, c, m, id, e, gap);
}

// Parallel edges are all returned, which the two-loop case relies on when it counts them.
std::vector<EdgeId> get_edges_between(const Graphe& g, VertexId a, VertexId b) {
  std::vector<EdgeId> r;
  for (EdgeId e : g.outgoing_edges(a))
    if (g.edge_end(e) == b) r.push_back(e);
  return r;
}

// Stores a copy of p with new ids and returns the copy's id; p itself is not linked to it. The
// conjugate's id comes from a separate next() call, so reach it through conj() and not by adding
// 1.
PathId create_path(const Graphe& g, PathContainer& c, GraphCoverageMap& m, const BidirectionalPath& p) {
  BidirectionalPath copie = p.clone_of();
  BidirectionalPath conj = copie.clone_conjugate_with_id(g, PathId::next());
  const PathId id = copie.id();
  copie.set_conj(conj.id());
  conj.set_conj(id);
  c.add_pair(std::move(copie), std::move(conj));
  // Subscribes the stored pair, not the local objects, which have been moved from by now.
  subscribe_pair(m, c.get(c.size() - 1));
  return id;
}

}  // namespace orvan::graphasm::repeat_resolution
