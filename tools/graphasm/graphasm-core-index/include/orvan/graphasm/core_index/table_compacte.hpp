// Open-addressing tables keyed by packed k-mers, built for memory: a key takes only the words
// its k needs, occupancy is one bit per slot and values live in their own array. No locking:
// callers give each table its own lock or a single owner.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

template <class V>
class TablesPartitions;

template <class V>
class TableCompacte {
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

  // Room for n keys without regrowth.
  void reserver(std::size_t n) {
    const std::size_t cap = (8 * (n + 1) + 6) / 7;
    if (cap > capacite()) redimensionner(std::max<std::size_t>(cap, 32));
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
  void liberer() {
    std::vector<std::uint64_t>().swap(cles_);
    std::vector<V>().swap(valeurs_);
    std::vector<std::uint64_t>().swap(occupees_);
    longueur_ = 0;
  }

 private:
  template <class>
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
    std::vector<std::uint64_t> cles(cap * mots_, 0);
    std::vector<V> valeurs(cap, V{});
    std::vector<std::uint64_t> occ((cap + 63) / 64, 0);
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

  std::vector<std::uint64_t> cles_;
  std::vector<V> valeurs_;
  std::vector<std::uint64_t> occupees_;
  std::size_t k_;
  std::size_t mots_;
  std::size_t longueur_ = 0;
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
template <class V>
struct TableVerrouillee {
  std::mutex verrou;
  TableCompacte<V> table;
};
template <class V>
class TablesPartitions {
 public:
  explicit TablesPartitions(std::size_t k, std::size_t debut = 0, std::size_t fin = core_types::NB_PARTITIONS)
      : debut_(debut), fin_(fin), tables_(new TableVerrouillee<V>[fin - debut]) {
    // Each table is made empty with its key length set in place: a table made for k and moved in
    // cost one table more made and dropped per partition.
    const std::size_t mots = mots_verifies(k);
    for (std::size_t i = 0; i < fin - debut; ++i) tables_[i].table.fixer_k(k, mots);
  }
  // `h` must lie in [debut(), fin()).
  TableVerrouillee<V>& operator[](std::size_t h) { return tables_[h - debut_]; }
  const TableVerrouillee<V>& operator[](std::size_t h) const { return tables_[h - debut_]; }
  bool contient(std::size_t h) const { return h >= debut_ && h < fin_; }
  std::size_t debut() const { return debut_; }
  std::size_t fin() const { return fin_; }

 private:
  std::size_t debut_, fin_;
  std::unique_ptr<TableVerrouillee<V>[]> tables_;
};

}  // namespace orvan::graphasm::core_index
