// One paired-read library as path growth sees it: its insert-size statistics joined with its
// clustered pair index. It answers which distances link two edges, how much pair weight lies in a
// distance window, which edges are linked to an edge in a distance range, and how much weight a
// perfect library of this insert-size distribution would give between two edges.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"

namespace orvan::graphasm::repeat_resolution {

using core_graph::EdgeId;
using Graphe = core_graph::GraphCore<core_graph::TM>;

// What the paired-information stage learned of a library.
struct StatistiquesBibliotheque {
  double mean_insert_size = 0;
  double left_quantile = 0;   // lower insert-size bound
  double right_quantile = 0;  // upper insert-size bound
  double deviation = 0;
  std::uint64_t read_length = 0;
  std::map<std::int32_t, std::uint64_t> insert_size_histogram;
  bool is_mate_pairs = false;
};

class PairedInfoLibrary {
 public:
  virtual ~PairedInfoLibrary() = default;
  // Expected pair weight between two edges whose starts lie `distance` apart.
  virtual double ideal_paired_info(EdgeId e1, EdgeId e2, std::int32_t distance) const = 0;
  virtual std::uint64_t insert_size() const = 0;
  virtual std::uint64_t is_min() const = 0;
  virtual std::uint64_t is_max() const = 0;
  virtual std::uint64_t read_length() const = 0;
  virtual double is_var() const = 0;
  virtual bool is_mate_pairs() const = 0;
  virtual std::uint64_t size() const = 0;
  // Empties `result`, then adds every other edge of at least `min_len` with a point in [min, max].
  virtual std::size_t find_jump_edges(EdgeId e, std::set<EdgeId>& result, std::int32_t min, std::int32_t max,
                                      std::uint64_t min_len) const = 0;
  // Appends the rounded distance and weight of every point of (e1, e2); nothing when e1 = e2.
  virtual void count_distances(EdgeId e1, EdgeId e2, std::vector<std::int32_t>& distances,
                               std::vector<double>& weights) const = 0;
  virtual double count_paired_info_from_interval(EdgeId e1, EdgeId e2, std::int32_t distance,
                                                 bool from_interval) const = 0;
  virtual double count_paired_info_between(EdgeId e1, EdgeId e2, std::int32_t min, std::int32_t max) const = 0;
};

// floor(|x| + 0.5 + 0.00001) in single precision with the sign of x, saturated to 32 bits.
std::int32_t arrondi_distance(float x);

class PairedInfoLibraryWithIndex : public PairedInfoLibrary {
 public:
  // The index is read, never changed, and must outlive the library.
  PairedInfoLibraryWithIndex(const Graphe& g, std::uint64_t k, const StatistiquesBibliotheque& stats,
                             const paired_info::BufferClusterise& index);

  double ideal_paired_info(EdgeId e1, EdgeId e2, std::int32_t distance) const override;
  std::uint64_t insert_size() const override { return insert_size_; }
  std::uint64_t is_min() const override { return is_min_; }
  std::uint64_t is_max() const override { return is_max_; }
  std::uint64_t read_length() const override { return read_length_; }
  double is_var() const override { return is_var_; }
  bool is_mate_pairs() const override { return is_mate_pairs_; }
  std::uint64_t size() const override { return index_->size(); }
  std::size_t find_jump_edges(EdgeId e, std::set<EdgeId>& result, std::int32_t min, std::int32_t max,
                              std::uint64_t min_len) const override;
  void count_distances(EdgeId e1, EdgeId e2, std::vector<std::int32_t>& distances,
                       std::vector<double>& weights) const override;
  double count_paired_info_from_interval(EdgeId e1, EdgeId e2, std::int32_t distance,
                                         bool from_interval) const override;
  double count_paired_info_between(EdgeId e1, EdgeId e2, std::int32_t min, std::int32_t max) const override;

  const std::map<std::int32_t, double>& distribution() const { return distribution_; }
  std::size_t memo_size() const { return memo_.size(); }

 private:
  struct Cle {
    std::uint64_t l1, l2;
    std::int32_t d;
    friend bool operator==(const Cle&, const Cle&) = default;
  };
  struct HachageCle {
    std::size_t operator()(const Cle& c) const noexcept {
      std::uint64_t h = c.l1 * 0x9E3779B97F4A7C15ULL ^ (c.l2 + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
      return static_cast<std::size_t>(h ^ static_cast<std::uint32_t>(c.d) * 0x165667B19E3779F9ULL);
    }
  };

  const Graphe* g_;
  const paired_info::BufferClusterise* index_;
  std::uint64_t k_;
  std::uint64_t read_length_;
  std::uint64_t insert_size_;
  std::uint64_t is_min_;
  std::uint64_t is_max_;
  double is_var_;
  bool is_mate_pairs_;
  std::map<std::int32_t, double> distribution_;
  // Keyed by the two edge lengths and the distance: edges of equal lengths share answers.
  mutable std::unordered_map<Cle, double, HachageCle> memo_;
};

std::shared_ptr<PairedInfoLibrary> make_new_lib(const Graphe& g, std::uint64_t k, const StatistiquesBibliotheque& stats,
                                                const paired_info::BufferClusterise& index);

}  // namespace orvan::graphasm::repeat_resolution
