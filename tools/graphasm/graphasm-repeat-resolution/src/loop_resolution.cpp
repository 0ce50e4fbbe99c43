/*
 * Keeps growing paths out of repeats: it cuts back a path that has started to go round a cycle,
 * decides how many turns of a short loop to write, and refuses a second use of a unique edge.
 * Paths are changed by id through the container, and the notifications it returns are passed to
 * the coverage map, so the map keeps step with the paths. Loop resolution first unwinds turns
 * already present, then asks an estimator for a count and writes the exit.
 */
#include "orvan/graphasm/repeat_resolution/loop_resolution.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::repeat_resolution {

void pousser(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, EdgeId e, const Gap& gap) {
  m.on_notifications(c.push_back(g, id, e, gap));
}

// Notifications from the n pops are joined in pop order and reach the map together, after the last
// pop.
void retirer(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, std::size_t n) {
  if (n == 0) return;
  Notifications tout;
  for (std::size_t i = 0; i < n; ++i) {
    auto x = c.pop_back(g, id);
    tout.insert(tout.end(), std::make_move_iterator(x.begin()), std::make_move_iterator(x.end()));
  }
  m.on_notifications(tout);
}

void subscribe_pair(GraphCoverageMap& m, const PathPair& p) {
  m.process_path(p.get(), true);
  m.process_path(p.get_conjugate(), true);
}

// Scanning from the back yields the shortest suffix whose length reaches is; -1 means the whole
// path is shorter. With gapless edges of length 100, 50 and 30, is = 70 gives index 1, since 30 is
// too short and 80 suffices.
std::int32_t InsertSizeLoopDetector::find_pos_is(const BidirectionalPath& p, std::uint64_t is) {
  for (std::size_t i = p.size(); i-- > 0;)
    if (static_cast<std::int64_t>(p.length_at(i)) >= static_cast<std::int64_t>(is)) return static_cast<std::int32_t>(i);
  return -1;
}

// Looks for the first occurrence of the suffix chosen by find_pos_is. In A B C B C with suffix B C
// at index 3, that occurrence is at 1. If the suffix finds only itself, nothing repeats and the
// result is -1.
std::int32_t InsertSizeLoopDetector::find_cycle_start(std::uint64_t is, const Graphe& g, const BidirectionalPath& p) {
  const std::int32_t pos = find_pos_is(p, is);
  if (pos == -1) return -1;
  const BidirectionalPath queue = p.sub_path(g, static_cast<std::size_t>(pos), p.size());
  if (queue.size() > p.size()) return -1;
  const std::int32_t j = p.find_first_path(queue.simple());
  if (j == -1 || j == pos) return -1;
  return j;
}

// Drops the repeated suffix and returns where its earlier copy starts: A B C B C becomes A B C
// with result 1. On -1 the path is untouched.
std::int32_t InsertSizeLoopDetector::remove_cycle(std::uint64_t is, const Graphe& g, PathContainer& c,
                                                  GraphCoverageMap& m, PathId id) {
  const BidirectionalPath* p = c.get_by_id(id);
  if (p == nullptr) core_types::abandon("chemin absent");
  const std::int32_t s = find_cycle_start(is, g, *p);
  if (s == -1) return -1;
  const std::int32_t dernier = find_pos_is(*p, is);
  if (dernier <= -1) core_types::abandon("VERIFY(last_edge_pos > -1)");
  if (dernier <= s) core_types::abandon("VERIFY(last_edge_pos > pos)");
  retirer(g, c, m, id, p->size() - static_cast<std::size_t>(dernier));
  return s;
}

void InsertSizeLoopDetector::add_cycled_edges(const Graphe& g, const BidirectionalPath& p, std::int32_t debut) {
  // Also absorbs the -1 that remove_cycle returns when it finds no cycle.
  if (debut < 0 || static_cast<std::size_t>(debut) >= p.size()) return;
  const BidirectionalPath cycle = p.sub_path(g, static_cast<std::size_t>(debut), p.size());
  BidirectionalPath copie = cycle.clone_of();
  BidirectionalPath conj = copie.clone_conjugate_with_id(g, PathId::next());
  copie.set_conj(conj.id());
  conj.set_conj(copie.id());
  cycles_.add_pair(std::move(copie), std::move(conj));
  // Coverage is registered on the stored pair, because copie and conj have been moved from.
  subscribe_pair(cycle_coverage_, cycles_.get(cycles_.size() - 1));
}

namespace {
// The caller must keep debut + n within p and n within motif.
bool egal_a(const BidirectionalPath& p, std::size_t debut, const BidirectionalPath& motif, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p.at(debut + i) != motif.at(i)) return false;
  return true;
}
}  // namespace

// True when p ends in a full copy of a stored cycle plus a possibly empty beginning of it.
// Candidates come from p's last edge, so p must not be empty. For cycle B C and path A B C B, the
// last copy starts at 1 and the trailing B matches the cycle's first edge.
bool InsertSizeLoopDetector::in_existing_loop(const BidirectionalPath& p) const {
  const EdgeId e = p.back();
  const auto* entrees = cycle_coverage_.get_edge_paths(e);
  if (entrees == nullptr) return false;
  std::vector<PathId> ids;
  for (const auto& x : *entrees) ids.push_back(x.first);
  const std::size_t n = p.size();
  for (PathId id : ids) {
    const BidirectionalPath* c = cycles_.get_by_id(id);
    if (c == nullptr || c->size() > n) continue;
    const std::size_t lc = c->size();
    std::optional<std::size_t> q;
    for (std::size_t i = n - lc + 1; i-- > 0;) {
      if (egal_a(p, i, *c, lc)) {
        q = i;
        break;
      }
    }
    if (!q) continue;
    const std::size_t d = *q + lc;
    // Keeps i - d inside the cycle in the comparison below.
    if (n - d > lc) continue;
    // What follows the last full copy must be a beginning of the cycle.
    bool debut = true;
    for (std::size_t i = d; i < n && debut; ++i) debut = p.at(i) == c->at(i - d);
    if (debut) return true;
  }
  return false;
}

std::uint64_t CoverageLoopEstimator::estimate_simple_cycle_count(const Graphe& g, const BidirectionalPath& p,
                                                                 EdgeId boucle, EdgeId sortie) const {
  if (p.is_empty()) core_types::abandon("VERIFY(path.Size() > 1)");
  const EdgeId e = p.back();
  // The edge before e; a path that begins with e reads the loop's entry edge instead.
  EdgeId avant;
  if (p.size() > 1) {
    avant = p.at(p.size() - 2);
  } else if (const auto forme = get_loop_and_exit(g, e)) {
    avant = std::get<2>(*forme);
  } else {
    core_types::abandon("VERIFY(path.Size() > 1)");
  }
  const double a = (f_->get_in_cov(sortie) + f_->get_out_cov(avant)) * 0.5;
  // A simple loop passes e once more than the loop edge, hence the minus one. With a = 20,
  // coverage 60 on e and 40 on the loop edge, both estimates are 2.
  const double ne = math_round(cov(g, e) / a) - 1;
  const double nl = math_round(cov(g, boucle) / a);
  double m;
  // Zero coverage divided by a zero average gives NaN; the other estimate then decides, and two
  // NaNs end as 0.
  if (std::isnan(ne) && std::isnan(nl)) {
    m = ne;
  } else if (std::isnan(ne)) {
    m = nl;
  } else if (std::isnan(nl)) {
    m = ne;
  } else {
    m = std::min(ne, nl);
  }
  m = std::isnan(m) ? 0.0 : std::max(m, 0.0);
  return vers_u64(math_round(m));
}

// Returns 0, 1 or 2, where 2 stands for two or more. Once pairs support the loop edge, a coverage
// estimate of 0 still yields 1.
std::uint64_t CombinedLoopEstimator::estimate_simple_cycle_count(const Graphe& g, const BidirectionalPath& p,
                                                                 EdgeId boucle, EdgeId sortie) const {
  if (p.is_empty()) core_types::abandon("VERIFY(path.Size() > 1)");
  if (!wc_) core_types::abandon("assertion failed: the paired loop estimator has no weight counter");
  const EdgeId f = p.back();
  const double w = wc_->count_weight(p, boucle, {}, 0);
  if (!gr(w, weight_threshold_)) return 0;
  // Pairs that join the loop edge to a further copy of itself mean a second traversal.
  const std::uint64_t l = wc_->paired_library()->is_max();
  const std::uint64_t lf = g.length_edge(f), lb = g.length_edge(boucle);
  BidirectionalPath essai = BidirectionalPath::create_from_edge_with_id(g, boucle, PathId::next());
  while (essai.length() < lb + l) {
    if (gr(wc_->count_weight(essai, boucle, {}, static_cast<std::int32_t>(lf)), weight_threshold_)) return 2;
    // With both lengths zero, essai would not grow and the loop would not end.
    if (lb + lf == 0) break;
    essai.push_back_raw(g, boucle, Gap(static_cast<std::int32_t>(lf)));
  }
  return couverture_.estimate_simple_cycle_count(g, p, boucle, sortie) < 2 ? 1 : 2;
}

void ShortLoopResolver::resolve_short_loop(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id) const {
  const BidirectionalPath* p = c.get_by_id(id);
  if (p == nullptr) return;
  if (p->is_empty()) core_types::abandon("Out of bounds access");
  const auto forme = get_loop_and_exit(g, p->back());
  if (!forme) return;
  const auto [boucle, sortie, entree] = *forme;
  const EdgeId e = p->back();
  // Take back the traversals already made.
  if (p->size() >= 3) {
    const std::size_t n = p->size();
    // Steps back over pairs of loop edge and e, leaving at least one edge. For X e L e L e, k goes
    // from 6 to 2 and four edges are popped.
    std::size_t k = n;
    while (k >= 3 && p->at(k - 1) == e && p->at(k - 2) == boucle) k -= 2;
    if (p->at(k - 1) == e) {
      retirer(g, c, m, id, n - k);
    } else if (k != n) {
      // The loop edge was reached across a gap rather than through e.
      const Gap& avant = p->gap_at(k);
      // avant refers into the path, so its values are copied before the edges are popped.
      const std::int32_t G = avant.gap;
      const std::uint32_t T = avant.trash.previous;
      retirer(g, c, m, id, n - k);
      if (c.get_by_id(id)->back() != entree) {
        // The entry edge and e now fill part of the old gap, so their lengths come off it, down to
        // 0 at least: 500 with edges of 300 and 100 leaves 100.
        const auto lg = static_cast<std::int32_t>(g.length_edge(entree) + g.length_edge(e));
        Gap x(std::max<std::int32_t>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(G) - static_cast<std::uint32_t>(lg)), 0));
        x.trash = {T, 0};
        pousser(g, c, m, id, entree, x);
      }
      pousser(g, c, m, id, e, Gap());
    }
  }
  // The path ends in e again here, and the estimators read that last edge.
  const std::uint64_t t = estimator_->estimate_simple_cycle_count(g, *c.get_by_id(id), boucle, sortie);
  if (t == 0) {
    pousser(g, c, m, id, sortie, Gap());
  } else if (t == 1) {
    pousser(g, c, m, id, boucle, Gap());
    pousser(g, c, m, id, e, Gap());
    pousser(g, c, m, id, sortie, Gap());
  } else {
    // Further traversals are not written: a gap between the loop edge and the exit stands for them.
    pousser(g, c, m, id, boucle, Gap());
    const std::int64_t b =
        std::max<std::int64_t>(static_cast<std::int64_t>(k_) - static_cast<std::int64_t>(g.length_edge(e)), 0);
    // Amounts to the smaller of k_ and the length of e, plus 100. With k_ = 55 and e of length 40,
    // b is 15 and the gap 140; with length 200, b is 0 and the gap 155.
    Gap x(static_cast<std::int32_t>(static_cast<std::int64_t>(k_) - b + 100));
    x.trash = {0, static_cast<std::uint32_t>(b)};
    pousser(g, c, m, id, sortie, x);
  }
}

// Returns whether e was appended. With the check on, the first use of a unique edge claims it for
// this path, and later uses are refused; other edges go straight through.
bool UsedUniqueStorage::try_use_edge(const Graphe& g, PathContainer& c, GraphCoverageMap& m, PathId id, EdgeId e,
                                     const Gap& gap) {
  if (occupe_) core_types::abandon("already borrowed: the used-edge storage is in use");
  // A missing path would take nothing yet report growth, and its grower would never stop.
  if (c.get_by_id(id) == nullptr) core_types::abandon("chemin absent");
  // Held until the push and its notifications are done, so a nested call aborts rather than
  // working on half-updated records.
  occupe_ = true;
  bool refuse = false;
  if (unique_check_enabled() && unique_.contains(e)) {
    if (!used_.contains(e)) {
      insert(g, e, id);
    } else {
      const auto it = used_by_path_.find(id);
      if (it == used_by_path_.end() || !it->second.contains(e)) {
        refuse = true;
      } else if (BidirectionalPath* p = c.get_mut_by_id(id)) {
        // The path came back to its own unique edge: it has closed a cycle.
        refuse = true;
        // The path may own e through its conjugate alone; then there is no position and no cycle
        // is marked.
        if (const auto pos = p->find_first(e)) {
          const auto k = static_cast<std::int32_t>(*pos);
          p->set_cycle_overlapping(k);
          if (const auto cj = p->conj())
            if (BidirectionalPath* q = c.get_mut_by_id(*cj)) q->set_cycle_overlapping(k);
        }
      } else {
        refuse = true;
      }
    }
  }
  if (!refuse) m.on_notifications(c.push_back(g, id, e, gap));
  occupe_ = false;
  return !refuse;
}

// Both strands are claimed, so another path cannot take the conjugate of e either.
void UsedUniqueStorage::insert(const Graphe& g, EdgeId e, PathId id) {
  if (!unique_.contains(e)) return;
  const EdgeId ce = g.conjugate_edge(e);
  used_.insert(e);
  used_.insert(ce);
  auto& s = used_by_path_[id];
  s.insert(e);
  s.insert(ce);
}

}  // namespace orvan::graphasm::repeat_resolution
