// Read filters: fixed and sliding-window trimming, the pass/fail verdict and the index blacklist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "orvan/readscrub/filter_result.hpp"
#include "orvan/readscrub/options.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub {

struct TrimAnswer {
  bool keep = true;
  std::uint32_t front = 0;  // bases removed from the 5' end when kept
};

class Filter {
 public:
  explicit Filter(const Options& options) : o_(options) {}

  // Cuts `front`/`tail` bases and low-quality ends in place; a rejected read is left unchanged.
  TrimAnswer trim_and_cut(Read& read, std::uint32_t front, std::uint32_t tail) const;
  // A filter code (0 passed); does not change the read.
  std::uint32_t pass_filter(const Read& read) const;
  // True when the pair's index is on a blacklist.
  bool filter_by_index_pair(std::string_view name1, std::string_view name2) const;

 private:
  const Options& o_;
};

// The first index of a read name ("...:ACGT+GGCC" gives ACGT); empty when there is none.
std::string_view first_index(std::string_view name);
// The last index of a read name ("...:ACGT+GGCC" gives GGCC); empty when there is none.
std::string_view last_index(std::string_view name);

}  // namespace orvan::readscrub
