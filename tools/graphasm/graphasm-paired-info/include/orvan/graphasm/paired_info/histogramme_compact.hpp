// Raw distance histograms of the pair information. `HistogrammeCompact` is the storage form: one
// exact-size byte block where a typical point (integer distance near the previous one, small
// integer weight) takes two or three bytes. `Histogram` is the plain sorted array used while
// points are worked on. Both keep points sorted by distance, never two almost-equal distances.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

struct RawPoint {
  float d = 0;       // distance between the two edges of the pair
  float weight = 0;  // supporting read pairs
  friend bool operator==(const RawPoint&, const RawPoint&) = default;
};

// Tolerant sorted insertion shared by the point arrays: (place, inserted). Nothing is stored when
// a point at an almost-equal distance is there. A full array grows by an eighth (at least one).
template <class P>
std::pair<std::size_t, bool> emplace_trie(std::vector<P>& points, const P& p) {
  std::size_t place = 0;
  const std::size_t n = points.size();
  if (n > 0) {
    std::size_t base = 0, taille = n;
    while (taille > 1) {
      const std::size_t moitie = taille / 2, milieu = base + moitie;
      if (xmath::ls_f32(points[milieu].d, p.d)) base = milieu;
      taille -= moitie;
    }
    place = xmath::ls_f32(points[base].d, p.d) ? base + 1 : base;
  }
  if (place < n && !xmath::gr_f32(points[place].d, p.d)) return {place, false};
  if (n == points.capacity()) points.reserve(n + std::max<std::size_t>(n / 8, 1));
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(place), p);
  return {place, true};
}

// Raw points merge by summing weights at the existing distance. True when p was new.
bool merge_point_brut(std::vector<RawPoint>& points, const RawPoint& p);

class HistogrammeCompact {
 public:
  HistogrammeCompact() = default;
  HistogrammeCompact(const HistogrammeCompact& o) { copier(o.octets()); }
  HistogrammeCompact& operator=(const HistogrammeCompact& o) {
    if (this != &o) copier(o.octets());
    return *this;
  }
  HistogrammeCompact(HistogrammeCompact&&) noexcept = default;
  HistogrammeCompact& operator=(HistogrammeCompact&&) noexcept = default;

  // The points, already sorted, written with a running previous value starting at 0.
  static HistogrammeCompact encoder(std::span<const RawPoint> points);
  std::vector<RawPoint> decoder() const;

  std::span<const std::uint8_t> octets() const { return {donnees_.get(), taille_}; }
  std::size_t taille_octets() const { return taille_; }
  bool est_vide() const { return taille_ == 0; }
  std::size_t longueur() const;  // number of points
  // 1 when the point was added, 0 when its weight went to an almost-equal point.
  int fusionner_point(const RawPoint& p);
  // Replaces the bytes [debut, fin) by `nouveaux`; the block keeps its exact size.
  void remplacer(std::size_t debut, std::size_t fin, std::span<const std::uint8_t> nouveaux);

  // Record fields. `ecrire_distance` returns the new previous value.
  static std::int64_t ecrire_distance(std::vector<std::uint8_t>& tampon, float d, std::int64_t precedent);
  static void ecrire_poids(std::vector<std::uint8_t>& tampon, float w);
  struct Distance {
    std::int64_t precedent;
    float d;
    bool entiere;
  };
  static Distance lire_distance(std::span<const std::uint8_t> octets, std::size_t& pos, std::int64_t precedent);
  static float lire_poids(std::span<const std::uint8_t> octets, std::size_t& pos);

  // Whether a distance is stored as a delta-coded integer.
  static bool distance_entiere(float d);

 private:
  void copier(std::span<const std::uint8_t> o);
  int fusion_generique(const RawPoint& p);
  std::unique_ptr<std::uint8_t[]> donnees_;
  std::size_t taille_ = 0;
};

// Plain sorted array of raw points (grows by doubling).
class Histogram {
 public:
  Histogram() = default;
  // Points in any order; of almost-equal distances the first one is kept.
  template <class It>
  static Histogram from_iterable(It debut, It fin) {
    Histogram h;
    for (; debut != fin; ++debut) h.insert(*debut);
    return h;
  }

  // An almost-equal distance already there keeps its point and weight.
  void insert(const RawPoint& p);
  // Inserts at `position` when that keeps the order strict, otherwise as `insert`.
  void insert_at(std::size_t position, const RawPoint& p);
  std::size_t lower_bound(float d) const;
  std::size_t find(float d) const;  // size() when absent
  void erase(float d);
  void erase_at(std::size_t position) { points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(position)); }
  const std::vector<RawPoint>& points() const { return points_; }
  bool is_empty() const { return points_.empty(); }
  std::size_t size() const { return points_.size(); }
  const RawPoint& operator[](std::size_t i) const { return points_[i]; }

 private:
  std::vector<RawPoint> points_;
};

}  // namespace orvan::graphasm::paired_info
