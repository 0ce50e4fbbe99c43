// A priority queue of edges, ascending by priority (total order of doubles) then by edge id,
// from which any queued edge can be erased by its id.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_graph/identifiants.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::simplification {

struct Prio {
  double valeur = 0.0;
  // The key of the IEEE total order: negative values reversed below the positive ones.
  std::uint64_t cle() const {
    const auto b = std::bit_cast<std::uint64_t>(valeur);
    return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
  }
  friend bool operator<(Prio a, Prio b) { return a.cle() < b.cle(); }
  friend bool operator==(Prio a, Prio b) { return a.cle() == b.cle(); }
};

// A heap of four children a node (half the levels of a binary one, a node's children side by side)
// with lazy erasure: each queued edge's stamp of its live heap entry is kept by identifier (0 when
// the edge is not queued); an entry whose stamp is not the edge's is dropped when it reaches the
// top. The stamps are in a table indexed by identifier (4 bytes each, from the lowest one noted)
// while the queue holds at least an eighth of the identifiers it spans, else in a small hash table
// of the queued identifiers: the graph hands out the identifiers of deleted edges again, so the
// new edges queued between two rounds are spread over the whole graph's span, and a table by
// identifier for a few thousand of them is as large as for all. A table falls back to the hash
// once the queue holds under a thirty-second of its span, and a queue that empties gives back a
// large table and its entries' room. The heap is rebuilt once dead entries outnumber live ones,
// so it stays within twice the queue.
// A fill of an empty queue goes to a sorted run beside the heap instead: the head is the smaller
// of the run's and the heap's, so the order is that of the heap alone, a pop from the run costs
// nothing, and the entries about to leave can be read ahead (a_venir).
class FileEffacable {
 public:
  using Entree = std::pair<Prio, core_graph::EdgeId>;
  // Where the stamps are kept: as the queue's size and span call for (ParIdentifiant), or always
  // in the small hash table (Creux), for a queue that holds a few edges at a time.
  enum class Timbres { ParIdentifiant, Creux };

  FileEffacable() = default;
  explicit FileEffacable(Timbres t) : creux_(t == Timbres::Creux) {}

  // An edge already queued is moved to the new priority.
  void inserer(core_graph::EdgeId e, double p) {
    const std::uint32_t t = noter(e);
    tas_.push_back(Case{Prio{p}.cle(), static_cast<std::uint32_t>(e.id), t});
    monter(tas_.size() - 1);
    compacter();
  }
  void effacer(core_graph::EdgeId e) {
    // An empty queue, or an edge whose filter bit is clear, is answered without reading the
    // table (a cache miss per deleted edge for a small set such as bulge removal's local one).
    if (vivantes_ == 0) return;
    const std::uint64_t b = bit_du_filtre(e.id);
    if ((filtre_[b / 64] >> (b % 64) & 1) == 0 || !contient(e)) return;
    poser(e.id, 0);
    --vivantes_;
    apres_depart();
    compacter();
  }
  // Inserts (edge, priority) in list order, as many inserer calls would; on an empty queue the
  // entries form the sorted run (sorted on the pool).
  void remplir(std::span<const std::pair<core_graph::EdgeId, double>> liste);
  std::optional<Entree> tete() const {
    const Case* c = premiere();
    if (c == nullptr) return std::nullopt;
    return Entree{prio_de(c->cle), core_graph::EdgeId{c->id}};
  }
  std::optional<Entree> retirer_tete() {
    const Case* c = premiere();
    if (c == nullptr) return std::nullopt;
    const Entree t{prio_de(c->cle), core_graph::EdgeId{c->id}};
    if (!tas_.empty() && c == tas_.data()) {
      retirer_racine();
    } else {
      ++curseur_;
      rendre_les_lues();
    }
    poser(t.second.id, 0);
    --vivantes_;
    apres_depart();
    return t;
  }
  // The edges of the sorted run's next entries, at most sortie.size(): those about to leave,
  // unless heap entries come first or they were erased (a hint, for reading ahead).
  std::size_t a_venir(std::span<core_graph::EdgeId> sortie) const {
    const std::size_t n = std::min(sortie.size(), suite_.size() - curseur_);
    for (std::size_t i = 0; i < n; ++i) sortie[i] = core_graph::EdgeId{suite_[curseur_ + i].id};
    return n;
  }
  std::size_t len() const { return vivantes_; }
  // A cache hint for an edit of edge e to come (forced inline, or the call is dropped as free of
  // effects).
  [[gnu::always_inline]] void indiquer(core_graph::EdgeId e) const {
    if (hache_) {
      if (!cases_.empty()) __builtin_prefetch(&cases_[case_de(e.id)]);
    } else if (e.id - base_ < par_id_.size()) {
      __builtin_prefetch(&par_id_[e.id - base_]);
    }
  }
  bool contient(core_graph::EdgeId e) const { return timbre(e.id) != 0; }
  // Empties; the table keeps its room for the refill that usually follows.
  void vider() {
    if (hache_) {
      vider_cases();
    } else {
      // Every queued edge has an entry there; the run's entries already left hold no stamp (and
      // may have been given back).
      for (const Case& c : tas_) par_id_[c.id - base_] = 0;
      for (std::size_t i = curseur_; i < suite_.size(); ++i) par_id_[suite_[i].id - base_] = 0;
    }
    tas_.clear();
    suite_.clear();
    curseur_ = 0;
    rendues_ = 0;
    vivantes_ = 0;
    filtre_.fill(0);
  }
  void liberer() {
    rendre_table_et_entrees();
    std::vector<std::uint64_t>().swap(cases_);
    occupees_ = 0;
    pic_ = 0;
    vivantes_ = 0;
  }
  // The room the stamps take, in bytes (the table's or the hash table's).
  std::size_t octets_des_timbres() const {
    return par_id_.capacity() * sizeof(std::uint32_t) + cases_.capacity() * sizeof(std::uint64_t);
  }

 private:
  // 16 bytes: a queue can hold millions of edges.
  struct Case {
    std::uint64_t cle;
    std::uint32_t id, timbre;
  };
  // The smallest (priority, id) on top. Live entries differ in id, so the order in which they
  // leave does not depend on the heap's shape.
  static bool avant(const Case& a, const Case& b) { return a.cle != b.cle ? a.cle < b.cle : a.id < b.id; }
  static constexpr std::size_t D = 4;
  void monter(std::size_t i) const {
    const Case x = tas_[i];
    while (i > 0) {
      const std::size_t parent = (i - 1) / D;
      if (!avant(x, tas_[parent])) break;
      tas_[i] = tas_[parent];
      i = parent;
    }
    tas_[i] = x;
  }
  void descendre(std::size_t i) const {
    const std::size_t n = tas_.size();
    const Case x = tas_[i];
    for (;;) {
      const std::size_t premier = D * i + 1;
      if (premier >= n) break;
      std::size_t m = premier;
      for (std::size_t j = premier + 1; j < std::min(premier + D, n); ++j)
        if (avant(tas_[j], tas_[m])) m = j;
      if (!avant(tas_[m], x)) break;
      tas_[i] = tas_[m];
      i = m;
    }
    tas_[i] = x;
  }
  void retirer_racine() const {
    const Case x = tas_.back();
    tas_.pop_back();
    if (tas_.empty()) return;
    tas_[0] = x;
    descendre(0);
  }
  void tasser() const {
    for (std::size_t i = tas_.size() / D + 1; i-- > 0;)
      if (i < tas_.size()) descendre(i);
  }
  static Prio prio_de(std::uint64_t cle) {
    const std::uint64_t haut = std::uint64_t{1} << 63;
    return Prio{std::bit_cast<double>((cle & haut) != 0 ? cle & ~haut : ~cle)};
  }
  // A bit per hash of the identifiers inserted since the queue was last emptied: a clear bit
  // means the edge is not queued. Bits are only cleared with the whole queue.
  static std::uint64_t bit_du_filtre(std::uint64_t id) { return (id * 0x9E3779B97F4A7C15ULL) >> (64 - 16); }
  bool vivante(const Case& c) const { return timbre(c.id) == c.timbre; }
  // The live head (dead entries dropped from both tops), nullptr when the queue is empty.
  const Case* premiere() const {
    while (!tas_.empty() && !vivante(tas_.front())) retirer_racine();
    while (curseur_ < suite_.size() && !vivante(suite_[curseur_])) ++curseur_;
    const Case* s = curseur_ < suite_.size() ? &suite_[curseur_] : nullptr;
    if (tas_.empty()) return s;
    return s != nullptr && avant(*s, tas_.front()) ? s : &tas_.front();
  }
  std::size_t entrees() const { return tas_.size() + (suite_.size() - curseur_); }
  // Drops the dead entries of both; the run stays sorted.
  void oter_mortes() const {
    std::erase_if(tas_, [this](const Case& c) { return !vivante(c); });
    suite_.erase(suite_.begin(), suite_.begin() + static_cast<std::ptrdiff_t>(curseur_));
    curseur_ = 0;
    std::erase_if(suite_, [this](const Case& c) { return !vivante(c); });
    // The run moved to the front of its room: the room past it holds no entry now.
    if (suite_.capacity() - suite_.size() >= RENDRE_APRES)
      core_types::memoire::rendre_au_systeme(suite_.data() + suite_.size(), suite_.data() + suite_.capacity());
    rendues_ = 0;
  }
  // The run is read once, from its front: the pages of the entries left go back to the system
  // every RENDRE_APRES entries, so that a run of a million candidates does not stand whole
  // beside what the round builds to its end (the pages from the run's start on, since only
  // whole pages go: the page at the edge of the last ones is left to the next time).
  static constexpr std::size_t RENDRE_APRES = std::size_t{1} << 16;
  void rendre_les_lues() {
    if (curseur_ - rendues_ < RENDRE_APRES) return;
    core_types::memoire::rendre_au_systeme(suite_.data(), suite_.data() + curseur_);
    rendues_ = curseur_;
  }
  void compacter() {
    const std::size_t n = entrees();
    if (n < 1024 || n <= 2 * vivantes_) return;
    oter_mortes();
    tasser();
  }
  // Stamps restart from 1 before they wrap: only live entries are kept, numbered afresh.
  void renumeroter() {
    oter_mortes();
    timbres_ = 0;
    for (Case& c : tas_) poser(c.id, c.timbre = ++timbres_);
    for (Case& c : suite_) poser(c.id, c.timbre = ++timbres_);
    tasser();
  }
  // The filter and the table for edge e, before its entry is stored; its new stamp.
  std::uint32_t noter(core_graph::EdgeId e) {
    // A heap entry holds the identifier in 32 bits (the table by identifier is already that long).
    if (e.id > UINT32_MAX)
      core_types::abandon("assertion failed: identifiant d'arete sur plus de 32 bits dans la file");
    if (timbres_ == UINT32_MAX) renumeroter();
    filtre_[bit_du_filtre(e.id) / 64] |= std::uint64_t{1} << (bit_du_filtre(e.id) % 64);
    // The hash table keeps the identifier plus one in 32 bits: the last one needs the table.
    if (hache_ && !creux_ && e.id == UINT32_MAX) vers_table();
    if (hache_) {
      if (timbre(e.id) == 0) ++vivantes_;
      poser(e.id, ++timbres_);
      const std::uint32_t t = timbres_;
      // Queued densely enough over its span: the table takes less room.
      if (!creux_ && occupees_ >= VERS_TABLE_DES && 8 * occupees_ > haut_ - bas_ + 1) vers_table();
      return t;
    }
    if (e.id - base_ >= par_id_.size()) couvrir(e.id);  // below base_ too: the difference wraps
    std::uint32_t& t = par_id_[e.id - base_];
    if (t == 0) ++vivantes_;
    return t = ++timbres_;
  }

  // The stamp of an identifier's live entry, 0 when it is not queued.
  std::uint32_t timbre(std::uint64_t id) const {
    if (!hache_) return id - base_ < par_id_.size() ? par_id_[id - base_] : 0;  // wraps below base_
    if (cases_.empty()) return 0;
    for (std::size_t s = case_de(id);; s = (s + 1) & (cases_.size() - 1)) {
      const std::uint64_t c = cases_[s];
      if (c == 0) return 0;
      if ((c >> 32) == id + 1) return static_cast<std::uint32_t>(c);
    }
  }
  // Sets it (0: no longer queued; the hash table then lets the identifier's slot go).
  void poser(std::uint64_t id, std::uint32_t t) {
    if (!hache_) {
      par_id_[id - base_] = t;
      return;
    }
    if (id >= UINT32_MAX) core_types::abandon("assertion failed: identifiant d'arete sur plus de 32 bits dans la file");
    if (!cases_.empty()) {
      for (std::size_t s = case_de(id); cases_[s] != 0; s = (s + 1) & (cases_.size() - 1))
        if ((cases_[s] >> 32) == id + 1) {
          if (t == 0) {
            oter_case(s);
          } else {
            cases_[s] = (cases_[s] & ~std::uint64_t{UINT32_MAX}) | t;
          }
          return;
        }
    }
    if (t == 0) return;
    if (2 * (occupees_ + 1) > cases_.size()) agrandir_cases();
    std::size_t s = case_de(id);
    while (cases_[s] != 0) s = (s + 1) & (cases_.size() - 1);
    cases_[s] = (id + 1) << 32 | t;
    pic_ = std::max(pic_, ++occupees_);
    bas_ = std::min(bas_, id);
    haut_ = std::max(haut_, id);
  }
  // Backward-shift removal: every later entry of the probe run whose home slot does not lie
  // between the hole (excluded) and it moves back into the hole.
  void oter_case(std::size_t s) {
    const std::size_t masque = cases_.size() - 1;
    for (std::size_t j = (s + 1) & masque; cases_[j] != 0; j = (j + 1) & masque) {
      const std::size_t maison = case_de((cases_[j] >> 32) - 1);
      const bool reste = s <= j ? (s < maison && maison <= j) : (s < maison || maison <= j);
      if (reste) continue;
      cases_[s] = cases_[j];
      s = j;
    }
    cases_[s] = 0;
    --occupees_;
  }
  std::size_t case_de(std::uint64_t id) const {
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ULL) >> 32) & (cases_.size() - 1);
  }
  void agrandir_cases() {
    std::vector<std::uint64_t> anciennes(std::max<std::size_t>(64, 2 * cases_.size()), 0);
    anciennes.swap(cases_);
    for (const std::uint64_t c : anciennes) {
      if (c == 0) continue;
      std::size_t s = case_de((c >> 32) - 1);
      while (cases_[s] != 0) s = (s + 1) & (cases_.size() - 1);
      cases_[s] = c;
    }
  }
  // The table by identifier made to cover id: from id itself when it is empty, else grown
  // upward as a vector grows, or downward by at least its own size (so that identifiers noted in
  // descending order cost a copy each time the table doubles, not one each).
  void couvrir(std::uint64_t id) {
    if (hache_) return;
    if (par_id_.empty()) {
      base_ = id;
      par_id_.assign(1, 0);
      return;
    }
    if (id < base_) {
      const std::uint64_t bas = base_ - std::min(base_, std::max<std::uint64_t>(base_ - id, par_id_.size()));
      std::vector<std::uint32_t> t(static_cast<std::size_t>(base_ - bas) + par_id_.size(), 0);
      std::copy(par_id_.begin(), par_id_.end(), t.begin() + static_cast<std::ptrdiff_t>(base_ - bas));
      par_id_.swap(t);
      base_ = bas;
      return;
    }
    if (id - base_ >= par_id_.size()) par_id_.resize(static_cast<std::size_t>(id - base_) + 1, 0);
  }
  // Called once the queue holds no live edge: every stamp is 0 and every entry dead. A table by
  // identifier, a hash table or entry arrays past 64 Ki entries go back to the allocator (the
  // queue's next edges are new ones: a few thousand, not the whole graph), the stamps to the hash
  // table.
  void rendre_si_grande() {
    constexpr std::size_t GRANDE = std::size_t{1} << 16;
    if (creux_ || (par_id_.size() < GRANDE && cases_.size() < GRANDE && tas_.capacity() < GRANDE &&
                   suite_.capacity() < GRANDE))
      return;
    rendre_table_et_entrees();
  }
  // After an entry left: an emptied queue gives its room back, a table by identifier much larger
  // than the queue gives way to the hash table.
  void apres_depart() {
    if (vivantes_ == 0) {
      rendre_si_grande();
    } else if (!hache_ && par_id_.size() >= VERS_CASES_DES && 32 * vivantes_ < par_id_.size()) {
      vers_cases();
    }
  }
  // The stamps, all 0 or not, move to the hash table, sized for the queued edges.
  void vers_cases() {
    std::vector<std::uint64_t>(std::max<std::size_t>(64, std::bit_ceil(2 * vivantes_ + 2)), 0).swap(cases_);
    oublier_cases();
    hache_ = true;
    for (std::size_t i = 0; i < par_id_.size(); ++i)
      if (par_id_[i] != 0) poser(base_ + i, par_id_[i]);
    std::vector<std::uint32_t>().swap(par_id_);
    base_ = 0;
  }
  // And back to a table covering the identifiers the hash table holds.
  void vers_table() {
    std::vector<std::uint64_t> anciennes;
    anciennes.swap(cases_);
    hache_ = false;
    if (occupees_ > 0) {
      couvrir(bas_);
      couvrir(haut_);
    }
    for (const std::uint64_t c : anciennes)
      if (c != 0) par_id_[(c >> 32) - 1 - base_] = static_cast<std::uint32_t>(c);
    occupees_ = 0;
    pic_ = 0;
  }
  // The table by identifier, the hash table (unless the queue is Creux) and the entry arrays go
  // back to the allocator, the run's cursor and the filter start afresh.
  void rendre_table_et_entrees() {
    std::vector<std::uint32_t>().swap(par_id_);
    base_ = 0;
    if (!creux_) {
      std::vector<std::uint64_t>().swap(cases_);
      oublier_cases();
      hache_ = true;
    }
    std::vector<Case>().swap(tas_);
    std::vector<Case>().swap(suite_);
    curseur_ = 0;
    rendues_ = 0;
    filtre_.fill(0);
  }
  // Emptied at a cost in proportion to what the queue held: a table much larger than that is
  // made again at the size it needed.
  void vider_cases() {
    const std::size_t voulue = std::max<std::size_t>(64, std::bit_ceil(2 * pic_ + 2));
    if (cases_.size() > 4 * voulue) {
      std::vector<std::uint64_t>(voulue, 0).swap(cases_);
    } else {
      std::fill(cases_.begin(), cases_.end(), 0);
    }
    oublier_cases();
  }

  // The hash table's counts and span, for a hash table emptied or given back (the span is only
  // read while the stamps are in the hash table).
  void oublier_cases() {
    occupees_ = 0;
    pic_ = 0;
    bas_ = UINT64_MAX;
    haut_ = 0;
  }

  // The hash table turns into a table from this many queued identifiers on (and an eighth of its
  // span); a table turns into the hash table from this size on (and under a thirty-second of it
  // queued), so that the form does not swing back and forth.
  static constexpr std::size_t VERS_TABLE_DES = std::size_t{1} << 16;
  static constexpr std::size_t VERS_CASES_DES = std::size_t{1} << 20;
  bool creux_ = false;
  bool hache_ = true;  // the stamps are in the hash table (always so when creux_)
  std::vector<std::uint32_t> par_id_;  // the stamps of identifiers base_, base_ + 1, ...
  std::uint64_t base_ = 0;
  // Creux: per slot the identifier plus one (high half, 0 when free) and its stamp (low half).
  std::vector<std::uint64_t> cases_;
  std::size_t occupees_ = 0;  // the queued identifiers, each holding a slot
  std::size_t pic_ = 0;       // the most of them since the hash table was last emptied
  std::uint64_t bas_ = UINT64_MAX, haut_ = 0;  // the lowest and highest identifier it held since
  std::array<std::uint64_t, (1u << 16) / 64> filtre_{};
  mutable std::vector<Case> tas_;
  mutable std::vector<Case> suite_;  // sorted by avant; [curseur_, end) not yet left
  mutable std::size_t curseur_ = 0;
  mutable std::size_t rendues_ = 0;  // the run's entries before it have had their pages given back
  std::size_t vivantes_ = 0;
  std::uint32_t timbres_ = 0;
};

// The insertions and erasures that a queue's handler hears while the queue is not being read,
// applied to it by a thread of its own in the order they were heard. Whoever reads the queue calls
// attendre() first; from then until the next edit the queue is the one direct edits would give.
class FileEffacableDifferee {
 public:
  explicit FileEffacableDifferee(FileEffacable& file);
  ~FileEffacableDifferee();  // applies what is still pending
  FileEffacableDifferee(const FileEffacableDifferee&) = delete;
  FileEffacableDifferee& operator=(const FileEffacableDifferee&) = delete;

  void inserer(core_graph::EdgeId e, double p) { noter({e.id, p, false}); }
  void effacer(core_graph::EdgeId e) { noter({e.id, 0.0, true}); }
  // Every edit noted so far is in the queue.
  void attendre();

 private:
  struct Edition {
    std::uint64_t id;
    double p;
    bool efface;
  };
  // Edits are handed to the thread by lots of this many; fewer wait for the next read.
  static constexpr std::size_t LOT = 4096;
  struct Partage;
  void noter(Edition x) {
    lot_.push_back(x);
    if (lot_.size() >= LOT) confier();
  }
  void confier();
  static void appliquer(FileEffacable& f, const std::vector<Edition>& lot);

  FileEffacable* file_;
  std::vector<Edition> lot_;
  std::unique_ptr<Partage> partage_;
  bool confie_ = false;  // a lot was handed to the thread since the last attendre()
};

// One exclusive user of a shared single-threaded state at a time; a second borrow is a
// programming fault that ends the process.
class Emprunt {
 public:
  // In line: every edit the handlers hear takes one (a few dozen a gluing).
  explicit Emprunt(bool& drapeau) : drapeau_(drapeau) {
    if (drapeau_) core_types::abandon("already borrowed: BorrowMutError");
    drapeau_ = true;
  }
  ~Emprunt() { drapeau_ = false; }
  Emprunt(const Emprunt&) = delete;
  Emprunt& operator=(const Emprunt&) = delete;

 private:
  bool& drapeau_;
};

}  // namespace orvan::graphasm::simplification
