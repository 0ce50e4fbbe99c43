// The value array of an index file under construction: each distinct template list once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvan::refhits {

// Distinct template lists, each stored once in the value array, which is built as they arrive;
// an open-addressing table of list starts finds a repeated list without a copy of it.
class ListTable {
 public:
  ListTable() : slots_(1024, kEmpty) {}

  // The start of `list` in the value array, appending it when its content is new.
  std::uint64_t start_of(const std::vector<std::uint32_t>& list) {
    std::uint64_t h = hash(list);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      std::uint64_t start = slots_[i];
      if (start == kEmpty) break;
      if (same(start, list)) return start;
    }
    std::uint64_t start = out_.size();
    out_.push_back(static_cast<std::uint32_t>(list.size()));
    out_.insert(out_.end(), list.begin(), list.end());
    if (2 * (++used_) > slots_.size()) grow();
    insert(start, h);
    return start;
  }
  std::uint64_t count() const { return out_.size(); }

  template <class T>
  std::vector<T> values() const {
    return std::vector<T>(out_.begin(), out_.end());
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  static std::uint64_t hash(const std::uint32_t* p, std::size_t size) {
    std::uint64_t h = size * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull + (h >> 29);
    return h ^ (h >> 31);
  }
  static std::uint64_t hash(const std::vector<std::uint32_t>& list) { return hash(list.data(), list.size()); }

  bool same(std::uint64_t start, const std::vector<std::uint32_t>& list) const {
    if (out_[start] != list.size()) return false;
    return std::equal(list.begin(), list.end(), out_.begin() + static_cast<std::ptrdiff_t>(start) + 1);
  }
  void insert(std::uint64_t start, std::uint64_t h) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = start;
  }
  void grow() {
    std::vector<std::uint64_t> old(2 * slots_.size(), kEmpty);
    old.swap(slots_);
    for (std::uint64_t start : old)
      if (start != kEmpty) insert(start, hash(out_.data() + start + 1, out_[start]));
  }

  std::vector<std::uint32_t> out_;
  std::vector<std::uint64_t> slots_;
  std::uint64_t used_ = 0;
};

}  // namespace orvan::refhits
