// The erroneous-connection coverage threshold estimated from the edges of a freshly built graph.
#pragma once

#include <cstdint>
#include <map>
#include <span>

namespace orvan::graphasm::coverage {

struct EdgeStats {
  std::uint64_t length = 0;
  double coverage = 0.0;  // raw coverage / length, 0 for an empty edge
  std::uint64_t start_out_degree = 0;
  std::uint64_t end_in_degree = 0;
};

// Length-weighted mean coverage of the edges; 0 without length.
double avg_coverage(std::span<const EdgeStats> aretes);
// The same mean summed edge by edge in the order they are given (the same sums as avg_coverage's).
class MoyenneDeCouverture {
 public:
  void ajouter(std::uint64_t length, double coverage) {
    somme_ += coverage * static_cast<double>(length);
    longueur_ += static_cast<double>(length);
  }
  double valeur() const { return longueur_ == 0.0 ? 0.0 : somme_ / longueur_; }

 private:
  double somme_ = 0.0, longueur_ = 0.0;
};
double detected_coverage_bound(std::span<const EdgeStats> aretes, std::uint64_t k);

// What the threshold is voted on: the edges of at most k + 1 k-mers from a junction to a junction,
// counted by their coverage cut to an integer. Counts add up in any order, so parts of the edges
// can be noted apart and merged.
using HistogrammeJonctions = std::map<std::uint64_t, std::uint64_t>;
void noter_jonction(HistogrammeJonctions& h, const EdgeStats& a, std::uint64_t k);
// The threshold from that histogram and the edges' mean coverage `moyenne` (avg_coverage).
double detected_coverage_bound_from_histogram(const HistogrammeJonctions& h, double moyenne);

}  // namespace orvan::graphasm::coverage
