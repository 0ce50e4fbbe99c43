// A short list kept inside its owner up to 2 entries, moved to the heap from the third on and
// back inside once it holds 2 again.
// 16 bytes: the heap pointer shares the room of the inline entries, the heap block starts with
// its capacity, and the last 4 bytes are a word the owner keeps there (a vertex its conjugate).
// Entries may be kept narrower than their type (edge identifiers in 32 bits: the records already
// keep them so). Two inline entries, not three: a vertex of the graph before simplification
// seldom has more than two outgoing edges (two mismatches at one place of the reads), and the
// third entry cost every one of its 4 M vertices 8 bytes of padding beside the pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "orvan/graphasm/core_graph/identifiants.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_graph {

// How a list keeps an entry of type T: as itself unless specialised.
template <class T>
struct EntreeRangee {
  using Stockee = T;
  static Stockee ranger(T v) { return v; }
  static T lire(Stockee s) { return s; }
};

template <>
struct EntreeRangee<EdgeId> {
  using Stockee = std::uint32_t;
  static Stockee ranger(EdgeId e) {
    if (e.id > UINT32_MAX) core_types::abandon("assertion failed: identifier beyond 32 bits");
    return static_cast<Stockee>(e.id);
  }
  static EdgeId lire(Stockee s) { return EdgeId{s}; }
};

// A read-only view of a list's entries, handed out by value (they may be stored narrower).
template <class T>
class VueListe {
  using R = EntreeRangee<T>;
  using S = typename R::Stockee;

 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    iterator() = default;
    explicit iterator(const S* p) : p_(p) {}
    T operator*() const { return R::lire(*p_); }
    T operator[](difference_type i) const { return R::lire(p_[i]); }
    iterator& operator++() {
      ++p_;
      return *this;
    }
    iterator operator++(int) { return iterator(p_++); }
    iterator& operator--() {
      --p_;
      return *this;
    }
    iterator operator--(int) { return iterator(p_--); }
    iterator& operator+=(difference_type n) {
      p_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) {
      p_ -= n;
      return *this;
    }
    friend iterator operator+(iterator a, difference_type n) { return iterator(a.p_ + n); }
    friend iterator operator+(difference_type n, iterator a) { return iterator(a.p_ + n); }
    friend iterator operator-(iterator a, difference_type n) { return iterator(a.p_ - n); }
    friend difference_type operator-(iterator a, iterator b) { return a.p_ - b.p_; }
    friend bool operator==(iterator a, iterator b) { return a.p_ == b.p_; }
    friend auto operator<=>(iterator a, iterator b) { return a.p_ <=> b.p_; }

   private:
    const S* p_ = nullptr;
  };

  VueListe(const S* p, std::size_t n) : p_(p), n_(n) {}
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T operator[](std::size_t i) const { return R::lire(p_[i]); }
  iterator begin() const { return iterator(p_); }
  iterator end() const { return iterator(p_ + n_); }
  // The stored entries (for cache hints).
  const S* data() const { return p_; }

 private:
  const S* p_;
  std::size_t n_;
};

template <class T>
class SmallPODVector {
  using R = EntreeRangee<T>;
  using S = typename R::Stockee;
  static_assert(std::is_trivially_copyable_v<S>);
  static_assert(alignof(S) <= alignof(std::uint64_t));

 public:
  static constexpr std::size_t EN_LIGNE = 2;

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
  VueListe<T> as_slice() const { return {donnees(), len()}; }
  std::uint32_t mot() const { return mot_; }
  void poser_mot(std::uint32_t m) { mot_ = m; }
  void insert(std::size_t idx, T v) {
    const std::size_t n = len();
    if (idx > n) core_types::abandon("assertion failed: idx <= len");
    if (en_ligne() && n < EN_LIGNE) {
      for (std::size_t i = n; i > idx; --i) u_.ligne[i] = u_.ligne[i - 1];
      u_.ligne[idx] = R::ranger(v);
      ++etat_;
      return;
    }
    if (en_ligne() || n == capacite()) {
      if (n >= UINT32_MAX / 2) core_types::abandon("assertion failed: list too long");
      const std::size_t cap = en_ligne() ? 2 * EN_LIGNE : 2 * capacite();
      std::uint64_t* b = allouer(cap);
      std::memcpy(static_cast<void*>(b + 1), donnees(), n * sizeof(S));
      if (!en_ligne()) desallouer(u_.tas);
      u_.tas = b;
      etat_ = static_cast<std::uint32_t>(n) | TAS;
    }
    S* d = entrees(u_.tas);
    std::memmove(static_cast<void*>(d + idx + 1), d + idx, (n - idx) * sizeof(S));
    d[idx] = R::ranger(v);
    ++etat_;
  }
  void remove(std::size_t idx) {
    const std::size_t n = len();
    if (idx >= n) core_types::abandon("assertion failed: idx < len");
    if (!en_ligne() && n - 1 <= EN_LIGNE) {
      // Back inside: a compression adds its merged edge to a vertex before it deletes the edge the
      // merge replaces, so a vertex of two ways out takes a third for a moment; kept on the heap,
      // its list would cost a block, and a pointer to follow at every later read.
      std::uint64_t* b = u_.tas;
      const S* d = entrees(b);
      Place p{};
      for (std::size_t i = 0, j = 0; i < n; ++i)
        if (i != idx) p.ligne[j++] = d[i];
      u_ = p;
      etat_ = static_cast<std::uint32_t>(n - 1);
      desallouer(b);
      return;
    }
    S* d = en_ligne() ? u_.ligne.data() : entrees(u_.tas);
    std::memmove(static_cast<void*>(d + idx), d + idx + 1, (n - idx - 1) * sizeof(S));
    --etat_;
  }

 private:
  static constexpr std::uint32_t TAS = std::uint32_t{1} << 31;  // the entries are on the heap
  // A heap block: its capacity in the first word, then the entries.
  static std::uint64_t* allouer(std::size_t cap) {
    if (cap == PREMIERE) {
      Reserve& r = reserve();
      if (r.n > 0) return r.blocs[--r.n];
    }
    auto* b = static_cast<std::uint64_t*>(::operator new(sizeof(std::uint64_t) + cap * sizeof(S)));
    b[0] = cap;
    return b;
  }
  static void desallouer(std::uint64_t* b) {
    if (b[0] == PREMIERE) {
      Reserve& r = reserve();
      if (r.n < r.blocs.size()) {
        r.blocs[r.n++] = b;
        return;
      }
    }
    ::operator delete(static_cast<void*>(b));
  }
  // Blocks of the first heap size given back, kept by each thread for its next list that leaves
  // its inline room: in a compression the block one vertex gives back is the next one's, still in
  // the caches, where the allocator's next free block is a cold line. A few blocks a thread.
  static constexpr std::size_t PREMIERE = 2 * EN_LIGNE;
  struct Reserve {
    std::array<std::uint64_t*, 16> blocs{};
    std::size_t n = 0;
    Reserve() = default;
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;
    ~Reserve() {
      for (std::size_t i = 0; i < n; ++i) ::operator delete(static_cast<void*>(blocs[i]));
    }
  };
  static Reserve& reserve() {
    thread_local Reserve r;
    return r;
  }
  static S* entrees(std::uint64_t* b) { return reinterpret_cast<S*>(b + 1); }
  static const S* entrees(const std::uint64_t* b) { return reinterpret_cast<const S*>(b + 1); }
  std::size_t capacite() const { return en_ligne() ? EN_LIGNE : static_cast<std::size_t>(u_.tas[0]); }
  const S* donnees() const { return en_ligne() ? u_.ligne.data() : entrees(u_.tas); }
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
      std::memcpy(static_cast<void*>(entrees(u_.tas)), entrees(o.u_.tas), o.len() * sizeof(S));
    }
    etat_ = o.etat_;
  }
  union Place {
    std::array<S, EN_LIGNE> ligne;
    std::uint64_t* tas;
  };
  Place u_{};
  std::uint32_t etat_ = 0;  // the length, and the heap bit
  std::uint32_t mot_ = 0;
};

}  // namespace orvan::graphasm::core_graph
