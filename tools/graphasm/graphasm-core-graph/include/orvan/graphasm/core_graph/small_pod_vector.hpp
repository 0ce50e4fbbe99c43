// A short list kept inside its owner up to 3 entries, moved to the heap from the fourth on.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_graph {

template <class T>
class SmallPODVector {
 public:
  static constexpr std::size_t EN_LIGNE = 3;

  std::size_t len() const { return tas_ ? heap_.size() : n_; }
  bool en_ligne() const { return !tas_; }
  std::span<const T> as_slice() const {
    return tas_ ? std::span<const T>(heap_) : std::span<const T>(ligne_.data(), n_);
  }
  void insert(std::size_t idx, T v) {
    if (idx > len()) core_types::abandon("assertion failed: idx <= len");
    if (!tas_ && n_ < EN_LIGNE) {
      for (std::size_t i = n_; i > idx; --i) ligne_[i] = ligne_[i - 1];
      ligne_[idx] = v;
      ++n_;
      return;
    }
    if (!tas_) {
      heap_.reserve(2 * EN_LIGNE);
      heap_.assign(ligne_.begin(), ligne_.begin() + n_);
      tas_ = true;
    }
    heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(idx), v);
  }
  void remove(std::size_t idx) {
    if (idx >= len()) core_types::abandon("assertion failed: idx < len");
    if (tas_) {
      heap_.erase(heap_.begin() + static_cast<std::ptrdiff_t>(idx));
      return;
    }
    for (std::size_t i = idx; i + 1 < n_; ++i) ligne_[i] = ligne_[i + 1];
    --n_;
  }

 private:
  std::array<T, EN_LIGNE> ligne_{};
  std::size_t n_ = 0;
  bool tas_ = false;
  std::vector<T> heap_;
};

}  // namespace orvan::graphasm::core_graph
