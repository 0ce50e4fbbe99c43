// Identifier tables of the graph: a distributor that hands out identifiers from 3 upward and
// takes them back, and a table of records indexed by identifier that turns paged once deletions
// have left it sparse.
#pragma once

#include <tbb/blocked_range.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::core_graph {

inline constexpr std::uint64_t PREMIER_ID = 3;

// The flags are kept 64 to a word (a set bit is a free identifier; bits past the last flag stay
// clear), so the searches and the listing of identifiers in use go a word at a time.
class ReclaimingIdDistributor {
 public:
  ReclaimingIdDistributor() : mots_(1, 1), n_(1) {}

  std::uint64_t allocate() {
    if (auto i = chercher(cursor_)) return prendre(*i);
    if (auto i = chercher(0)) return prendre(*i);
    const std::size_t n = n_;
    if (n == 0) core_types::abandon("assertion failed: distributor without flags");
    resize(2 * n);
    return prendre(n);
  }
  void acquire(std::uint64_t id) {
    const std::uint64_t i = id - PREMIER_ID;
    if (i >= n_) resize(i + 1);
    mots_[i / 64] &= ~bit(i);
  }
  void release(std::uint64_t id) {
    const std::uint64_t i = id - PREMIER_ID;
    if (i >= n_) core_types::abandon("assertion failed: release of an unknown identifier");
    mots_[i / 64] |= bit(i);
  }
  // As acquire(id) for each identifier of [debut, fin) that `garder(id)` keeps, for flags that
  // already reach `fin`: each word of flags on one thread of the pool. One already in use stops
  // the program, as IdStorage::emplace does.
  template <class G>
  void acquerir_plage(std::uint64_t debut, std::uint64_t fin, const G& garder) {
    const std::uint64_t a = debut - PREMIER_ID, b = fin - PREMIER_ID;
    if (b > n_) core_types::abandon("assertion failed: flags short of the range");
    core_types::parallel_for(tbb::blocked_range<std::size_t>(a / 64, (b + 63) / 64, 256),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t w = r.begin(); w != r.end(); ++w) {
                                 std::uint64_t pris = 0;
                                 const std::uint64_t fin_w = std::min<std::uint64_t>(b, 64 * w + 64);
                                 for (std::uint64_t i = std::max<std::uint64_t>(a, 64 * w); i < fin_w; ++i)
                                   if (garder(i + PREMIER_ID)) pris |= bit(i);
                                 if ((~mots_[w] & pris) != 0)
                                   core_types::abandon("assertion failed: !self.id_distributor.occupied(at)");
                                 mots_[w] &= ~pris;
                               }
                             });
  }
  bool occupied(std::uint64_t id) const {
    const std::uint64_t i = id - PREMIER_ID;  // wraps for identifiers below the first
    return i < n_ && (mots_[i / 64] & bit(i)) == 0;
  }
  // Exactly n flags: added ones are free, a smaller n drops the last ones.
  void resize(std::uint64_t n) {
    const std::size_t ancien = n_;
    mots_.resize((n + 63) / 64, 0);
    n_ = n;
    if (n > ancien) {
      // The bits of [ancien, n) become free, a word at a time.
      std::size_t i = ancien;
      if (i % 64 != 0) {
        const std::size_t fin = std::min<std::size_t>(n, (i / 64 + 1) * 64);
        mots_[i / 64] |= plage(i % 64, fin - (i / 64) * 64);
        i = fin;
      }
      for (; i + 64 <= n; i += 64) mots_[i / 64] = ~std::uint64_t{0};
      if (i < n) mots_[i / 64] |= plage(0, n - i);
    } else if (n % 64 != 0) {
      mots_[n / 64] &= plage(0, n % 64);
    }
  }
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> r;
    r.reserve(4);
    pour_chaque_id([&](std::uint64_t id) { r.push_back(id); });
    return r;
  }
  // f(id) for every identifier in use, ascending.
  template <class F>
  void pour_chaque_id(F&& f) const {
    const std::size_t nm = mots_.size();
    for (std::size_t w = 0; w < nm; ++w) {
      std::uint64_t pris = ~mots_[w];
      if (w + 1 == nm && n_ % 64 != 0) pris &= plage(0, n_ % 64);
      while (pris != 0) {
        f(64 * w + static_cast<std::uint64_t>(std::countr_zero(pris)) + PREMIER_ID);
        pris &= pris - 1;
      }
    }
  }
  // The number of identifiers in use.
  std::uint64_t nombre_pris() const {
    std::uint64_t libres = 0;
    for (std::uint64_t m : mots_) libres += static_cast<std::uint64_t>(std::popcount(m));
    return n_ - libres;
  }
  // f(id) for the next n identifiers allocate() hands out if none is released or acquired in
  // between, in that order (fewer when the flags run out: the ones a resize would add are not
  // listed). Nothing is changed.
  // The free flags are walked a word at a time: from the cursor to the last flag, then from the
  // first flag up to the cursor, as allocate() would search again after each one it takes.
  template <class F>
  void pour_les_prochains(std::size_t n, F&& f) const {
    std::size_t pris = 0;
    // The free flags of [debut, fin) in order; true once n are listed.
    const auto parcourir = [&](std::size_t debut, std::size_t fin) {
      if (debut >= fin || pris == n) return pris == n;
      const std::size_t nm = mots_.size();
      std::size_t w = debut / 64;
      std::uint64_t m = mots_[w] & ~((std::uint64_t{1} << (debut % 64)) - 1);
      for (;;) {
        for (; m != 0; m &= m - 1) {
          const std::size_t i = 64 * w + static_cast<std::size_t>(std::countr_zero(m));
          if (i >= fin) return false;
          f(i + PREMIER_ID);
          if (++pris == n) return true;
        }
        if (++w == nm || 64 * w >= fin) return false;
        m = mots_[w];
      }
    };
    if (!parcourir(cursor_, n_)) parcourir(0, cursor_);
  }
  void clear_state() { cursor_ = 0; }
  std::uint64_t cursor() const { return cursor_; }
  std::size_t nombre_drapeaux() const { return n_; }

 private:
  static std::uint64_t bit(std::uint64_t i) { return std::uint64_t{1} << (i % 64); }
  // Bits [a, b) of a word, 0 <= a < b <= 64.
  static std::uint64_t plage(std::size_t a, std::size_t b) {
    const std::uint64_t haut = b == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << b) - 1;
    return haut & ~((std::uint64_t{1} << a) - 1);
  }
  // The first free flag at or after `depuis`.
  std::optional<std::size_t> chercher(std::size_t depuis) const {
    if (depuis >= n_) return std::nullopt;
    std::size_t w = depuis / 64;
    std::uint64_t m = mots_[w] & ~((std::uint64_t{1} << (depuis % 64)) - 1);
    const std::size_t nm = mots_.size();
    for (;;) {
      if (m != 0) return 64 * w + static_cast<std::size_t>(std::countr_zero(m));
      if (++w == nm) return std::nullopt;
      m = mots_[w];
    }
  }
  std::uint64_t prendre(std::size_t i) {
    cursor_ = i;
    mots_[i / 64] &= ~bit(i);
    return i + PREMIER_ID;
  }
  std::vector<std::uint64_t> mots_;
  std::uint64_t n_;
  std::uint64_t cursor_ = 0;
};

// The paged form: pages of 8 slots, allocated only while they hold a record. A page holds its
// present records alone, in slot order, and which slots hold one is kept beside the page pointers:
// a record's place in its page is the count of present slots below its own. Where a table turns,
// most pages hold one or two records, so a page of 8 slots whatever its fill took 4 to 8 times the
// room of its records; n records of 16 or 32 bytes are sizes the allocator serves exactly. A
// record entering or leaving a page moves its neighbours to a page of the new size: a record is
// only reached by its identifier, never held across a change of the table.
template <class R>
class Pagination {
 public:
  // A table of pages of 8 slots each of this many records' room would take this per page.
  static constexpr std::size_t OCTETS_PAGE_PLEINE = 8 * sizeof(R);

  Pagination() = default;
  Pagination(Pagination&& o) noexcept
      : pages_(std::exchange(o.pages_, {})),
        presents_(std::exchange(o.presents_, {})),
        longueur_(std::exchange(o.longueur_, 0)),
        pages_allouees_(std::exchange(o.pages_allouees_, 0)),
        pages_au_realignement_(std::exchange(o.pages_au_realignement_, 0)) {}
  Pagination& operator=(Pagination&& o) noexcept {
    if (this != &o) {
      vider();
      pages_ = std::exchange(o.pages_, {});
      presents_ = std::exchange(o.presents_, {});
      longueur_ = std::exchange(o.longueur_, 0);
      pages_allouees_ = std::exchange(o.pages_allouees_, 0);
      pages_au_realignement_ = std::exchange(o.pages_au_realignement_, 0);
    }
    return *this;
  }
  Pagination(const Pagination&) = delete;
  Pagination& operator=(const Pagination&) = delete;
  ~Pagination() { vider(); }

  // Built a tranche of pages at a time from the end, the dense vector cut behind each tranche and
  // its spent tail handed back to the system, so that the pages and the whole dense vector never
  // stand together. Within a tranche the pages are made in ascending order, so that neighbouring
  // pages stay neighbours in memory.
  static Pagination depuis_dense(std::vector<R> dense, const std::vector<std::uint64_t>& presents,
                                 std::size_t octets_par_tranche = std::size_t{4} << 20) {
    Pagination p;
    const std::size_t l = dense.size();
    const std::size_t np = (l + 7) / 8;
    p.pages_.resize(np, nullptr);
    p.presents_.resize(np, 0);
    const std::size_t pages_par_tranche = std::max<std::size_t>(1, octets_par_tranche / (8 * sizeof(R)));
    // The capacity past the length never held a record: it goes back with the first tranche.
    const R* rendu_depuis = dense.data() + dense.capacity();
    for (std::size_t haut = np; haut > 0;) {
      const std::size_t bas = haut - std::min(haut, pages_par_tranche);
      for (std::size_t pg = bas; pg < haut; ++pg) {
        const std::size_t i0 = 8 * pg;
        unsigned b = static_cast<unsigned>((presents[i0 / 64] >> (i0 % 64)) & 0xff);
        if (l - i0 < 8) b &= (1u << (l - i0)) - 1;
        if (b == 0) continue;
        R* page = allouer(static_cast<unsigned>(std::popcount(b)));
        for (unsigned s = 0, j = 0; s < 8; ++s)
          if ((b >> s) & 1) ::new (static_cast<void*>(page + j++)) R(std::move(dense[i0 + s]));
        p.pages_[pg] = page;
        p.presents_[pg] = static_cast<std::uint8_t>(b);
        ++p.pages_allouees_;
      }
      dense.resize(8 * bas);  // destroys the emptied records of the tranche
      const R* fin_vivante = dense.data() + dense.size();
      core_types::memoire::rendre_au_systeme(fin_vivante, rendu_depuis);
      rendu_depuis = fin_vivante;
      haut = bas;
    }
    p.longueur_ = l;
    p.pages_au_realignement_ = p.pages_allouees_;
    return p;
  }

  std::uint64_t longueur() const { return longueur_; }
  // The record of an identifier; null when there is none.
  const R* case_(std::uint64_t id) const {
    const std::uint64_t pg = id / 8;
    if (pg >= pages_.size()) return nullptr;
    const unsigned b = presents_[pg], s = id % 8;
    if (!((b >> s) & 1)) return nullptr;
    return pages_[pg] + rang(b, s);
  }
  // Where the record of an identifier is or would go when its page is allocated, else null (for
  // cache hints).
  const R* emplacement(std::uint64_t id) const {
    const std::uint64_t pg = id / 8;
    return pg < pages_.size() && pages_[pg] != nullptr ? pages_[pg] + rang(presents_[pg], id % 8) : nullptr;
  }
  void ensure_capacity(std::uint64_t id) {
    if (id < longueur_) return;
    const std::uint64_t pg = id / 8;
    if (pages_.size() <= pg) {
      if (pages_.capacity() < pg + 1) {
        pages_.reserve(std::max<std::size_t>(pg + 1, pages_.capacity() + pages_.capacity() / 8));
        presents_.reserve(pages_.capacity());
      }
      pages_.resize(pg + 1, nullptr);
      presents_.resize(pg + 1, 0);
    }
    longueur_ = id + 1;
  }
  void poser(std::uint64_t id, R&& r) {
    const std::uint64_t pg = id / 8;
    if (pg >= pages_.size()) core_types::abandon("assertion failed: identifier outside the table");
    const unsigned b = presents_[pg], s = id % 8, j = rang(b, s);
    if ((b >> s) & 1) {
      pages_[pg][j] = std::move(r);
      return;
    }
    const unsigned n = static_cast<unsigned>(std::popcount(b));
    R* const ancienne = pages_[pg];
    R* const neuve = allouer(n + 1);
    for (unsigned i = 0; i < j; ++i) ::new (static_cast<void*>(neuve + i)) R(std::move(ancienne[i]));
    ::new (static_cast<void*>(neuve + j)) R(std::move(r));
    for (unsigned i = j; i < n; ++i) ::new (static_cast<void*>(neuve + i + 1)) R(std::move(ancienne[i]));
    if (ancienne != nullptr) {
      liberer(ancienne, n);
    } else {
      ++pages_allouees_;
    }
    pages_[pg] = neuve;
    presents_[pg] = static_cast<std::uint8_t>(b | (1u << s));
  }
  void retirer(std::uint64_t id) {
    const std::uint64_t pg = id / 8;
    if (pg >= pages_.size()) core_types::abandon("assertion failed: identifier outside the table");
    const unsigned b = presents_[pg], s = id % 8;
    if (!((b >> s) & 1)) return;
    const unsigned n = static_cast<unsigned>(std::popcount(b)), j = rang(b, s);
    R* const ancienne = pages_[pg];
    R* neuve = nullptr;
    if (n > 1) {
      neuve = allouer(n - 1);
      for (unsigned i = 0; i < j; ++i) ::new (static_cast<void*>(neuve + i)) R(std::move(ancienne[i]));
      for (unsigned i = j + 1; i < n; ++i) ::new (static_cast<void*>(neuve + i - 1)) R(std::move(ancienne[i]));
    } else {
      --pages_allouees_;
    }
    liberer(ancienne, n);
    pages_[pg] = neuve;
    presents_[pg] = static_cast<std::uint8_t>(b & ~(1u << s));
  }
  // Every page moved to a fresh allocation, so that the allocator's regions emptied by deletions
  // can go back.
  void realigner() {
    for (std::size_t pg = 0; pg < pages_.size(); ++pg) {
      R* const ancienne = pages_[pg];
      if (ancienne == nullptr) continue;
      const unsigned n = static_cast<unsigned>(std::popcount(static_cast<unsigned>(presents_[pg])));
      R* const neuve = allouer(n);
      for (unsigned i = 0; i < n; ++i) ::new (static_cast<void*>(neuve + i)) R(std::move(ancienne[i]));
      liberer(ancienne, n);
      pages_[pg] = neuve;
    }
  }
  std::uint64_t pages_allouees() const { return pages_allouees_; }
  std::uint64_t pages_au_realignement() const { return pages_au_realignement_; }
  void marquer_realignement() { pages_au_realignement_ = pages_allouees_; }

 private:
  static unsigned rang(unsigned b, unsigned s) { return static_cast<unsigned>(std::popcount(b & ((1u << s) - 1))); }
  static R* allouer(unsigned n) { return std::allocator<R>{}.allocate(n); }
  static void liberer(R* p, unsigned n) {
    std::destroy_n(p, n);
    std::allocator<R>{}.deallocate(p, n);
  }
  void vider() {
    for (std::size_t pg = 0; pg < pages_.size(); ++pg)
      if (pages_[pg] != nullptr) liberer(pages_[pg], static_cast<unsigned>(std::popcount(static_cast<unsigned>(presents_[pg]))));
    pages_.clear();
    presents_.clear();
  }

  std::vector<R*> pages_;               // per page its present records in slot order, or null
  std::vector<std::uint8_t> presents_;  // per page, bit i: slot i holds a record (a page is allocated then)
  std::uint64_t longueur_ = 0;
  std::uint64_t pages_allouees_ = 0;
  std::uint64_t pages_au_realignement_ = 0;
};

// The table of records: dense (slot i holds identifier i, a bit per slot tells whether it holds
// a record) until it turns paged.
template <class R>
class Rangement {
 public:
  Rangement() { std::get<0>(forme_).enregistrements.reserve(PREMIER_ID + 1); }

  bool est_pagine() const { return forme_.index() == 1; }
  std::uint64_t longueur() const {
    return est_pagine() ? std::get<1>(forme_).longueur() : std::get<0>(forme_).enregistrements.size();
  }
  // The record of an identifier; null when there is none.
  // Every edit and search reads records through here: the dense form's test is its presence bit
  // alone (bits are set only for slots inside the records, so no length is derived from the
  // records' size), and no checked variant access, so the lookup stays small enough to inline.
  [[gnu::always_inline]] const R* case_(std::uint64_t id) const {
    if (const Dense* d = std::get_if<0>(&forme_)) [[likely]] {
      const std::uint64_t w = id / 64;
      return w < d->presents.size() && ((d->presents[w] >> (id % 64)) & 1) != 0 ? &d->enregistrements[id] : nullptr;
    }
    return case_pagine(id);
  }
  R* case_mut(std::uint64_t id) { return const_cast<R*>(std::as_const(*this).case_(id)); }
  // The slot an identifier's record goes to, present or not; null when it is not there yet.
  const R* emplacement(std::uint64_t id) const {
    if (est_pagine()) return std::get<1>(forme_).emplacement(id);
    const auto& d = std::get<0>(forme_);
    return id < d.enregistrements.size() ? &d.enregistrements[id] : nullptr;
  }
  // A creation mostly reuses a slot inside the table: that test stays in line, the growth does not.
  void ensure_capacity(std::uint64_t id) {
    if (const Dense* d = std::get_if<0>(&forme_); d != nullptr && id < d->enregistrements.size()) [[likely]]
      return;
    agrandir(id);
  }
  [[gnu::noinline]] void agrandir(std::uint64_t id) {
    if (est_pagine()) return std::get<1>(forme_).ensure_capacity(id);
    auto& d = std::get<0>(forme_);
    if (id < d.enregistrements.size()) return;
    if (d.enregistrements.capacity() < id + 1) {
      d.enregistrements.reserve(
          std::max<std::size_t>(id + 1, d.enregistrements.capacity() + d.enregistrements.capacity() / 8));
      // Every edit reads records at random: on large pages. The records are touched from the
      // front, so only the large page at their end can hold room not yet used (2 MiB at most).
      core_types::memoire::grandes_pages(d.enregistrements.data(),
                                         d.enregistrements.data() + d.enregistrements.capacity());
    }
    d.enregistrements.resize(id + 1);
    d.presents.resize(id / 64 + 1, 0);
  }
  // As ensure_capacity, for a table about to take records up to `id` in one go: the slots the
  // resize writes are mapped first by the pool, not one fault after the other by this thread.
  void reserver(std::uint64_t id) {
    if (!est_pagine()) {
      auto& d = std::get<0>(forme_);
      if (id >= d.enregistrements.size() && d.enregistrements.capacity() < id + 1) {
        d.enregistrements.reserve(
            std::max<std::size_t>(id + 1, d.enregistrements.capacity() + d.enregistrements.capacity() / 8));
        core_types::memoire::grandes_pages(d.enregistrements.data(),
                                           d.enregistrements.data() + d.enregistrements.capacity());
        core_types::memoire::preparer_en_parallele(d.enregistrements.data() + d.enregistrements.size(),
                                                   d.enregistrements.data() + id + 1);
      }
    }
    ensure_capacity(id);
  }
  void poser(std::uint64_t id, R&& r) {
    if (est_pagine()) return std::get<1>(forme_).poser(id, std::move(r));
    auto& d = std::get<0>(forme_);
    if (id >= d.enregistrements.size()) core_types::abandon("assertion failed: identifier outside the table");
    d.enregistrements[id] = std::move(r);
    if (d.groupe(id) == 0) ++d.groupes_occupes;
    d.presents[id / 64] |= std::uint64_t{1} << (id % 64);
  }
  // As poser(id, faire(id)) for each identifier of [debut, fin) that `garder(id)` keeps, in a
  // dense table whose slots reach `fin`: each word of presence bits, with its slots, on one thread
  // of the pool. Returns how many were placed.
  template <class G, class F>
  std::uint64_t poser_plage(std::uint64_t debut, std::uint64_t fin, const G& garder, const F& faire) {
    if (est_pagine() || fin > longueur()) core_types::abandon("assertion failed: identifier outside the table");
    auto& d = std::get<0>(forme_);
    std::atomic<std::uint64_t> poses{0}, groupes{0};
    core_types::parallel_for(tbb::blocked_range<std::size_t>(debut / 64, (fin + 63) / 64, 256),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               std::uint64_t p = 0, g = 0;
                               for (std::size_t w = r.begin(); w != r.end(); ++w) {
                                 std::uint64_t mis = 0;
                                 const std::uint64_t fin_w = std::min<std::uint64_t>(fin, 64 * w + 64);
                                 for (std::uint64_t id = std::max<std::uint64_t>(debut, 64 * w); id < fin_w; ++id) {
                                   if (!garder(id)) continue;
                                   d.enregistrements[id] = faire(id);
                                   mis |= std::uint64_t{1} << (id % 64);
                                 }
                                 // A group of 8 slots counts once its first record comes in, as poser counts it.
                                 const std::uint64_t avant = d.presents[w];
                                 for (unsigned q = 0; q < 64; q += 8)
                                   g += ((avant >> q) & 0xff) == 0 && ((mis >> q) & 0xff) != 0 ? 1 : 0;
                                 d.presents[w] = avant | mis;
                                 p += static_cast<std::uint64_t>(std::popcount(mis));
                               }
                               poses.fetch_add(p, std::memory_order_relaxed);
                               groupes.fetch_add(g, std::memory_order_relaxed);
                             });
    d.groupes_occupes += groupes.load();
    return poses.load();
  }
  void retirer(std::uint64_t id) {
    if (est_pagine()) return std::get<1>(forme_).retirer(id);
    auto& d = std::get<0>(forme_);
    if (id >= d.enregistrements.size()) core_types::abandon("assertion failed: identifier outside the table");
    if (!d.present(id)) return;
    // Emptied in place: the record's own release, without an empty one made and moved in.
    R& x = d.enregistrements[id];
    std::destroy_at(&x);
    std::construct_at(&x);
    d.presents[id / 64] &= ~(std::uint64_t{1} << (id % 64));
    if (d.groupe(id) == 0) --d.groupes_occupes;
  }
  // Dense to paged (once) or realignment of the pages, when the table has become sparse.
  void compacter_si_creux(std::uint64_t count, std::uint64_t seuil) {
    if (!est_pagine()) {
      if (retenues_ > 0) return;
      auto& d = std::get<0>(forme_);
      if (d.enregistrements.size() >= seuil && (8 * count < d.enregistrements.size() || d.pages_moitie_moindres()))
        paginer();
      return;
    }
    auto& p = std::get<1>(forme_);
    if (p.pages_allouees() >= seuil / 64 && 2 * p.pages_allouees() < p.pages_au_realignement()) {
      p.realigner();
      p.marquer_realignement();
    }
  }
  // Dense to paged now, whatever the rule says (not while held): for a stage that knows the room
  // is needed before the rule would turn the table.
  void paginer() {
    if (est_pagine() || retenues_ > 0) return;
    auto& d = std::get<0>(forme_);
    auto p = Pagination<R>::depuis_dense(std::move(d.enregistrements), d.presents);
    forme_ = std::move(p);
  }
  // While held, a dense table stays dense: a stage of many small edits (the bulge gluings, the
  // tip pops) would otherwise, once the table has turned, reallocate a page at each creation and
  // erasure and look every record up through its page. The turn the stage held back, if its
  // rule still holds, is made when the last hold is let go.
  void retenir() { ++retenues_; }
  // `tourner` false: the hold goes without the turn (a stage unwinding on an error).
  void relacher(std::uint64_t count, std::uint64_t seuil, bool tourner = true) {
    if (retenues_ == 0) core_types::abandon("assertion failed: table let go without a hold");
    if (--retenues_ == 0 && tourner) compacter_si_creux(count, seuil);
  }
  const Pagination<R>* pagination() const { return est_pagine() ? &std::get<1>(forme_) : nullptr; }

 private:
  struct Dense {
    std::vector<R> enregistrements;
    std::vector<std::uint64_t> presents;
    // Groups of 8 slots (a page of the paged form) holding at least one record.
    std::uint64_t groupes_occupes = 0;
    bool present(std::uint64_t id) const { return (presents[id / 64] >> (id % 64)) & 1; }
    // The presence bits of the group of 8 slots an identifier belongs to.
    std::uint64_t groupe(std::uint64_t id) const { return (presents[id / 64] >> (id % 64 / 8 * 8)) & 0xff; }
    // Whether pages of 8 records' room each would take at most half the dense table's room (the
    // pages hold their records alone, so they take less). Deletions leave the survivors
    // clustered, so this mostly comes before an eighth of the identifiers in use; turning then
    // hands the table's room back before later stages grow beside it.
    bool pages_moitie_moindres() const {
      const std::uint64_t pages = (enregistrements.size() + 7) / 8;
      const std::uint64_t pagine =
          groupes_occupes * Pagination<R>::OCTETS_PAGE_PLEINE + pages * (sizeof(R*) + 1);
      const std::uint64_t dense = enregistrements.capacity() * sizeof(R) + presents.capacity() * sizeof(std::uint64_t);
      return 2 * pagine <= dense;
    }
  };
  // Out of line, so that the dense lookup inlines into its callers.
  [[gnu::noinline]] const R* case_pagine(std::uint64_t id) const { return std::get_if<1>(&forme_)->case_(id); }
  std::variant<Dense, Pagination<R>> forme_;
  unsigned retenues_ = 0;
};

template <class R>
class IdStorage {
 public:
  explicit IdStorage(std::uint64_t seuil_de_compactage = std::uint64_t{1} << 20) : seuil_(seuil_de_compactage) {}

  std::uint64_t create(R r) {
    const std::uint64_t id = distributeur_.allocate();
    rangement_.ensure_capacity(id);
    rangement_.poser(id, std::move(r));
    ++count_;
    return id;
  }
  // Two records under the identifiers two create calls would hand out, in that order; `lier`
  // writes into them, before they are placed, what depends on both identifiers (a pair's links).
  template <class F>
  std::pair<std::uint64_t, std::uint64_t> create_deux(R a, R b, F&& lier) {
    const std::uint64_t i = distributeur_.allocate();
    const std::uint64_t j = distributeur_.allocate();
    lier(a, b, i, j);
    rangement_.ensure_capacity(i);
    rangement_.poser(i, std::move(a));
    rangement_.ensure_capacity(j);
    rangement_.poser(j, std::move(b));
    count_ += 2;
    return {i, j};
  }
  std::uint64_t emplace(std::uint64_t id, R r) {
    if (distributeur_.occupied(id)) core_types::abandon("assertion failed: !self.id_distributor.occupied(at)");
    distributeur_.acquire(id);
    rangement_.ensure_capacity(id);
    rangement_.poser(id, std::move(r));
    ++count_;
    return id;
  }
  // As emplace(id, faire(id)) for each identifier of [debut, fin) that `garder(id)` keeps, in
  // ascending order. A dense table whose slots and flags already reach `fin` (reserve) takes them
  // on the pool, each word of flags and of presence bits by one thread; any other one by one.
  template <class G, class F>
  void emplacer_plage(std::uint64_t debut, std::uint64_t fin, const G& garder, const F& faire) {
    if (debut >= fin) return;
    if (debut < PREMIER_ID || rangement_.est_pagine() || rangement_.longueur() < fin ||
        distributeur_.nombre_drapeaux() < fin - PREMIER_ID) {
      for (std::uint64_t id = debut; id < fin; ++id)
        if (garder(id)) emplace(id, faire(id));
      return;
    }
    distributeur_.acquerir_plage(debut, fin, garder);
    count_ += rangement_.poser_plage(debut, fin, garder, faire);
  }
  void erase(std::uint64_t id) {
    rangement_.retirer(id);
    distributeur_.release(id);
    --count_;
    rangement_.compacter_si_creux(count_, seuil_);
  }
  [[gnu::always_inline]] const R& at(std::uint64_t id) const {
    const R* c = rangement_.case_(id);
    if (c == nullptr) [[unlikely]]
      absent();
    return *c;
  }
  [[gnu::always_inline]] R& at_mut(std::uint64_t id) { return const_cast<R&>(std::as_const(*this).at(id)); }
  bool contains(std::uint64_t id) const { return id < rangement_.longueur() && distributeur_.occupied(id); }
  std::uint64_t size() const { return count_; }
  std::vector<std::uint64_t> ids() const { return distributeur_.ids(); }
  template <class F>
  void pour_chaque_id(F&& f) const {
    distributeur_.pour_chaque_id(std::forward<F>(f));
  }
  void reserve(std::uint64_t n) {
    if (rangement_.longueur() < PREMIER_ID + n) {
      distributeur_.resize(n);
      rangement_.reserver(n + PREMIER_ID);
    }
  }
  void ensure_capacity(std::uint64_t id) { rangement_.ensure_capacity(id); }
  // See Rangement::retenir.
  void retenir_forme() { rangement_.retenir(); }
  void relacher_forme(bool tourner = true) { rangement_.relacher(count_, seuil_, tourner); }
  // See Rangement::paginer.
  void paginer() { rangement_.paginer(); }
  void clear_state() { distributeur_.clear_state(); }
  // Brings the slots of the next n creations into the caches, for writing: a slot freed by an
  // earlier deletion is cold, and its first touch would otherwise stall the creation. Forced
  // inline: a call that only reads and prefetches counts as free of effects and is dropped.
  [[gnu::always_inline]] void indiquer_prochaines(std::size_t n) const {
    distributeur_.pour_les_prochains(n, [&](std::uint64_t id) {
      if (const R* c = rangement_.emplacement(id)) {
        __builtin_prefetch(c, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(c) + sizeof(R) - 1, 1);
      }
    });
  }

  const ReclaimingIdDistributor& distributeur() const { return distributeur_; }
  const Rangement<R>& rangement() const { return rangement_; }

 private:
  // Out of line and cold, so that the lookup itself is small enough to go in line at its callers.
  [[noreturn, gnu::cold, gnu::noinline]] static void absent() {
    core_types::abandon("assertion failed: identifier without a record");
  }

  ReclaimingIdDistributor distributeur_;
  Rangement<R> rangement_;
  std::uint64_t count_ = 0;
  std::uint64_t seuil_;
};

}  // namespace orvan::graphasm::core_graph
