// The taxon of each minimizer while a database is built, in one open-addressing table: a node
// map made an allocation of every new minimizer (millions for a few genomes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/taxsorter/hash_table.hpp"

namespace orvan::taxsorter::dbwriter {

class MinimizerTaxa {
 public:
  // The taxon kept for `minimizer`, set to `taxon` if the minimizer is new (then `second`).
  std::pair<std::uint64_t*, bool> emplace(std::uint64_t minimizer, std::uint64_t taxon) {
    if (2 * (size_ + 1) > keys_.size()) grow();
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = fmix64(minimizer) & mask;; i = (i + 1) & mask) {
      if (!used_[i]) {
        used_[i] = 1;
        keys_[i] = minimizer;
        taxa_[i] = taxon;
        ++size_;
        return {&taxa_[i], true};
      }
      if (keys_[i] == minimizer) return {&taxa_[i], false};
    }
  }
  // The minimizers whose taxon is not 0, with it, in ascending order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted_entries() const {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (used_[i] && taxa_[i] != 0) out.emplace_back(keys_[i], static_cast<std::uint32_t>(taxa_[i]));
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  void grow() {
    const std::size_t capacity = keys_.empty() ? 1024 : 2 * keys_.size();
    std::vector<std::uint64_t> keys(capacity), taxa(capacity);
    std::vector<std::uint8_t> used(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t j = 0; j < keys_.size(); ++j) {
      if (!used_[j]) continue;
      std::size_t i = fmix64(keys_[j]) & mask;
      while (used[i]) i = (i + 1) & mask;
      used[i] = 1;
      keys[i] = keys_[j];
      taxa[i] = taxa_[j];
    }
    keys_.swap(keys);
    taxa_.swap(taxa);
    used_.swap(used);
  }

  std::vector<std::uint64_t> keys_, taxa_;
  std::vector<std::uint8_t> used_;
  std::size_t size_ = 0;
};

}  // namespace orvan::taxsorter::dbwriter
