// A short list kept inside its owner up to 3 entries, moved to the heap from the fourth on.
// 32 bytes: the heap pointer shares the room of the inline entries, the heap block starts with
// its capacity, and the last 4 bytes are a word the owner keeps there (a vertex its conjugate).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_graph {

template <class T>
class SmallPODVector {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(alignof(T) <= alignof(std::uint64_t));

 public:
  static constexpr std::size_t EN_LIGNE = 3;

  SmallPODVector() = default;
  SmallPODVector(const SmallPODVector& o) : mot_(o.mot_) { copier(o); }
  SmallPODVector(SmallPODVector&& o) noexcept : u_(o.u_), etat_(o.etat_), mot_(o.mot_) { o.etat_ = 0; }
  // The owner's word goes with the entries on copies and moves.
  SmallPODVector& operator=(const SmallPODVector& o) {
    if (this != &o) {
      liberer();
      copier(o);
      mot_ = o.mot_;
    }
    return *this;
  }
  SmallPODVector& operator=(SmallPODVector&& o) noexcept {
    if (this != &o) {
      liberer();
      u_ = o.u_;
      etat_ = o.etat_;
      mot_ = o.mot_;
      o.etat_ = 0;
    }
    return *this;
  }
  ~SmallPODVector() { liberer(); }

  std::size_t len() const { return etat_ & ~TAS; }
  bool en_ligne() const { return (etat_ & TAS) == 0; }
  std::span<const T> as_slice() const { return {donnees(), len()}; }
  std::uint32_t mot() const { return mot_; }
  void poser_mot(std::uint32_t m) { mot_ = m; }
  void insert(std::size_t idx, T v) {
    const std::size_t n = len();
    if (idx > n) core_types::abandon("assertion failed: idx <= len");
    if (en_ligne() && n < EN_LIGNE) {
      for (std::size_t i = n; i > idx; --i) u_.ligne[i] = u_.ligne[i - 1];
      u_.ligne[idx] = v;
      ++etat_;
      return;
    }
    if (en_ligne() || n == capacite()) {
      if (n >= UINT32_MAX / 2) core_types::abandon("assertion failed: list too long");
      const std::size_t cap = en_ligne() ? 2 * EN_LIGNE : 2 * capacite();
      std::uint64_t* b = allouer(cap);
      std::memcpy(static_cast<void*>(b + 1), donnees(), n * sizeof(T));
      if (!en_ligne()) desallouer(u_.tas);
      u_.tas = b;
      etat_ = static_cast<std::uint32_t>(n) | TAS;
    }
    T* d = entrees(u_.tas);
    std::memmove(static_cast<void*>(d + idx + 1), d + idx, (n - idx) * sizeof(T));
    d[idx] = v;
    ++etat_;
  }
  void remove(std::size_t idx) {
    const std::size_t n = len();
    if (idx >= n) core_types::abandon("assertion failed: idx < len");
    T* d = en_ligne() ? u_.ligne.data() : entrees(u_.tas);
    std::memmove(static_cast<void*>(d + idx), d + idx + 1, (n - idx - 1) * sizeof(T));
    --etat_;
  }

 private:
  static constexpr std::uint32_t TAS = std::uint32_t{1} << 31;  // the entries are on the heap
  // A heap block: its capacity in the first word, then the entries.
  static std::uint64_t* allouer(std::size_t cap) {
    auto* b = static_cast<std::uint64_t*>(::operator new(sizeof(std::uint64_t) + cap * sizeof(T)));
    b[0] = cap;
    return b;
  }
  static void desallouer(std::uint64_t* b) { ::operator delete(static_cast<void*>(b)); }
  static T* entrees(std::uint64_t* b) { return reinterpret_cast<T*>(b + 1); }
  static const T* entrees(const std::uint64_t* b) { return reinterpret_cast<const T*>(b + 1); }
  std::size_t capacite() const { return en_ligne() ? EN_LIGNE : static_cast<std::size_t>(u_.tas[0]); }
  const T* donnees() const { return en_ligne() ? u_.ligne.data() : entrees(u_.tas); }
  void liberer() {
    if (!en_ligne()) desallouer(u_.tas);
    etat_ = 0;
  }
  void copier(const SmallPODVector& o) {
    if (o.en_ligne()) {
      u_ = o.u_;
    } else {
      const std::size_t cap = o.capacite();
      u_.tas = allouer(cap);
      std::memcpy(static_cast<void*>(entrees(u_.tas)), entrees(o.u_.tas), o.len() * sizeof(T));
    }
    etat_ = o.etat_;
  }
  union Place {
    std::array<T, EN_LIGNE> ligne;
    std::uint64_t* tas;
  };
  Place u_{};
  std::uint32_t etat_ = 0;  // the length, and the heap bit
  std::uint32_t mot_ = 0;
};

}  // namespace orvan::graphasm::core_graph
