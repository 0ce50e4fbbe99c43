// Per-slot counts of the (k+1)-mers, in 16 bits: nearly every count is small, so the rare ones of
// 65,535 or more sit in a sorted side table and their slot holds a mark. Half the room of 32-bit
// counts, beside the graph at the coverage fill.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvan::graphasm::coverage {

class ComptesCompacts {
 public:
  static constexpr std::uint16_t GRAND = 0xffff;  // the count is in the side table

  ComptesCompacts() = default;
  // n slots, all counts 0.
  explicit ComptesCompacts(std::size_t n) : petits_(n, 0) {}

  std::size_t size() const { return petits_.size(); }
  // Sets the count of a slot once, from one thread at a time; `finir` must follow before reading.
  void poser(std::size_t slot, std::uint32_t compte) {
    if (compte < GRAND) {
      petits_[slot] = static_cast<std::uint16_t>(compte);
    } else {
      petits_[slot] = GRAND;
      grands_.emplace_back(static_cast<std::uint32_t>(slot), compte);
    }
  }
  // Sorts the side table (a slot set twice keeps its last count).
  void finir() {
    std::stable_sort(grands_.begin(), grands_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uniques;
    for (std::size_t i = 0; i < grands_.size(); ++i)
      if (i + 1 == grands_.size() || grands_[i + 1].first != grands_[i].first) uniques.push_back(grands_[i]);
    grands_ = std::move(uniques);
  }
  std::uint32_t operator[](std::size_t slot) const {
    const std::uint16_t p = petits_[slot];
    if (p != GRAND) return p;
    const auto it = std::lower_bound(grands_.begin(), grands_.end(), static_cast<std::uint32_t>(slot),
                                     [](const auto& g, std::uint32_t s) { return g.first < s; });
    return it != grands_.end() && it->first == slot ? it->second : GRAND;
  }
  // The slots' words, for cache hints ahead of reads.
  const std::uint16_t* data() const { return petits_.data(); }
  std::size_t octets() const { return 2 * petits_.size() + sizeof(grands_[0]) * grands_.size(); }
  std::size_t grands() const { return grands_.size(); }

 private:
  std::vector<std::uint16_t> petits_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> grands_;  // (slot, count), ascending slot
};

}  // namespace orvan::graphasm::coverage
