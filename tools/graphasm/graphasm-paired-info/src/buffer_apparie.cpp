/*
 * Stores paired-information points for pairs of edges so that a pair and its conjugate share one
 * histogram. Each head edge in tetes_ has a sorted neighbour table whose entries hold an index
 * into histogrammes_ and an ownership bit. Insertions go to the smaller of the two conjugate
 * pairs, which owns the histogram; the larger one receives a view, an entry with the same index.
 * size_ counts points over both orientations, so insertions, merges and removals move it by two
 * per point, or by one when a pair is its own conjugate. Distances are stored with the caller's
 * shift subtracted, and points() adds it back.
 */
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

using core_graph::EdgeId;

namespace {

// Neighbour identifiers are stored in 32 bits; histogram indices get 31, because the lowest bit of
// an entry's code is the ownership flag.
constexpr std::uint64_t LIMITE_32 = std::uint64_t{1} << 32;
constexpr std::uint64_t LIMITE_31 = std::uint64_t{1} << 31;

// Gives both histogram kinds as a plain vector of points. The caller owns the result and can
// change it without touching the stored histogram.
template <class H>
std::vector<typename TraitsHistogramme<H>::Point> decoder(const H& h) {
  if constexpr (std::is_same_v<H, PointsBruts>) {
    return h.decoder();
  } else {
    return h;
  }
}

// 1 when the histogram gained a point.
template <class H>
std::uint64_t fusionner(H& h, const typename TraitsHistogramme<H>::Point& p) {
  if constexpr (std::is_same_v<H, PointsBruts>) {
    return static_cast<std::uint64_t>(h.fusionner_point(p));
  } else {
    return merge_point_generique(h, p) ? 1 : 0;
  }
}

template <class H>
std::size_t nb_points(const H& h) {
  if constexpr (std::is_same_v<H, PointsBruts>) {
    return h.longueur();
  } else {
    return h.size();
  }
}

template <class H>
std::size_t nb_octets(const H& h) {
  if constexpr (std::is_same_v<H, PointsBruts>) {
    return h.taille_octets();
  } else {
    return h.size() * sizeof(Point);
  }
}

}  // namespace

// Binary search, so entrees_ must stay sorted by neighbour. The range test comes first because a
// larger identifier cut to 32 bits could match another edge's entry.
std::optional<std::size_t> Voisinage::position(std::uint64_t voisin) const {
  if (voisin >= LIMITE_32) return std::nullopt;
  const auto v = static_cast<std::uint32_t>(voisin);
  const auto it = std::lower_bound(entrees_.begin(), entrees_.end(), v,
                                   [](const Entree& e, std::uint32_t x) { return e.voisin < x; });
  if (it == entrees_.end() || it->voisin != v) return std::nullopt;
  return static_cast<std::size_t>(it - entrees_.begin());
}

std::optional<std::pair<std::uint32_t, bool>> Voisinage::get(std::uint64_t voisin) const {
  const auto i = position(voisin);
  if (!i) return std::nullopt;
  const std::uint32_t code = entrees_[*i].code;
  // Undoes the packing done by insert: code 11 gives index 5 and true, code 10 gives index 5 and
  // false.
  return std::pair{code >> 1, (code & 1) != 0};
}

// Adds the neighbour at its sorted place, or overwrites index and ownership when it is already
// there, so a neighbour appears once. Values that do not fit the packed entry abort before
// anything is changed.
void Voisinage::insert(std::uint64_t voisin, std::uint64_t histogramme, bool proprietaire) {
  if (voisin >= LIMITE_32) core_types::abandon("R-mem 19 : identifiant d'arete au-dela de 2^32 dans le tampon apparie");
  if (histogramme >= LIMITE_31) core_types::abandon("R-mem 19 : plus de 2^31 histogrammes dans le tampon apparie");
  const Entree e{static_cast<std::uint32_t>(voisin),
                 static_cast<std::uint32_t>(histogramme * 2 + (proprietaire ? 1 : 0))};
  const auto it = std::lower_bound(entrees_.begin(), entrees_.end(), e.voisin,
                                   [](const Entree& a, std::uint32_t x) { return a.voisin < x; });
  if (it != entrees_.end() && it->voisin == e.voisin) {
    it->code = e.code;
    return;
  }
  // Kept as an offset because the reserve below may reallocate and invalidate the iterator.
  const auto place = it - entrees_.begin();
  const std::size_t n = entrees_.size();
  // Slow growth: neighbour tables are many and mostly small.
  if (n == entrees_.capacity()) entrees_.reserve(n + std::max<std::size_t>(n / 8, 1));
  entrees_.insert(entrees_.begin() + place, e);
}

void Voisinage::remove(std::uint64_t voisin) {
  if (const auto i = position(voisin)) entrees_.erase(entrees_.begin() + static_cast<std::ptrdiff_t>(*i));
}

std::vector<EdgeId> Voisinage::keys() const {
  std::vector<EdgeId> r;
  r.reserve(entrees_.size());
  for (const Entree& e : entrees_) r.push_back(EdgeId{e.voisin});
  return r;
}

template <class H>
void BufferApparie<H>::clear() {
  histogrammes_ = {};
  tetes_.clear();
  size_ = 0;
}

// Gives each edge a point paired with itself, a default point moved back by the edge's length.
template <class H>
void BufferApparie<H>::init(std::span<const EdgeId> edges, const std::function<std::uint64_t(EdgeId)>& longueur) {
  for (const EdgeId e : edges) add(e, e, Pt{}, longueur(e));
}

template <class H>
auto BufferApparie<H>::min_max_conjugate_pair(EdgeId e1, EdgeId e2) const -> std::pair<Paire, Paire> {
  const Paire p{e1, e2};
  const Paire c = conjugate_pair(e1, e2);
  return p < c ? std::pair{p, c} : std::pair{c, p};
}

// Subtracts the shift before storing. With a shift of 1000, a point at 1200 is stored at 200, and
// points() called with the same shift returns 1200.
template <class H>
void BufferApparie<H>::add(EdgeId e1, EdgeId e2, const Pt& p, std::uint64_t shift) {
  Pt q = p;
  q.d = p.d - static_cast<float>(shift);
  insert_with_conj(e1, e2, q);
}

template <class H>
void BufferApparie<H>::add_many(EdgeId e1, EdgeId e2, std::span<const Pt> points, std::uint64_t shift) {
  for (const Pt& p : points) add(e1, e2, p, shift);
}

// Merges the point into the smaller pair's histogram and keeps size_ in step with the number of
// points gained, which is zero when the point joined an existing one.
template <class H>
void BufferApparie<H>::insert_with_conj(EdgeId e1, EdgeId e2, const Pt& p) {
  const auto [mn, mx] = min_max_conjugate_pair(e1, e2);
  const Insertion r = insert_one(mn.first, mn.second, p);
  if (is_self_conj(e1, e2)) {
    // The pair is its own conjugate: the point stands for both orientations.
    size_ += r.new_points;
    insert_one(mn.first, mn.second, p);
  } else {
    size_ += 2 * r.new_points;
    // The view is needed only when the histogram is new: later merges show through the shared
    // index, and adding a view twice aborts.
    if (r.created) insert_hist_view(mx.first, mx.second, r.index);
  }
}

// Finds the histogram index of a pair, or appends an empty histogram owned by that pair. The
// limits are tested before the append, so an abort never follows a half-made entry. The caller
// must add the conjugate's view when created is set.
template <class H>
auto BufferApparie<H>::cle(EdgeId e1, EdgeId e2) -> Insertion {
  Insertion r;
  const auto t = tetes_.find(e1.id);
  if (t != tetes_.end()) {
    if (const auto c = t->second.get(e2.id)) {
      r.index = c->first;
      return r;
    }
  }
  const std::size_t n = histogrammes_.size();
  if (n >= LIMITE_31) core_types::abandon("R-mem 19 : plus de 2^31 histogrammes dans le tampon apparie");
  if (e2.id >= LIMITE_32) core_types::abandon("R-mem 19 : identifiant d'arete au-dela de 2^32 dans le tampon apparie");
  histogrammes_.emplace_back();
  tetes_[e1.id].insert(e2.id, n, true);
  r.created = true;
  r.index = static_cast<std::uint32_t>(n);
  return r;
}

template <class H>
auto BufferApparie<H>::insert_one(EdgeId e1, EdgeId e2, const Pt& p) -> Insertion {
  Insertion r = cle(e1, e2);
  r.new_points = fusionner(histogrammes_[r.index], p);
  return r;
}

// An empty histogram takes the points as one block, without merging them with each other, so they
// must already be sorted and distinct, as those decoded from another histogram are. Otherwise each
// point is merged and only the real gains are counted.
template <class H>
auto BufferApparie<H>::insert_hist(EdgeId e1, EdgeId e2, std::span<const Pt> points) -> Insertion {
  Insertion r = cle(e1, e2);
  H& h = histogrammes_[r.index];
  if (nb_points(h) == 0) {
    if constexpr (std::is_same_v<H, PointsBruts>) {
      h = HistogrammeCompact::encoder(points);
    } else {
      h = H{};
      h.reserve(points.size());
      h.assign(points.begin(), points.end());
    }
    r.new_points = points.size();
  } else {
    for (const Pt& p : points) r.new_points += fusionner(h, p);
  }
  return r;
}

template <class H>
void BufferApparie<H>::insert_hist_view(EdgeId e1, EdgeId e2, std::uint32_t index) {
  Voisinage& v = tetes_[e1.id];
  if (v.contains_key(e2.id)) core_types::abandon("Index insertion inconsistency");
  v.insert(e2.id, index, false);
}

template <class H>
void BufferApparie<H>::merge_depuis(const BufferApparie& other) {
  if (other.size_ == 0) return;
  for (const auto& [e1, e2] : other.edge_pairs()) {
    // edge_pairs() lists owners and views alike; without this filter a histogram reached from both
    // orientations would be merged twice.
    if (!other.is_canonical(e1, e2)) continue;
    const H* source = other.gaps(e1, e2);
    if (source == nullptr) core_types::abandon("tampon apparie : paire perdue pendant la fusion");
    const std::vector<Pt> pts = decoder(*source);
    const auto [mn, mx] = min_max_conjugate_pair(e1, e2);
    const Insertion r = insert_hist(mn.first, mn.second, pts);
    if (is_self_conj(e1, e2)) {
      size_ += r.new_points;
      insert_hist(mn.first, mn.second, pts);
    } else {
      size_ += 2 * r.new_points;
      if (r.created) insert_hist_view(mx.first, mx.second, r.index);
    }
  }
  if (size_ < other.size_) core_types::abandon("tampon apparie : taille plus petite que la source après fusion");
}

// Removes at most one point, found by distance alone, and returns how much size_ fell: 0, 1 for a
// self-conjugate pair, or 2.
template <class H>
std::uint64_t BufferApparie<H>::remove(EdgeId e1, EdgeId e2, const Pt& p, std::uint64_t shift) {
  const auto [mn, mx] = min_max_conjugate_pair(e1, e2);
  const float cible = p.d - static_cast<float>(shift);
  std::uint64_t retires = 0;
  if (H* h = histogramme(mn.first, mn.second)) {
    auto trouver = [cible](auto& pts) {
      // Finds the first point not clearly below the target; the test after it rejects one clearly
      // above. Equality allows four float steps: near 100, where a step is about 0.0000076, a
      // point within about 0.00003 matches.
      return std::partition_point(pts.begin(), pts.end(), [cible](const Pt& q) { return xmath::ls_f32(q.d, cible); });
    };
    if constexpr (std::is_same_v<H, PointsBruts>) {
      // The compact form is edited by decoding it, erasing the point and encoding the rest again.
      std::vector<Pt> pts = h->decoder();
      const auto it = trouver(pts);
      if (it != pts.end() && !xmath::ls_f32(cible, it->d)) {
        pts.erase(it);
        *h = HistogrammeCompact::encoder(pts);
        retires = 1;
      }
    } else {
      const auto it = trouver(*h);
      if (it != h->end() && !xmath::ls_f32(cible, it->d)) {
        h->erase(it);
        retires = 1;
      }
    }
  }
  if (retires != 0 && !is_self_conj(e1, e2)) retires = 2;
  size_ -= retires;
  // Both entries must go once the shared histogram is empty, or one orientation would still list
  // the pair. For a self-conjugate pair the second call finds nothing left to do.
  prune(mx.first, mx.second);
  prune(mn.first, mn.second);
  return retires;
}

// Drops the entry of an empty histogram, and the head once its table is empty. The histogram keeps
// its slot in histogrammes_, since erasing it would shift the indices held by other entries.
template <class H>
void BufferApparie<H>::prune(EdgeId e1, EdgeId e2) {
  const auto t = tetes_.find(e1.id);
  if (t == tetes_.end()) return;
  const auto c = t->second.get(e2.id);
  if (!c || nb_points(histogrammes_[c->first]) != 0) return;
  t->second.remove(e2.id);
  if (t->second.est_vide()) tetes_.erase(t);
}

template <class H>
H* BufferApparie<H>::histogramme(EdgeId e1, EdgeId e2) {
  return const_cast<H*>(static_cast<const BufferApparie&>(*this).gaps(e1, e2));
}

// Works from either orientation, since owner and view hold the same index. The points seen through
// it still have their shift subtracted; null means that the pair has no entry.
template <class H>
const H* BufferApparie<H>::gaps(EdgeId e1, EdgeId e2) const {
  const auto t = tetes_.find(e1.id);
  if (t == tetes_.end()) return nullptr;
  const auto c = t->second.get(e2.id);
  return c ? &histogrammes_[c->first] : nullptr;
}

// Shifts a decoded copy, leaving the stored points as they are. A missing pair gives nullopt
// rather than an empty vector.
template <class H>
auto BufferApparie<H>::points(EdgeId e1, EdgeId e2, std::uint64_t shift) const -> std::optional<std::vector<Pt>> {
  const H* h = gaps(e1, e2);
  if (h == nullptr) return std::nullopt;
  std::vector<Pt> r = decoder(*h);
  const auto s = static_cast<float>(shift);
  for (Pt& p : r) p.d += s;
  return r;
}

template <class H>
const Voisinage* BufferApparie<H>::voisinage(EdgeId e) const {
  const auto t = tetes_.find(e.id);
  return t == tetes_.end() ? nullptr : &t->second;
}

template <class H>
std::vector<EdgeId> BufferApparie<H>::voisins(EdgeId e) const {
  const Voisinage* v = voisinage(e);
  return v == nullptr ? std::vector<EdgeId>{} : v->keys();
}

template <class H>
std::vector<EdgeId> BufferApparie<H>::voisins_canoniques(EdgeId e) const {
  std::vector<EdgeId> r;
  if (const Voisinage* v = voisinage(e)) {
    for (const auto& en : v->entrees()) {
      if (is_canonical(e, EdgeId{en.voisin})) r.push_back(EdgeId{en.voisin});
    }
  }
  return r;
}

// Returns a copied list, so the caller may change the buffer while walking it. Both orientations
// of a pair appear, grouped by head.
template <class H>
auto BufferApparie<H>::edge_pairs() const -> std::vector<Paire> {
  std::vector<Paire> r;
  for (const auto& [tete, v] : tetes_) {
    for (const auto& en : v.entrees()) r.emplace_back(EdgeId{tete}, EdgeId{en.voisin});
  }
  return r;
}

// Points are counted per histogram, so one shared by two orientations counts once here but twice
// in size. Histograms emptied by removals are still counted, in class 0.
template <class H>
std::string BufferApparie<H>::bilan() const {
  std::size_t entrees = 0, points = 0, octets = 0;
  std::array<std::size_t, 8> classes{};
  for (const auto& [tete, v] : tetes_) entrees += v.len();
  for (const H& h : histogrammes_) {
    const std::size_t n = nb_points(h);
    points += n;
    octets += nb_octets(h);
    // Lengths 0 to 2 have a class each, then the classes widen: 12 points fall in class 5, printed
    // as 9-16.
    const std::size_t c = n <= 2 ? n : n <= 4 ? 3 : n <= 8 ? 4 : n <= 16 ? 5 : n <= 64 ? 6 : 7;
    ++classes[c];
  }
  return fmt::format(
      "{} aretes de tete, {} entrees (vues comprises), {} histogrammes, {} points ({} octets de points), "
      "longueurs [0:{} 1:{} 2:{} 3-4:{} 5-8:{} 9-16:{} 17-64:{} 65+:{}], size {}",
      tetes_.size(), entrees, histogrammes_.size(), points, octets, classes[0], classes[1], classes[2], classes[3],
      classes[4], classes[5], classes[6], classes[7], size_);
}

// The member templates are defined in this source file, so other sources can link only against the
// kinds instantiated here.
template class BufferApparie<PointsBruts>;
template class BufferApparie<PointsClusterises>;

}  // namespace orvan::graphasm::paired_info
