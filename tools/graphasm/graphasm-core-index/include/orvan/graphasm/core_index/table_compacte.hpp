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
  // Every key sorted, as vider_trie_dans orders them, written end to end from `cles` (mots words
  // each, the last masked to k) with its value at the same rank from `valeurs`: len() of each. The
  // slots' numbers are sorted, not the entries, and the keys are copied once, in their final
  // order, straight where the caller wants them. The table is left empty with its memory released.
  void vider_trie_vers(std::uint64_t* cles, V* valeurs) {
    if (capacite() == 0) return;
    if (capacite() > UINT32_MAX) core_types::abandon("vider_trie_vers : plus de 2^32 cases");
    switch (mots_) {
      case 1:
        return vider_trie_vers_mots<1>(cles, valeurs);
      case 2:
        return vider_trie_vers_mots<2>(cles, valeurs);
      case 3:
        return vider_trie_vers_mots<3>(cles, valeurs);
      default:
        return vider_trie_vers_mots<4>(cles, valeurs);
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
