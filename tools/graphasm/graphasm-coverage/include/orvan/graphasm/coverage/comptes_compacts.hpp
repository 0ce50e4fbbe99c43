// Per-slot counts of the (k+1)-mers, in 8 bits: nearly every count is small (a window's count is
// about the read depth times the copies of its sequence), so the rare ones of 255 or more sit in a
// sorted side table and their slot holds a mark. A quarter of the room of 32-bit counts, beside
// the graph at the coverage fill, where this table is the largest thing built. Each slot also
// holds the 8-bit fingerprint of its key (a perfect hash built without its own fingerprints
// leaves them to the caller): a lookup then reads the fingerprint and the count from one cache
// line, where the hash's own array of fingerprints cost each key a second random read. Slots are
// 2 bytes, count first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::coverage {

class ComptesCompacts {
 public:
  static constexpr std::uint8_t GRAND = 0xff;  // the count is in the side table
  static constexpr std::size_t OCTETS_PAR_CASE = 2;

  ComptesCompacts() = default;
  // n slots, all counts and fingerprints 0. The slots are written and read at random: they stand
  // on large pages from their first write, mapped by the pool (the calling thread's zeroing of
  // small pages, then their collapse into large ones, were a third of the map's build at 8 threads).
  explicit ComptesCompacts(std::size_t n) : cases_(OCTETS_PAR_CASE * n) {}

  std::size_t size() const { return cases_.size() / OCTETS_PAR_CASE; }
  // Sets the count and the fingerprint of a slot once, from one thread at a time; `finir` must
  // follow before reading.
  void poser(std::size_t slot, std::uint32_t compte, std::uint8_t empreinte = 0) {
    if (poser_case(slot, compte, empreinte)) ajouter_grand(slot, compte);
  }
  // poser's slot alone: whether the count belongs in the side table, which is left to the
  // caller (ajouter_grand, in the order poser would have met them). Distinct slots may be set by
  // several threads at once.
  bool poser_case(std::size_t slot, std::uint32_t compte, std::uint8_t empreinte = 0) {
    std::uint8_t* c = cases_.data() + OCTETS_PAR_CASE * slot;
    const std::uint8_t petit = compte < GRAND ? static_cast<std::uint8_t>(compte) : GRAND;
    c[0] = petit;
    c[1] = empreinte;
    return petit == GRAND;
  }
  void ajouter_grand(std::size_t slot, std::uint32_t compte) {
    grands_.emplace_back(static_cast<std::uint32_t>(slot), compte);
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
    const std::uint8_t p = cases_.data()[OCTETS_PAR_CASE * slot];
    if (p != GRAND) return p;
    const auto it = std::lower_bound(grands_.begin(), grands_.end(), static_cast<std::uint32_t>(slot),
                                     [](const auto& g, std::uint32_t s) { return g.first < s; });
    return it != grands_.end() && it->first == slot ? it->second : GRAND;
  }
  std::uint8_t empreinte(std::size_t slot) const { return cases_.data()[OCTETS_PAR_CASE * slot + 1]; }
  // The slots' bytes, for cache hints ahead of reads.
  const std::uint8_t* data() const { return cases_.data(); }
  std::size_t octets() const { return cases_.size() + sizeof(grands_[0]) * grands_.size(); }
  std::size_t grands() const { return grands_.size(); }

 private:
  core_types::memoire::ZoneAnonyme cases_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> grands_;  // (slot, count), ascending slot
};

}  // namespace orvan::graphasm::coverage
