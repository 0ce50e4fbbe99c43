// Stand-ins for the paired library and the weight counter, with answers set by each test.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "orvan/graphasm/repeat_resolution/paired_library.hpp"
#include "orvan/graphasm/repeat_resolution/weight_counter.hpp"

namespace orvan::graphasm::repeat_resolution::test {

// Answers paired-library queries from maps and fields that a test fills in, so no real reads are
// needed; FauxCompteur holds such a library in its base and returns its own per-edge weights.
// Lookups use exact keys and nothing is computed: an unset key gives a default, zero or an empty
// result. Since the fields are read at query time, a test can change an answer between two calls.
class FauxBibliotheque : public PairedInfoLibrary {
 public:
  using Cle = std::tuple<std::uint64_t, std::uint64_t, std::int32_t>;
  // Keys are ordered (a, b, distance): an entry for (1, 2, 50) answers neither (2, 1, 50) nor (1,
  // 2, 51).
  std::map<Cle, double> ideal, observe;
  double ideal_par_defaut = 0;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::int32_t, double>>> points;
  std::map<std::uint64_t, std::set<EdgeId>> sauts;
  std::uint64_t max_insert = 1000;
  double variance = 0;
  std::uint64_t lecture = 100;

  double ideal_paired_info(EdgeId a, EdgeId b, std::int32_t d) const override {
    const auto it = ideal.find({a.id, b.id, d});
    return it == ideal.end() ? ideal_par_defaut : it->second;
  }
  std::uint64_t insert_size() const override { return max_insert / 2; }
  std::uint64_t is_min() const override { return 0; }
  std::uint64_t is_max() const override { return max_insert; }
  std::uint64_t read_length() const override { return lecture; }
  double is_var() const override { return variance; }
  bool is_mate_pairs() const override { return false; }
  std::uint64_t size() const override { return 0; }
  // The distance and length bounds are ignored, so a test must list just the edges it wants
  // returned. Clearing first keeps a reused set from carrying over earlier results.
  std::size_t find_jump_edges(EdgeId e, std::set<EdgeId>& r, std::int32_t, std::int32_t, std::uint64_t) const override {
    r.clear();
    if (const auto it = sauts.find(e.id); it != sauts.end()) r = it->second;
    return r.size();
  }
  // Appends matching entries to both vectors without clearing them; an unknown pair leaves them as
  // they were.
  void count_distances(EdgeId a, EdgeId b, std::vector<std::int32_t>& d, std::vector<double>& w) const override {
    if (const auto it = points.find({a.id, b.id}); it != points.end())
      for (const auto& [x, y] : it->second) {
        d.push_back(x);
        w.push_back(y);
      }
  }
  double count_paired_info_from_interval(EdgeId a, EdgeId b, std::int32_t d, bool) const override {
    const auto it = observe.find({a.id, b.id, d});
    return it == observe.end() ? 0.0 : it->second;
  }
  double count_paired_info_between(EdgeId, EdgeId, std::int32_t, std::int32_t) const override { return 0; }
};

// Weights set per candidate edge; no position has observed support.
class FauxCompteur : public WeightCounter {
 public:
  explicit FauxCompteur(std::shared_ptr<PairedInfoLibrary> lib) : base_{nullptr, std::move(lib)} {}
  std::map<std::uint64_t, double> poids;
  std::map<std::uint64_t, std::set<std::size_t>> soutiens;
  // Mutable because count_weight is const; it gains one entry per call, in call order, even for an
  // edge with no weight.
  mutable std::vector<Exclusions> exclusions_vues;
  const WeightCounterBase& base() const override { return base_; }
  std::set<std::size_t> pair_info_exist(const BidirectionalPath&, EdgeId c, std::int32_t) const override {
    const auto it = soutiens.find(c.id);
    return it == soutiens.end() ? std::set<std::size_t>{} : it->second;
  }
  double count_weight(const BidirectionalPath&, EdgeId c, const Exclusions& x, std::int32_t) const override {
    exclusions_vues.push_back(x);
    const auto it = poids.find(c.id);
    return it == poids.end() ? 0.0 : it->second;
  }

 private:
  WeightCounterBase base_;
};

}  // namespace orvan::graphasm::repeat_resolution::test
