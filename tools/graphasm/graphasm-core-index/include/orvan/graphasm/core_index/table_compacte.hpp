// Open-addressing tables keyed by packed k-mers, built for memory: a key takes only the words
// its k needs, occupancy is one bit per slot and values live in their own array. No locking:
// callers give each table its own lock or a single owner.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_index/inout_mask.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_index {

using core_types::CleKmer;

// Hash of the first `mots` words of a key.
inline std::uint64_t hacher(const std::uint64_t* w, std::size_t mots) {
  std::uint64_t h = 0;
  for (std::size_t j = 0; j < mots; ++j) h = (((h << 5) | (h >> 59)) ^ w[j]) * 0x517cc1b727220a95ULL;
  return core_types::melanger(h);
}
inline std::size_t case_de(std::uint64_t h, std::size_t capacite) {
  return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * capacite) >> 64);
}
// Two keys of `mots` words; a loop the compiler keeps inline, unlike a call to memcmp.
inline bool egaux(const std::uint64_t* a, const std::uint64_t* b, std::size_t mots) {
  bool r = true;
  for (std::size_t j = 0; j < mots; ++j) r &= a[j] == b[j];
  return r;
}
// ceil(k/32) after checking 1 <= k and at most 4 words.
std::size_t mots_verifies(std::size_t k);

// A region the arrays of many tables are cut from, on large pages where the system grants them:
// spread over thousands of tables of their own, on small pages, nearly every insertion among
// them missed the address cache before it missed the data cache. The region is made of pieces of
// equal size, one a table, in the tables' order, so that the pieces of tables already emptied
// can go back to the system together; a piece is never given back alone.
class Tranche {
 public:
  Tranche(std::size_t pieces, std::size_t octets_par_piece);
  ~Tranche();
  Tranche(const Tranche&) = delete;
  Tranche& operator=(const Tranche&) = delete;
  // The next `octets` bytes of piece i on a 64-byte boundary, or nullptr once the piece is used
  // up. A piece is cut by one thread at a time.
  void* prendre(std::size_t i, std::size_t octets) noexcept;
  // Pieces [de, a) go back to the system (whole pages only); their tables must hold none of them.
  void rendre(std::size_t de, std::size_t a);
  const std::uint8_t* debut() const { return debut_; }
  std::size_t taille() const { return taille_; }

 private:
  std::uint8_t* zone_ = nullptr;
  std::size_t reservee_ = 0;
  std::uint8_t* debut_ = nullptr;
  std::size_t taille_ = 0;
  std::size_t par_piece_ = 0;
  std::vector<std::size_t> pris_;
};

// An allocator that cuts from one piece of a Tranche while it has room and goes to the heap
// otherwise (or without one). It moves with its arrays when they are swapped, so an array keeps
// the allocator that made it. A piece of the region is recognised by its address alone: given
// back, it is left as it is, even once the region is gone.
template <class T>
class AllocTranche {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  AllocTranche() noexcept = default;
  AllocTranche(Tranche* t, std::size_t piece) noexcept
      : tranche_(t),
        piece_(piece),
        debut_(t != nullptr ? t->debut() : nullptr),
        taille_(t != nullptr ? t->taille() : 0) {}
  template <class U>
  AllocTranche(const AllocTranche<U>& autre) noexcept
      : tranche_(autre.tranche_), piece_(autre.piece_), debut_(autre.debut_), taille_(autre.taille_) {}
  T* allocate(std::size_t n) {
    if (tranche_ != nullptr && n <= SIZE_MAX / sizeof(T)) {
      if (void* p = tranche_->prendre(piece_, n * sizeof(T))) return static_cast<T*>(p);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p), d = reinterpret_cast<std::uintptr_t>(debut_);
    if (debut_ != nullptr && a >= d && a - d < taille_) return;
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const AllocTranche<U>& autre) const noexcept {
    return tranche_ == autre.tranche_ && piece_ == autre.piece_;
  }

 private:
  template <class>
  friend class AllocTranche;
  Tranche* tranche_ = nullptr;
  std::size_t piece_ = 0;
  const std::uint8_t* debut_ = nullptr;
  std::size_t taille_ = 0;
};

namespace detail {
// The slots of each group (ordre[debuts[g]] to ordre[debuts[g + 1]]) in key order: a group of a
// few by insertion, a larger one by the library's sort.
template <class Avant>
void trier_par_groupes(std::vector<std::uint32_t>& ordre, const std::vector<std::uint32_t>& debuts, Avant avant) {
  for (std::size_t g = 0; g + 1 < debuts.size(); ++g) {
    const std::size_t lo = debuts[g], hi = debuts[g + 1];
    if (hi - lo < 2) continue;
    if (hi - lo > 16) {
      std::sort(ordre.begin() + static_cast<std::ptrdiff_t>(lo), ordre.begin() + static_cast<std::ptrdiff_t>(hi),
                avant);
      continue;
    }
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const std::uint32_t x = ordre[i];
      std::size_t j = i;
      for (; j > lo && avant(x, ordre[j - 1]); --j) ordre[j] = ordre[j - 1];
      ordre[j] = x;
    }
  }
}
}  // namespace detail

template <class V, class A, class T>
class TablesPartitions;

// A table's arrays come from A (rebound to each element type); the default is the heap's.
template <class V, class A = std::allocator<V>>
class TableCompacte {
  template <class T>
  using Tableau = std::vector<T, typename std::allocator_traits<A>::template rebind_alloc<T>>;

 public:
  explicit TableCompacte(std::size_t k = 1) : k_(k), mots_(mots_verifies(k)) {}

  std::size_t len() const { return longueur_; }
  std::size_t capacite() const { return valeurs_.size(); }
  std::size_t k() const { return k_; }
  bool occupee(std::size_t s) const { return (occupees_[s / 64] >> (s % 64)) & 1; }

  // The key's slot, or the free slot where it would go.
  std::pair<std::size_t, bool> chercher(const std::uint64_t* w) const {
    const std::size_t cap = capacite();
    std::size_t s = case_de(hacher(w, mots_), cap);
    for (;;) {
      if (!occupee(s)) return {s, false};
      if (egaux(w, &cles_[s * mots_], mots_)) return {s, true};
      if (++s == cap) s = 0;
    }
  }
  const V* get(const CleKmer& c) const {
    if (longueur_ == 0) return nullptr;
    auto [s, trouve] = chercher(c.mots.data());
    return trouve ? &valeurs_[s] : nullptr;
  }
  V* get_mut(const CleKmer& c) { return const_cast<V*>(std::as_const(*this).get(c)); }

  std::pair<V*, bool> obtenir_ou_inserer(const CleKmer& c, V initial) {
    assurer_place();
    auto [s, trouve] = chercher(c.mots.data());
    if (!trouve) {
      std::copy(c.mots.begin(), c.mots.begin() + mots_, &cles_[s * mots_]);
      valeurs_[s] = initial;
      occupees_[s / 64] |= std::uint64_t{1} << (s % 64);
      ++longueur_;
    }
    return {&valeurs_[s], !trouve};
  }

  // obtenir_ou_inserer for a caller that knows the word count N (== mots_) at compile time: the
  // hash, compare and copy are then unrolled, with no call to a library copy.
  template <std::size_t N>
  std::pair<V*, bool> obtenir_ou_inserer_mots(const std::uint64_t* w, V initial) {
    assurer_place();
    const std::size_t cap = capacite();
    std::size_t s = case_de(hacher(w, N), cap);
    for (;;) {
      if (!occupee(s)) break;
      if (egaux(w, &cles_[s * N], N)) return {&valeurs_[s], false};
      if (++s == cap) s = 0;
    }
    for (std::size_t j = 0; j < N; ++j) cles_[s * N + j] = w[j];
    valeurs_[s] = initial;
    occupees_[s / 64] |= std::uint64_t{1} << (s % 64);
    ++longueur_;
    return {&valeurs_[s], true};
  }

  // Brings the key's first slot into cache ahead of a lookup or insertion (only reads). Forced
  // inline: left a call, the compiler deems it free of effects (a prefetch is not one) and drops
  // the call, prefetch and all.
  [[gnu::always_inline]] void precharger(const std::uint64_t* w) const { precharger_case(hacher(w, mots_)); }
  template <std::size_t N>
  [[gnu::always_inline]] void precharger_mots(const std::uint64_t* w) const {
    precharger_case(hacher(w, N));
  }

  // Brings into cache the members an insertion reads before it can find the key's slot (the
  // arrays' addresses, the capacity, the count): a table's head spans several lines, and in a
  // loop over many tables they missed on the way to the slot's own prefetch.
  [[gnu::always_inline]] void precharger_tete() const {
    __builtin_prefetch(&cles_);
    __builtin_prefetch(&valeurs_);
    __builtin_prefetch(&occupees_);
    __builtin_prefetch(&longueur_);
  }

  // Room for n keys without regrowth.
  void reserver(std::size_t n) {
    const std::size_t cap = capacite_pour(n);
    if (cap > capacite()) redimensionner(cap);
  }
  // The slots reserver(n) makes, and the bytes of their arrays (each array counted to a whole
  // number of 64-byte lines, as a Tranche cuts them).
  static std::size_t capacite_pour(std::size_t n) { return std::max<std::size_t>((8 * (n + 1) + 6) / 7, 32); }
  static std::size_t octets_pour(std::size_t n, std::size_t k) {
    const std::size_t cap = capacite_pour(n);
    auto ligne = [](std::size_t o) { return (o + 63) / 64 * 64; };
    return ligne(cap * mots_verifies(k) * 8) + ligne(cap * sizeof(V)) + ligne((cap + 63) / 64 * 8);
  }
  // The allocator the arrays made from now on come from; the table must hold no memory.
  void fixer_allocateur(const A& a) {
    if (capacite() != 0) core_types::abandon("fixer_allocateur : table non vide");
    cles_ = Tableau<std::uint64_t>(a);
    valeurs_ = Tableau<V>(a);
    occupees_ = Tableau<std::uint64_t>(a);
  }

  // Every entry in slot order.
  template <class F>
  void pour_chaque(F&& f) const {
    for (std::size_t s = 0; s < capacite(); ++s) {
      if (occupee(s)) f(cle_de(s), valeurs_[s]);
    }
  }

  // Every entry sorted by key; the table is left empty with its memory released.
  std::vector<std::pair<CleKmer, V>> vider_trie() {
    std::vector<std::pair<CleKmer, V>> out;
    vider_trie_dans(out);
    return out;
  }
  // The same into `out` (cleared first), whose memory a caller may reuse from table to table.
  void vider_trie_dans(std::vector<std::pair<CleKmer, V>>& out) {
    // A table never grown holds no entry and no memory: most of a small set's partitions.
    if (capacite() == 0) {
      out.clear();
      return;
    }
    switch (mots_) {
      case 1:
        return vider_trie_mots<1>(out);
      case 2:
        return vider_trie_mots<2>(out);
      case 3:
        return vider_trie_mots<3>(out);
      default:
        return vider_trie_mots<4>(out);
    }
  }
  // Every key sorted, as vider_trie_dans orders them, written end to end from `cles` (mots words
  // each, the last masked to k) with its value at the same rank from `valeurs`: len() of each. The
  // slots' numbers are sorted, not the entries, and the keys are copied once, in their final
  // order, straight where the caller wants them. The table is left empty with its memory released.
  void vider_trie_vers(std::uint64_t* cles, V* valeurs) {
    if (capacite() == 0) return;
    if (capacite() > UINT32_MAX) core_types::abandon("vider_trie_vers : plus de 2^32 cases");
    core_types::rtseq::selon_mots(
        mots_, [&](auto n) { this->template vider_trie_vers_mots<decltype(n)::value>(cles, valeurs); });
  }
  void liberer() {
    Tableau<std::uint64_t>().swap(cles_);
    Tableau<V>().swap(valeurs_);
    Tableau<std::uint64_t>().swap(occupees_);
    longueur_ = 0;
  }

 private:
  template <class, class, class>
  friend class TablesPartitions;
  // The key length of a table still empty, as made for it (`mots` checked for k).
  void fixer_k(std::size_t k, std::size_t mots) {
    k_ = k;
    mots_ = mots;
  }
  // vider_trie_dans with the word count N (== mots_) fixed: the copies are unrolled and the sort
  // compares only the words a key uses (the others are zero in every key).
  template <std::size_t N>
  void vider_trie_mots(std::vector<std::pair<CleKmer, V>>& out) {
    out.clear();
    out.reserve(longueur_);
    const std::uint64_t dernier = core_types::rtseq::masque_dernier(k_);
    for (std::size_t mot = 0; mot < occupees_.size(); ++mot) {
      for (std::uint64_t b = occupees_[mot]; b != 0; b &= b - 1) {
        const std::size_t s = mot * 64 + static_cast<std::size_t>(std::countr_zero(b));
        auto& [c, v] = out.emplace_back();
        for (std::size_t j = 0; j < N; ++j) c.mots[j] = cles_[s * N + j];
        c.mots[N - 1] &= dernier;
        v = valeurs_[s];
      }
    }
    liberer();
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return core_types::rtseq::comparer_mots(a.first.mots.data(), b.first.mots.data(), N) < 0;
    });
  }
  template <std::size_t N>
  void vider_trie_vers_mots(std::uint64_t* cles, V* valeurs) {
    const std::uint64_t dernier = core_types::rtseq::masque_dernier(k_);
    // The keys are masked in place first, so that they are ordered as they are handed out. Then
    // the slots go to buckets by the top used bits of word 0 (about one key a bucket, so the
    // buckets follow the keys' order), and each bucket is sorted on the whole key: a comparison
    // sort of all the slots mispredicted a branch at every other comparison.
    const std::size_t n = longueur_;
    const unsigned utiles = static_cast<unsigned>(std::min<std::size_t>(2 * k_, 64));
    const unsigned bits = std::min({utiles, 16u, std::max(1u, static_cast<unsigned>(std::bit_width(n)))});
    const unsigned decalage = utiles - bits;
    std::vector<std::uint32_t> debuts((std::size_t{1} << bits) + 1, 0);
    for (std::size_t mot = 0; mot < occupees_.size(); ++mot) {
      for (std::uint64_t b = occupees_[mot]; b != 0; b &= b - 1) {
        const std::size_t s = mot * 64 + static_cast<std::size_t>(std::countr_zero(b));
        cles_[s * N + N - 1] &= dernier;
        ++debuts[(cles_[s * N] >> decalage) + 1];
      }
    }
    for (std::size_t i = 1; i < debuts.size(); ++i) debuts[i] += debuts[i - 1];
    std::vector<std::uint32_t> ordre(n);
    {
      std::vector<std::uint32_t> place(debuts.begin(), debuts.end() - 1);
      for (std::size_t mot = 0; mot < occupees_.size(); ++mot) {
        for (std::uint64_t b = occupees_[mot]; b != 0; b &= b - 1) {
          const std::size_t s = mot * 64 + static_cast<std::size_t>(std::countr_zero(b));
          ordre[place[cles_[s * N] >> decalage]++] = static_cast<std::uint32_t>(s);
        }
      }
    }
    const std::uint64_t* const c = cles_.data();
    auto avant = [c](std::uint32_t x, std::uint32_t y) {
      return core_types::rtseq::comparer_mots(c + std::size_t{x} * N, c + std::size_t{y} * N, N) < 0;
    };
    detail::trier_par_groupes(ordre, debuts, avant);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t s = ordre[i];
      for (std::size_t j = 0; j < N; ++j) cles[i * N + j] = c[s * N + j];
      valeurs[i] = valeurs_[s];
    }
    liberer();
  }
  [[gnu::always_inline]] void precharger_case(std::uint64_t h) const {
    const std::size_t cap = capacite();
    if (cap == 0) return;
    const std::size_t s = case_de(h, cap);
    __builtin_prefetch(&cles_[s * mots_]);
    __builtin_prefetch(&occupees_[s / 64]);
    __builtin_prefetch(&valeurs_[s]);
  }
  CleKmer cle_de(std::size_t s) const {
    return CleKmer::depuis_mots(std::span<const std::uint64_t>(&cles_[s * mots_], mots_), k_);
  }
  void assurer_place() {
    const std::size_t cap = capacite();
    if (cap == 0) {
      redimensionner(32);
    } else if (7 * cap < 8 * (longueur_ + 1)) {
      redimensionner(cap + cap / 4);
    }
  }
  void redimensionner(std::size_t cap) {
    Tableau<std::uint64_t> cles(cap * mots_, 0, cles_.get_allocator());
    Tableau<V> valeurs(cap, V{}, valeurs_.get_allocator());
    Tableau<std::uint64_t> occ((cap + 63) / 64, 0, occupees_.get_allocator());
    for (std::size_t s = 0; s < capacite(); ++s) {
      if (!occupee(s)) continue;
      std::size_t t = case_de(hacher(&cles_[s * mots_], mots_), cap);
      while ((occ[t / 64] >> (t % 64)) & 1) {
        if (++t == cap) t = 0;
      }
      std::copy(&cles_[s * mots_], &cles_[s * mots_] + mots_, &cles[t * mots_]);
      valeurs[t] = valeurs_[s];
      occ[t / 64] |= std::uint64_t{1} << (t % 64);
    }
    cles_.swap(cles);
    valeurs_.swap(valeurs);
    occupees_.swap(occ);
  }

  Tableau<std::uint64_t> cles_;
  Tableau<V> valeurs_;
  Tableau<std::uint64_t> occupees_;
  std::size_t k_;
  std::size_t mots_;
  std::size_t longueur_ = 0;
};

// The extension index's table from k-mer to mask while a range is built: the mask lives in the
// top byte of the key's last word (of one word more when k leaves that byte no room), so a slot
// is its key's words alone, and an insertion touches one line instead of three arrays (the 16
// bits of a key past the k-mer's were empty). A slot is in use when its mask is not zero: an entry
// is only ever made with one of its bits set. Same hash, probing, capacities and growth as
// TableCompacte, so every key sits in the slot it would have there.
template <class A = std::allocator<std::uint64_t>>
class TableMasques {
  using Tableau = std::vector<std::uint64_t, typename std::allocator_traits<A>::template rebind_alloc<std::uint64_t>>;
  static constexpr unsigned DECALAGE = 56;
  static constexpr std::uint64_t BAS = (std::uint64_t{1} << DECALAGE) - 1;

 public:
  explicit TableMasques(std::size_t k = 1) { fixer_k(k, mots_verifies(k)); }

  // The words of a slot: the key's, one more when its last word has no free top byte.
  static std::size_t mots_par_case(std::size_t k) {
    const std::size_t mots = mots_verifies(k);
    return mots + (2 * (k - 32 * (mots - 1)) > DECALAGE ? 1 : 0);
  }
  std::size_t len() const { return longueur_; }
  std::size_t capacite() const { return capacite_; }
  std::size_t k() const { return k_; }

  // Sets the mask bit of the key (mots words, the last masked to k), inserting it if absent.
  void ajouter_bit(const std::uint64_t* w, unsigned bit) {
    std::array<std::uint64_t, 4> c{};
    std::copy(w, w + mots_, c.begin());
    c[mots_ - 1] &= core_types::rtseq::masque_dernier(k_);
    core_types::rtseq::selon_mots(mots_,
                                  [&](auto n) { this->template ajouter_bit_mots<decltype(n)::value>(c.data(), bit); });
  }
  // The same for a caller that knows the word count N (== mots) at compile time, with the key's
  // last word already masked to k.
  template <std::size_t N>
  void ajouter_bit_mots(const std::uint64_t* w, unsigned bit) {
    if (largeur_ == N) {
      ajouter_bit_cases<N, N>(w, bit);
    } else {
      ajouter_bit_cases<N, N + 1>(w, bit);
    }
  }
  std::optional<InOutMask> valeur(const CleKmer& c) const {
    if (longueur_ == 0) return std::nullopt;
    for (std::size_t s = case_de(hacher(c.mots.data(), mots_), capacite_);;) {
      if (!occupee(s)) return std::nullopt;
      bool egal = true;
      for (std::size_t j = 0; j < mots_; ++j) egal &= mot(s, j) == c.mots[j];
      if (egal) return masque(s);
      if (++s == capacite_) s = 0;
    }
  }

  template <std::size_t N>
  [[gnu::always_inline]] void precharger_mots(const std::uint64_t* w) const {
    if (capacite_ != 0) __builtin_prefetch(&cases_[case_de(hacher(w, N), capacite_) * largeur_]);
  }
  [[gnu::always_inline]] void precharger_tete() const {
    __builtin_prefetch(&cases_);
    __builtin_prefetch(&longueur_);
  }

  void reserver(std::size_t n) {
    const std::size_t cap = TableCompacte<InOutMask>::capacite_pour(n);
    if (cap > capacite_) redimensionner(cap);
  }
  // The bytes reserver(n) makes, to a whole number of 64-byte lines, as a Tranche cuts them.
  static std::size_t octets_pour(std::size_t n, std::size_t k) {
    return (TableCompacte<InOutMask>::capacite_pour(n) * mots_par_case(k) * 8 + 63) / 64 * 64;
  }
  // The allocator the array made from now on comes from; the table must hold no memory.
  void fixer_allocateur(const A& a) {
    if (capacite_ != 0) core_types::abandon("fixer_allocateur : table non vide");
    cases_ = Tableau(a);
  }

  // Every entry in slot order.
  template <class F>
  void pour_chaque(F&& f) const {
    std::array<std::uint64_t, 4> c{};
    for (std::size_t s = 0; s < capacite_; ++s) {
      if (!occupee(s)) continue;
      for (std::size_t j = 0; j < mots_; ++j) c[j] = mot(s, j);
      f(CleKmer::depuis_mots(std::span<const std::uint64_t>(c.data(), mots_), k_), masque(s));
    }
  }
  // Every key sorted as TableCompacte::vider_trie_vers orders them, written end to end from
  // `cles` (mots words each) with its mask at the same rank from `valeurs`; the table is left
  // empty with its memory released.
  void vider_trie_vers(std::uint64_t* cles, InOutMask* valeurs) {
    if (capacite_ == 0) return;
    if (capacite_ > UINT32_MAX) core_types::abandon("vider_trie_vers : plus de 2^32 cases");
    core_types::rtseq::selon_mots(
        mots_, [&](auto n) { this->template vider_trie_vers_mots<decltype(n)::value>(cles, valeurs); });
  }
  void liberer() {
    Tableau(cases_.get_allocator()).swap(cases_);
    capacite_ = longueur_ = 0;
  }

 private:
  template <class, class, class>
  friend class TablesPartitions;
  void fixer_k(std::size_t k, std::size_t mots) {
    k_ = k;
    mots_ = mots;
    largeur_ = mots_par_case(k);
    dernier_ = core_types::rtseq::masque_dernier(k);
  }
  bool occupee(std::size_t s) const { return (cases_[s * largeur_ + largeur_ - 1] >> DECALAGE) != 0; }
  InOutMask masque(std::size_t s) const {
    return InOutMask{static_cast<std::uint8_t>(cases_[s * largeur_ + largeur_ - 1] >> DECALAGE)};
  }
  // Word j of the key in slot s, without its mask.
  std::uint64_t mot(std::size_t s, std::size_t j) const {
    const std::uint64_t x = cases_[s * largeur_ + j];
    return j + 1 == mots_ ? x & dernier_ : x;
  }
  template <std::size_t N, std::size_t W>
  void ajouter_bit_cases(const std::uint64_t* w, unsigned bit) {
    const std::size_t cap = capacite_;
    if (cap == 0) {
      redimensionner(32);
    } else if (7 * cap < 8 * (longueur_ + 1)) {
      redimensionner(cap + cap / 4);
    }
    std::uint64_t* const c = cases_.data();
    const std::uint64_t b = std::uint64_t{1} << (DECALAGE + bit);
    for (std::size_t s = case_de(hacher(w, N), capacite_);;) {
      std::uint64_t* x = c + s * W;
      if ((x[W - 1] >> DECALAGE) == 0) {
        for (std::size_t j = 0; j < N; ++j) x[j] = w[j];
        x[W - 1] |= b;
        ++longueur_;
        return;
      }
      bool egal = true;
      for (std::size_t j = 0; j < N; ++j) egal &= (j + 1 == W ? x[j] & BAS : x[j]) == w[j];
      if (egal) {
        x[W - 1] |= b;
        return;
      }
      if (++s == capacite_) s = 0;
    }
  }
  template <std::size_t N>
  void vider_trie_vers_mots(std::uint64_t* cles, InOutMask* valeurs) {
    if (largeur_ == N) {
      vider_trie_vers_cases<N, N>(cles, valeurs);
    } else {
      vider_trie_vers_cases<N, N + 1>(cles, valeurs);
    }
  }
  template <std::size_t N, std::size_t W>
  void vider_trie_vers_cases(std::uint64_t* cles, InOutMask* valeurs) {
    // As TableCompacte's: the slots go to buckets by the top used bits of word 0, then each
    // bucket is sorted on the whole key.
    const std::uint64_t* const c = cases_.data();
    const std::uint64_t dernier = dernier_;
    auto occupee = [c](std::size_t s) { return (c[s * W + W - 1] >> DECALAGE) != 0; };
    auto mot = [c, dernier](std::size_t s, std::size_t j) {
      const std::uint64_t x = c[s * W + j];
      return j + 1 == N ? x & dernier : x;
    };
    const std::size_t n = longueur_;
    const unsigned utiles = static_cast<unsigned>(std::min<std::size_t>(2 * k_, 64));
    const unsigned bits = std::min({utiles, 16u, std::max(1u, static_cast<unsigned>(std::bit_width(n)))});
    const unsigned decalage = utiles - bits;
    std::vector<std::uint32_t> debuts((std::size_t{1} << bits) + 1, 0);
    for (std::size_t s = 0; s < capacite_; ++s)
      if (occupee(s)) ++debuts[(mot(s, 0) >> decalage) + 1];
    for (std::size_t i = 1; i < debuts.size(); ++i) debuts[i] += debuts[i - 1];
    std::vector<std::uint32_t> ordre(n);
    {
      std::vector<std::uint32_t> place(debuts.begin(), debuts.end() - 1);
      for (std::size_t s = 0; s < capacite_; ++s)
        if (occupee(s)) ordre[place[mot(s, 0) >> decalage]++] = static_cast<std::uint32_t>(s);
    }
    auto avant = [&mot](std::uint32_t x, std::uint32_t y) {
      for (std::size_t j = 0; j < N; ++j) {
        const std::uint64_t a = mot(x, j), b = mot(y, j);
        if (a != b) return a < b;
      }
      return false;
    };
    detail::trier_par_groupes(ordre, debuts, avant);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t s = ordre[i];
      for (std::size_t j = 0; j < N; ++j) cles[i * N + j] = mot(s, j);
      valeurs[i] = InOutMask{static_cast<std::uint8_t>(c[s * W + W - 1] >> DECALAGE)};
    }
    liberer();
  }
  void redimensionner(std::size_t cap) {
    Tableau cases(cap * largeur_, 0, cases_.get_allocator());
    std::array<std::uint64_t, 4> c{};
    for (std::size_t s = 0; s < capacite_; ++s) {
      if (!occupee(s)) continue;
      for (std::size_t j = 0; j < mots_; ++j) c[j] = mot(s, j);
      std::size_t t = case_de(hacher(c.data(), mots_), cap);
      while ((cases[t * largeur_ + largeur_ - 1] >> DECALAGE) != 0) {
        if (++t == cap) t = 0;
      }
      std::copy(&cases_[s * largeur_], &cases_[s * largeur_] + largeur_, &cases[t * largeur_]);
    }
    cases_.swap(cases);
    capacite_ = cap;
  }

  Tableau cases_;
  std::size_t capacite_ = 0;
  std::size_t longueur_ = 0;
  std::size_t k_ = 1, mots_ = 1, largeur_ = 1;
  std::uint64_t dernier_ = ~std::uint64_t{0};
};

// A map from k-mer to k-mer of the same k, in 256 sub-tables, with backward-shift removal.
class CarteCompacte {
 public:
  explicit CarteCompacte(std::size_t k);
  void insert(const CleKmer& cle, const CleKmer& valeur);
  std::optional<CleKmer> get(const CleKmer& cle) const;
  bool contains_key(const CleKmer& cle) const { return get(cle).has_value(); }
  std::size_t len() const { return longueur_; }
  void remove(const CleKmer& cle);
  template <class F>
  void pour_chaque(F&& f) const {
    for (const auto& sc : sous_cartes_) {
      for (std::size_t s = 0; s < sc.capacite; ++s) {
        if ((sc.occupees[s / 64] >> (s % 64)) & 1) {
          f(reconstruire(&sc.entrees[2 * s * mots_]), reconstruire(&sc.entrees[(2 * s + 1) * mots_]));
        }
      }
    }
  }

 private:
  struct SousCarte {
    std::vector<std::uint64_t> entrees;
    std::vector<std::uint64_t> occupees;
    std::size_t capacite = 0;
    std::size_t longueur = 0;
  };
  CleKmer reconstruire(const std::uint64_t* w) const {
    return CleKmer::depuis_mots(std::span<const std::uint64_t>(w, mots_), k_);
  }
  std::size_t case_de_cle(const std::uint64_t* w, std::size_t cap) const;
  std::pair<std::size_t, bool> chercher(const SousCarte& sc, const std::uint64_t* w) const;
  void agrandir(SousCarte& sc, std::size_t cap);
  std::array<SousCarte, 256> sous_cartes_;
  std::size_t k_, mots_;
  std::size_t longueur_ = 0;
};

}  // namespace orvan::graphasm::core_index

namespace orvan::graphasm::core_index {

// One table per 16-bit partition, each behind its own lock. Only the partitions of [debut, fin)
// get a table: a pass over a narrow range must not pay for all 65536 locks and tables.
template <class V, class A = std::allocator<V>, class T = TableCompacte<V, A>>
struct TableVerrouillee {
  std::mutex verrou;
  T table;
};
template <class V, class A = std::allocator<V>, class T = TableCompacte<V, A>>
class TablesPartitions {
 public:
  explicit TablesPartitions(std::size_t k, std::size_t debut = 0, std::size_t fin = core_types::NB_PARTITIONS)
      : debut_(debut), fin_(fin), tables_(new TableVerrouillee<V, A, T>[fin - debut]) {
    // Each table is made empty with its key length set in place: a table made for k and moved in
    // cost one table more made and dropped per partition.
    const std::size_t mots = mots_verifies(k);
    for (std::size_t i = 0; i < fin - debut; ++i) tables_[i].table.fixer_k(k, mots);
  }
  // `h` must lie in [debut(), fin()).
  TableVerrouillee<V, A, T>& operator[](std::size_t h) { return tables_[h - debut_]; }
  const TableVerrouillee<V, A, T>& operator[](std::size_t h) const { return tables_[h - debut_]; }
  bool contient(std::size_t h) const { return h >= debut_ && h < fin_; }
  std::size_t debut() const { return debut_; }
  std::size_t fin() const { return fin_; }

 private:
  std::size_t debut_, fin_;
  std::unique_ptr<TableVerrouillee<V, A, T>[]> tables_;
};

}  // namespace orvan::graphasm::core_index
