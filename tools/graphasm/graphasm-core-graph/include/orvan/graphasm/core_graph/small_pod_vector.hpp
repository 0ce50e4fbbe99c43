// A short list kept inside its owner up to 3 entries, moved to the heap from the fourth on.
// 32 bytes: the heap pointer shares the room of the inline entries (a vertex holds one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_graph {

template <class T>
class SmallPODVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr std::size_t EN_LIGNE = 3;

  SmallPODVector() = default;
  SmallPODVector(const SmallPODVector& o) { copier(o); }
  SmallPODVector(SmallPODVector&& o) noexcept : u_(o.u_), n_(o.n_), cap_(o.cap_) {
    o.n_ = 0;
    o.cap_ = 0;
  }
  SmallPODVector& operator=(const SmallPODVector& o) {
    if (this != &o) {
      liberer();
      copier(o);
    }
    return *this;
  }
  SmallPODVector& operator=(SmallPODVector&& o) noexcept {
    if (this != &o) {
      liberer();
      u_ = o.u_;
      n_ = o.n_;
      cap_ = o.cap_;
      o.n_ = 0;
      o.cap_ = 0;
    }
    return *this;
  }
  ~SmallPODVector() { liberer(); }

  std::size_t len() const { return n_; }
  bool en_ligne() const { return cap_ == 0; }
  std::span<const T> as_slice() const { return {donnees(), n_}; }
  void insert(std::size_t idx, T v) {
    if (idx > len()) core_types::abandon("assertion failed: idx <= len");
    if (cap_ == 0 && n_ < EN_LIGNE) {
      for (std::size_t i = n_; i > idx; --i) u_.ligne[i] = u_.ligne[i - 1];
      u_.ligne[idx] = v;
      ++n_;
      return;
    }
    if (cap_ == 0 || n_ == cap_) {
      if (n_ >= UINT32_MAX / 2) core_types::abandon("assertion failed: list too long");
      const std::uint32_t cap = cap_ == 0 ? 2 * EN_LIGNE : 2 * cap_;
      T* t = new T[cap];
      std::memcpy(static_cast<void*>(t), donnees(), n_ * sizeof(T));
      if (cap_ != 0) delete[] u_.tas;
      u_.tas = t;
      cap_ = cap;
    }
    T* d = u_.tas;
    std::memmove(static_cast<void*>(d + idx + 1), d + idx, (n_ - idx) * sizeof(T));
    d[idx] = v;
    ++n_;
  }
  void remove(std::size_t idx) {
    if (idx >= len()) core_types::abandon("assertion failed: idx < len");
    T* d = cap_ == 0 ? u_.ligne.data() : u_.tas;
    std::memmove(static_cast<void*>(d + idx), d + idx + 1, (n_ - idx - 1) * sizeof(T));
    --n_;
  }

 private:
  const T* donnees() const { return cap_ == 0 ? u_.ligne.data() : u_.tas; }
  void liberer() {
    if (cap_ != 0) delete[] u_.tas;
    cap_ = 0;
    n_ = 0;
  }
  void copier(const SmallPODVector& o) {
    if (o.cap_ == 0) {
      u_ = o.u_;
    } else {
      u_.tas = new T[o.cap_];
      std::memcpy(static_cast<void*>(u_.tas), o.u_.tas, o.n_ * sizeof(T));
    }
    n_ = o.n_;
    cap_ = o.cap_;
  }
  union Place {
    std::array<T, EN_LIGNE> ligne;
    T* tas;
  };
  Place u_{};
  std::uint32_t n_ = 0;
  std::uint32_t cap_ = 0;  // 0 while the entries are inline
};

}  // namespace orvan::graphasm::core_graph
