// The ungapped block of protein queries' compositions, kept for the searches of one run that
// meet the same proteins again: a cascade searches the proteins left by each stage against the
// next database, and each search would work the same block out anew for every query.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/karlin.hpp"

namespace orvan::search {

class QueryKarlinCache {
 public:
  // The block ScoreBlk::recompute_ungapped_from_query gives `query` under `matrix` (failures
  // too), worked out at the first query of that composition under that matrix. Safe to call
  // from several threads.
  KarlinResult<KarlinPtr> ungapped_of(const ScoreMatrix& matrix, std::span<const std::uint8_t> query);
  // Compositions held, under every matrix.
  std::size_t size() const;

 private:
  // The block depends on the query only through its residue frequencies.
  using Compositions = std::map<std::array<double, 28>, KarlinResult<KarlinPtr>>;
  mutable std::mutex lock_;
  std::vector<std::pair<std::vector<std::int32_t>, Compositions>> by_matrix_;
};

}  // namespace orvan::search
