// Scaffolding distance estimation: the raw distances of an edge pair (extended with those of the
// edges that follow the second edge) are smoothed with a kernel drawn from the insert-size
// histogram and a low-pass filter, and the dominant peaks of the curve become the pair's distances.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "orvan/graphasm/paired_info/estimation.hpp"

namespace orvan::graphasm::paired_info {

// Adds to `h` the raw points `first` has with the edges that follow `current` on an unbranching
// continuation, each moved back by the lengths walked (no deeper once they reach 1000).
void etendre_a_droite_dfs(const Graphe& g, const BufferBrut& index, core_graph::EdgeId first,
                          core_graph::EdgeId current, Histogram& h, std::int32_t shift);

// Peaks of a weight curve over consecutive positions, after a low-pass filter.
class PeakFinder {
 public:
  // Positions must be consecutive integers; one weight per position.
  PeakFinder(std::span<const std::int32_t> x, std::span<const double> y);
  void fft_smoothing();
  // Position -> 100 x the sum of the smoothed values around it.
  const std::map<std::int32_t, double>& list_peaks();
  bool is_local_maximum(std::int32_t p) const;
  double valeur(std::int32_t p) const;  // smoothed value, 0 outside the window
  std::int32_t peak_range() const { return range_; }
  void fft(bool inverse) { paired_info::fft(data_, inverse); }

 private:
  std::int32_t x_left_ = 0, x_right_ = 0, range_ = 0;
  std::size_t longueur_ = 0;
  std::vector<Complexe> data_;
  std::map<std::int32_t, double> pics_;
};

// The pair's estimates (value, position) from its raw points in start distances (sorted).
std::vector<DistancePonderee> distances_de_couple(std::span<const RawPoint> points, std::int64_t l1, std::int64_t l2,
                                                  const WeightDEWrapper& noyau);

// Fills the scaffolding index from the raw index; returns the log lines.
Journal estimate_scaffolding_distances(const Graphe& g, const BufferBrut& brut, BufferClusterise& index,
                                       BufferClusterise& travail, const ReglagesDeBibliotheque& reglages,
                                       std::uint64_t k);

}  // namespace orvan::graphasm::paired_info
