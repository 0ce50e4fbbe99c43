// A short list kept inside its owner up to 2 entries, moved to the heap from the third on and
// back inside once it holds 2 again.
// 12 bytes: the heap pointer shares the room of the inline entries, the heap block starts with
// its capacity and the list's length, and the last 4 bytes hold a word of 30 bits the owner keeps
// there (a vertex its conjugate) and the inline length or the heap mark in the other two. A
// separate word for the length took a vertex to 16 bytes: 15 MB of the 3.9 M vertices of K=55's
// graph, held through every stage up to the first tip removal.
// Entries may be kept narrower than their type (edge identifiers in 32 bits: the records already
// keep them so). Two inline entries, not three: a vertex of the graph before simplification
// seldom has more than two outgoing edges (two mismatches at one place of the reads), and the
// third entry cost every one of its 4 M vertices 8 bytes of padding beside the pointer.
#pragma once

#include <algorithm>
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
  static_assert(sizeof(S) == 4, "two entries share the room of the heap block's address");

 public:
  static constexpr std::size_t EN_LIGNE = 2;
  // The owner's word keeps 30 bits; the other two tell the inline length, or the heap.
  static constexpr std::uint32_t MOT_MAX = (std::uint32_t{1} << 30) - 1;

  SmallPODVector() = default;
  SmallPODVector(const SmallPODVector& o) { copier(o); }
  SmallPODVector(SmallPODVector&& o) noexcept : place_(o.place_), etat_(o.etat_) { o.poser_code(0); }
  // The owner's word goes with the entries on copies and moves.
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
      place_ = o.place_;
      etat_ = o.etat_;
      o.poser_code(0);
    }
    return *this;
  }
  ~SmallPODVector() { liberer(); }

  std::size_t len() const { return en_ligne() ? code() : static_cast<std::size_t>(tas()[0] >> 32); }
  bool en_ligne() const { return code() != TAS; }
  VueListe<T> as_slice() const { return {donnees(), len()}; }
  std::uint32_t mot() const { return etat_ & MOT_MAX; }
  void poser_mot(std::uint32_t m) {
    if (m > MOT_MAX) core_types::abandon("assertion failed: vertex identifier beyond 30 bits");
    etat_ = (etat_ & ~MOT_MAX) | m;
  }
  void insert(std::size_t idx, T v) {
    const std::size_t n = len();
    if (idx > n) core_types::abandon("assertion failed: idx <= len");
    if (en_ligne() && n < EN_LIGNE) {
      for (std::size_t i = n; i > idx; --i) place_[i] = place_[i - 1];
      place_[idx] = R::ranger(v);
      poser_code(static_cast<std::uint32_t>(n + 1));
      return;
    }
    if (en_ligne() || n == capacite()) {
      if (n >= UINT32_MAX / 2) core_types::abandon("assertion failed: list too long");
      const std::size_t cap = en_ligne() ? 2 * EN_LIGNE : 2 * capacite();
      std::uint64_t* b = allouer(cap);
      std::memcpy(static_cast<void*>(b + 1), donnees(), n * sizeof(S));
      if (!en_ligne()) desallouer(tas());
      poser_tas(b);
    }
    std::uint64_t* b = tas();
    S* d = entrees(b);
    const S e = R::ranger(v);
    std::memmove(static_cast<void*>(d + idx + 1), d + idx, (n - idx) * sizeof(S));
    d[idx] = e;
    poser_longueur(b, n + 1);
  }
  // For a list kept ascending without repeats (a vertex's): v put at its place, nothing when it is
  // there already; v taken out, nothing when it is absent. The same lists as the search and
  // insert or remove would leave, with the inline forms (most vertices) compared in place.
  void inserer_trie(T v) {
    const std::uint32_t c = code();
    if (c == 0) {
      place_[0] = R::ranger(v);
      poser_code(1);
      return;
    }
    if (c == 1) {
      const T a = R::lire(place_[0]);
      if (a == v) return;
      if (v < a) {
        place_[1] = place_[0];
        place_[0] = R::ranger(v);
      } else {
        place_[1] = R::ranger(v);
      }
      poser_code(2);
      return;
    }
    inserer_trie_general(v);
  }
  void retirer_trie(T v) {
    const std::uint32_t c = code();
    if (c == TAS) return retirer_trie_general(v);
    if (c == 0) return;
    if (R::lire(place_[0]) == v) {
      place_[0] = place_[1];
    } else if (c != 2 || R::lire(place_[1]) != v) {
      return;
    }
    poser_code(c - 1);
  }
  void remove(std::size_t idx) {
    const std::size_t n = len();
    if (idx >= n) core_types::abandon("assertion failed: idx < len");
    if (!en_ligne() && n - 1 <= EN_LIGNE) {
      // Back inside: a compression adds its merged edge to a vertex before it deletes the edge the
      // merge replaces, so a vertex of two ways out takes a third for a moment; kept on the heap,
      // its list would cost a block, and a pointer to follow at every later read.
      // The kept entries go straight to their places, the block's address read first: an array
      // on the stack would be stored as two halves and loaded back as one word, a load that
      // waits until every older store has reached the cache (a gluing's new records).
      std::uint64_t* b = tas();
      const S* d = entrees(b);
      static_assert(EN_LIGNE == 2);
      const S premier = n < 2 ? S{} : d[idx == 0 ? 1 : 0];
      const S second = n < 3 ? S{} : d[idx == 2 ? 1 : 2];
      place_[0] = premier;
      place_[1] = second;
      poser_code(static_cast<std::uint32_t>(n - 1));
      desallouer(b);
      return;
    }
    if (en_ligne()) {
      for (std::size_t i = idx; i + 1 < n; ++i) place_[i] = place_[i + 1];
      poser_code(static_cast<std::uint32_t>(n - 1));
      return;
    }
    std::uint64_t* b = tas();
    S* d = entrees(b);
    std::memmove(static_cast<void*>(d + idx), d + idx + 1, (n - idx - 1) * sizeof(S));
    poser_longueur(b, n - 1);
  }

 private:
  [[gnu::noinline]] void inserer_trie_general(T v) {
    const auto s = as_slice();
    const auto it = std::lower_bound(s.begin(), s.end(), v);
    if (it != s.end() && *it == v) return;
    insert(static_cast<std::size_t>(it - s.begin()), v);
  }
  [[gnu::noinline]] void retirer_trie_general(T v) {
    const auto s = as_slice();
    const auto it = std::lower_bound(s.begin(), s.end(), v);
    if (it == s.end() || *it != v) return;
    remove(static_cast<std::size_t>(it - s.begin()));
  }
  // The top two bits of etat_: the inline length (0 to 2), or TAS for entries on the heap.
  static constexpr std::uint32_t TAS = 3;
  std::uint32_t code() const { return etat_ >> 30; }
  void poser_code(std::uint32_t c) { etat_ = (etat_ & MOT_MAX) | (c << 30); }
  // On the heap, the block's address fills the two inline entries' room (4-byte aligned: the list
  // stays 12 bytes, and so does a vertex).
  std::uint64_t* tas() const {
    std::uint64_t* b;
    std::memcpy(&b, place_.data(), sizeof b);
    return b;
  }
  void poser_tas(std::uint64_t* b) {
    std::memcpy(place_.data(), &b, sizeof b);
    poser_code(TAS);
  }
  // A heap block: its capacity in the low half of the first word and the length in the high
  // half, then the entries.
  static void poser_longueur(std::uint64_t* b, std::size_t n) { b[0] = (b[0] & UINT32_MAX) | (std::uint64_t{n} << 32); }
  static std::uint64_t* allouer(std::size_t cap) {
    if (cap == PREMIERE) {
      Reserve& r = reserve();
      if (r.n > 0) {
        std::uint64_t* b = r.blocs[--r.n];
        b[0] = cap;
        return b;
      }
    }
    auto* b = static_cast<std::uint64_t*>(::operator new(sizeof(std::uint64_t) + cap * sizeof(S)));
    b[0] = cap;
    return b;
  }
  static void desallouer(std::uint64_t* b) {
    if ((b[0] & UINT32_MAX) == PREMIERE) {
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
  std::size_t capacite() const { return en_ligne() ? EN_LIGNE : static_cast<std::size_t>(tas()[0] & UINT32_MAX); }
  const S* donnees() const { return en_ligne() ? place_.data() : entrees(tas()); }
  void liberer() {
    if (!en_ligne()) desallouer(tas());
    poser_code(0);
  }
  // The entries and the word of `o` (the owner's word goes with them).
  void copier(const SmallPODVector& o) {
    etat_ = o.etat_;
    if (o.en_ligne()) {
      place_ = o.place_;
    } else {
      std::uint64_t* b = allouer(o.capacite());
      std::memcpy(static_cast<void*>(entrees(b)), entrees(o.tas()), o.len() * sizeof(S));
      poser_longueur(b, o.len());
      poser_tas(b);
    }
  }
  std::array<S, EN_LIGNE> place_{};
  std::uint32_t etat_ = 0;  // the owner's word, and the code above it
};

}  // namespace orvan::graphasm::core_graph
