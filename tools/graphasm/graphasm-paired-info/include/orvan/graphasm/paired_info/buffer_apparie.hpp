// The store of paired-read information: for an ordered pair of edges, a histogram of distance
// points. A pair (e1, e2) and its conjugate pair (conj(e2), conj(e1)) share one histogram, which
// holds distances minus the length of the first edge (the same number in both orientations), so
// `add` and `points` take that length as their shift. Built for memory: neighbour lists of 8-byte
// entries, 31-bit histogram numbers, raw histograms in the compact byte form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/identifiants.hpp"
#include "orvan/graphasm/paired_info/clustered_index.hpp"
#include "orvan/graphasm/paired_info/histogramme_compact.hpp"

namespace orvan::graphasm::paired_info {

// Kinds of content: raw points counted from read pairs, or clustered points of the estimators.
using PointsBruts = HistogrammeCompact;

// Neighbours of one head edge: sorted (neighbour, histogram number × 2 + owner flag) entries.
class Voisinage {
 public:
  struct Entree {
    std::uint32_t voisin;
    std::uint32_t code;
  };
  std::optional<std::size_t> position(std::uint64_t voisin) const;
  // (histogram number, owner flag) of the neighbour's key.
  std::optional<std::pair<std::uint32_t, bool>> get(std::uint64_t voisin) const;
  bool contains_key(std::uint64_t voisin) const { return position(voisin).has_value(); }
  // Stops the run when the neighbour needs more than 32 bits or the number more than 31.
  void insert(std::uint64_t voisin, std::uint64_t histogramme, bool proprietaire);
  void remove(std::uint64_t voisin);
  std::vector<core_graph::EdgeId> keys() const;
  std::span<const Entree> entrees() const { return entrees_; }
  std::size_t len() const { return entrees_.size(); }
  std::size_t capacite() const { return entrees_.capacity(); }
  bool est_vide() const { return entrees_.empty(); }

 private:
  std::vector<Entree> entrees_;
};

template <class H>
struct TraitsHistogramme;
template <>
struct TraitsHistogramme<PointsBruts> {
  using Point = RawPoint;
};
template <>
struct TraitsHistogramme<PointsClusterises> {
  using Point = paired_info::Point;
};

template <class H>
class BufferApparie {
 public:
  using Pt = typename TraitsHistogramme<H>::Point;
  using Conjugue = std::function<core_graph::EdgeId(core_graph::EdgeId)>;
  using Paire = std::pair<core_graph::EdgeId, core_graph::EdgeId>;
  struct Insertion {
    bool created = false;
    std::uint32_t index = 0;
    std::uint64_t new_points = 0;
  };

  explicit BufferApparie(Conjugue conj) : conj_(std::move(conj)) {}

  std::uint64_t size() const { return size_; }
  void clear();
  // A zero-weight point at distance 0 for every listed edge with itself.
  void init(std::span<const core_graph::EdgeId> edges,
            const std::function<std::uint64_t(core_graph::EdgeId)>& longueur);

  Paire conjugate_pair(core_graph::EdgeId e1, core_graph::EdgeId e2) const { return {conj_(e2), conj_(e1)}; }
  bool is_self_conj(core_graph::EdgeId e1, core_graph::EdgeId e2) const { return e1 == conj_(e2); }
  bool is_canonical(core_graph::EdgeId e1, core_graph::EdgeId e2) const {
    return Paire{e1, e2} <= conjugate_pair(e1, e2);
  }
  std::pair<Paire, Paire> min_max_conjugate_pair(core_graph::EdgeId e1, core_graph::EdgeId e2) const;

  void add(core_graph::EdgeId e1, core_graph::EdgeId e2, const Pt& p, std::uint64_t shift);
  void add_many(core_graph::EdgeId e1, core_graph::EdgeId e2, std::span<const Pt> points, std::uint64_t shift);
  void insert_with_conj(core_graph::EdgeId e1, core_graph::EdgeId e2, const Pt& p);
  Insertion insert_one(core_graph::EdgeId e1, core_graph::EdgeId e2, const Pt& p);

  // Clustered buffers only.
  Insertion insert_hist(core_graph::EdgeId e1, core_graph::EdgeId e2, std::span<const Pt> points);
  void merge_depuis(const BufferApparie& other);
  // Removes the point at the distance of p (shifted back); returns how much size dropped.
  std::uint64_t remove(core_graph::EdgeId e1, core_graph::EdgeId e2, const Pt& p, std::uint64_t shift);

  // The pair's points with the shift added to their distances; none when the key is absent.
  std::optional<std::vector<Pt>> points(core_graph::EdgeId e1, core_graph::EdgeId e2, std::uint64_t shift) const;
  // The stored histogram (distances minus the shift) or null.
  const H* gaps(core_graph::EdgeId e1, core_graph::EdgeId e2) const;
  bool contains(core_graph::EdgeId e) const { return tetes_.contains(e.id); }
  std::vector<core_graph::EdgeId> voisins(core_graph::EdgeId e) const;
  std::vector<core_graph::EdgeId> voisins_canoniques(core_graph::EdgeId e) const;
  // Every key, owner and view alike, first edge ascending then neighbour ascending.
  std::vector<Paire> edge_pairs() const;
  std::size_t nb_histogrammes() const { return histogrammes_.size(); }
  std::size_t nb_tetes() const { return tetes_.size(); }
  const Voisinage* voisinage(core_graph::EdgeId e) const;
  void prune(core_graph::EdgeId e1, core_graph::EdgeId e2);

  // One-line summary of a raw buffer.
  std::string bilan() const;

 private:
  H* histogramme(core_graph::EdgeId e1, core_graph::EdgeId e2);
  Insertion cle(core_graph::EdgeId e1, core_graph::EdgeId e2);
  void insert_hist_view(core_graph::EdgeId e1, core_graph::EdgeId e2, std::uint32_t index);

  std::vector<H> histogrammes_;
  Conjugue conj_;
  std::map<std::uint64_t, Voisinage> tetes_;
  std::uint64_t size_ = 0;
};

using BufferBrut = BufferApparie<PointsBruts>;
using BufferClusterise = BufferApparie<PointsClusterises>;

extern template class BufferApparie<PointsBruts>;
extern template class BufferApparie<PointsClusterises>;

}  // namespace orvan::graphasm::paired_info
