#include "orvan/graphasm/paired_info/kmer_mapper.hpp"

#include <fmt/format.h>
#include <sys/mman.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::paired_info {

namespace {
using carte_kmers::marque_de;
using carte_kmers::TextePacke;
using core_types::CleKmer;
constexpr std::size_t SOUS_CARTES = CarteReferencee::SOUS_CARTES;

// The functions below run once or more for every window a glue maps: their word count (one to
// four) is a constant of each form, so that their loops unroll; `selon_mots` picks the form.
using core_types::rtseq::selon_mots;

// The k bases of a packed text from position p, as RtSeq::from_acgt packs them.
template <std::size_t N>
CleKmer fenetre_du_texte_n(const std::uint64_t* mots, std::size_t p, std::size_t k) {
  CleKmer c;
  const std::uint64_t* w = mots + p / 32;
  const unsigned d = static_cast<unsigned>(2 * (p % 32));
  // The next word's share in two shifts, so that d = 0 needs no branch.
  for (std::size_t j = 0; j < N; ++j) c.mots[j] = (w[j] >> d) | ((w[j + 1] << 1) << (63 - d));
  c.mots[N - 1] &= core_types::rtseq::masque_dernier(k);
  return c;
}

// The same for a window of the log. The lookups of the next lot read the log while the decisions
// of a lot append to it: its last words are read and written through relaxed atomic accesses
// (plain moves on this target), the bits a window reads being those already written.
inline std::uint64_t lire_mot(const std::uint64_t* w) { return __atomic_load_n(w, __ATOMIC_RELAXED); }

template <std::size_t N>
CleKmer fenetre_du_journal_n(const std::uint64_t* w, std::size_t d32, std::size_t k) {
  CleKmer c;
  const unsigned d = static_cast<unsigned>(2 * d32);
  for (std::size_t j = 0; j < N; ++j) c.mots[j] = (lire_mot(&w[j]) >> d) | ((lire_mot(&w[j + 1]) << 1) << (63 - d));
  c.mots[N - 1] &= core_types::rtseq::masque_dernier(k);
  return c;
}

CleKmer fenetre_du_texte(const std::uint64_t* mots, std::size_t p, std::size_t k, std::size_t n) {
  return selon_mots(n, [&](auto N) { return fenetre_du_texte_n<N>(mots, p, k); });
}

// The reverse complement of a key of k bases, as RtSeq::complement_view gives it.
template <std::size_t N>
CleKmer complement_n(const CleKmer& c, std::size_t k) {
  CleKmer r;
  for (std::size_t j = 0; j < N; ++j) r.mots[j] = core_types::rtseq::paires_a_rebours(~c.mots[N - 1 - j]);
  const unsigned d = static_cast<unsigned>(2 * (32 * N - k));
  if (d != 0) {
    for (std::size_t j = 0; j + 1 < N; ++j) r.mots[j] = (r.mots[j] >> d) | (r.mots[j + 1] << (64 - d));
    r.mots[N - 1] >>= d;
  }
  r.mots[N - 1] &= core_types::rtseq::masque_dernier(k);
  return r;
}

unsigned base_du_texte(const std::uint64_t* mots, std::size_t i) {
  return static_cast<unsigned>(mots[i / 32] >> (2 * (i % 32))) & 3;
}

// Packs a text of letters (codes as RtSeq::from_acgt reads them) into `mots`.
void emballer(std::string_view texte, std::vector<std::uint64_t>& mots) {
  mots.assign(texte.size() / 32 + 2, 0);
  for (std::size_t i = 0; i < texte.size(); ++i)
    mots[i / 32] |= std::uint64_t{core_types::dignucl_total(texte[i])} << (2 * (i % 32));
}

// Copies the bases of a view into `mots`, a word at a time.
void emballer(const core_types::Sequence& texte, std::vector<std::uint64_t>& mots) {
  const std::size_t n = (texte.len() + 31) / 32;
  mots.resize(n + 1);
  for (std::size_t i = 0; i < n; ++i) mots[i] = texte.mot_a(32 * i);
  mots[n] = 0;
}

template <std::size_t N>
std::uint64_t hacher_mots_n(const CleKmer& cle) {
  std::uint64_t h = 0;
  for (std::size_t j = 0; j < N; ++j) h = core_types::melanger(h ^ cle.mots[j]) + core_types::NOMBRE_OR;
  return core_types::melanger(h);
}

std::uint64_t hacher_mots(const CleKmer& cle, std::size_t n) {
  return selon_mots(n, [&](auto N) { return hacher_mots_n<N>(cle); });
}

// Backward-shift removal: the entry at slot j stays when its home slot lies between the hole i
// (excluded) and j, along the probe run.
bool reste_en_place(std::size_t i, std::size_t j, std::size_t maison) {
  return i <= j ? (i < maison && maison <= j) : (i < maison || maison <= j);
}

}  // namespace

// ---- CarteCompacte ----

CarteCompacte::CarteCompacte(std::size_t k) : k_(k), n_(core_types::rtseq::mots_utiles(k)), sous_(SOUS_CARTES) {
  if (k < 1 || k > core_types::MAX_K) core_types::abandon(fmt::format("taille de clé hors limites : {}", k));
}

std::uint64_t CarteCompacte::hacher(const CleKmer& cle) const { return hacher_mots(cle, n_); }

CleKmer CarteCompacte::lire(const std::uint64_t* w) const {
  CleKmer c;
  std::copy_n(w, n_, c.mots.begin());
  return c;
}

std::pair<std::size_t, bool> CarteCompacte::chercher(const SousCarte& s, const CleKmer& cle, std::uint64_t h) const {
  const std::size_t masque = s.occupee.size() - 1;
  const std::uint8_t marque = marque_de(h);
  std::size_t i = static_cast<std::size_t>(h) & masque;
  while (s.occupee[i]) {
    // Only a slot of the same mark can hold the key: the others cost no read of their words.
    if (s.occupee[i] == marque) {
      // A word loop the compiler keeps inline (the keys are one to four words).
      const std::uint64_t* w = &s.mots[2 * n_ * i];
      bool egale = true;
      for (std::size_t j = 0; j < n_; ++j) egale &= w[j] == cle.mots[j];
      if (egale) return {i, true};
    }
    i = (i + 1) & masque;
  }
  return {i, false};
}

void CarteCompacte::precharger(const CleKmer& brute) const {
  const CleKmer cle = CleKmer::depuis_mots(brute.mots, k_);
  const std::uint64_t h = hacher(cle);
  const SousCarte& s = sous_[h >> 56];
  if (s.occupee.empty()) return;
  const std::size_t i = static_cast<std::size_t>(h) & (s.occupee.size() - 1);
  __builtin_prefetch(&s.occupee[i]);
  __builtin_prefetch(&s.mots[2 * n_ * i]);
}

std::optional<CleKmer> CarteCompacte::get(const CleKmer& brute) const {
  const CleKmer cle = CleKmer::depuis_mots(brute.mots, k_);
  const std::uint64_t h = hacher(cle);
  const SousCarte& s = sous_[h >> 56];
  if (s.len == 0) return std::nullopt;
  const auto [i, trouve] = chercher(s, cle, h);
  if (!trouve) return std::nullopt;
  return lire(&s.mots[2 * n_ * i + n_]);
}

void CarteCompacte::agrandir(SousCarte& s) {
  const std::size_t cap = s.occupee.empty() ? 16 : 2 * s.occupee.size();
  SousCarte t;
  t.mots.assign(cap * 2 * n_, 0);
  t.occupee.assign(cap, 0);
  for (std::size_t i = 0; i < s.occupee.size(); ++i) {
    if (!s.occupee[i]) continue;
    const CleKmer c = lire(&s.mots[2 * n_ * i]);
    const std::uint64_t h = hacher(c);
    const auto [j, trouve] = chercher(t, c, h);
    (void)trouve;
    std::copy_n(&s.mots[2 * n_ * i], 2 * n_, &t.mots[2 * n_ * j]);
    t.occupee[j] = marque_de(h);
  }
  t.len = s.len;
  s = std::move(t);
}

void CarteCompacte::insert(const CleKmer& brute, const CleKmer& valeur) {
  const CleKmer cle = CleKmer::depuis_mots(brute.mots, k_);
  const CleKmer v = CleKmer::depuis_mots(valeur.mots, k_);
  const std::uint64_t h = hacher(cle);
  SousCarte& s = sous_[h >> 56];
  // At most seven eighths full, so every probe run ends on a free slot; the marks keep the longer
  // runs cheap (a probe reads the words of the slots of its own mark only), and a map of millions
  // of windows takes half the memory it would at three quarters.
  if (carte_kmers::doit_grandir(s.len, s.occupee.size())) agrandir(s);
  const auto [i, trouve] = chercher(s, cle, h);
  std::copy_n(v.mots.begin(), n_, &s.mots[2 * n_ * i + n_]);
  if (trouve) return;
  std::copy_n(cle.mots.begin(), n_, &s.mots[2 * n_ * i]);
  s.occupee[i] = marque_de(h);
  ++s.len;
  ++len_;
}

bool CarteCompacte::retirer(const CleKmer& brute) {
  const CleKmer cle = CleKmer::depuis_mots(brute.mots, k_);
  const std::uint64_t h = hacher(cle);
  SousCarte& s = sous_[h >> 56];
  if (s.len == 0) return false;
  auto [i, trouve] = chercher(s, cle, h);
  if (!trouve) return false;
  const std::size_t masque = s.occupee.size() - 1;
  // Move back every later entry of the run whose home slot does not lie between the hole and it.
  for (std::size_t j = (i + 1) & masque; s.occupee[j]; j = (j + 1) & masque) {
    const std::size_t maison = static_cast<std::size_t>(hacher(lire(&s.mots[2 * n_ * j]))) & masque;
    const bool reste = reste_en_place(i, j, maison);
    if (reste) continue;
    std::copy_n(&s.mots[2 * n_ * j], 2 * n_, &s.mots[2 * n_ * i]);
    s.occupee[i] = s.occupee[j];
    i = j;
  }
  s.occupee[i] = 0;
  --s.len;
  --len_;
  return true;
}

// ---- CarteReferencee ----

namespace {
constexpr std::size_t GRANDE_PAGE = std::size_t{2} << 20;
#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;
#endif
}  // namespace

// Sub-map i's one-word slots at capacity c are words i*c to (i+1)*c of the region of capacity c:
// memory reserved when the first sub-map reaches c, touched as the sub-maps fill it, handed back
// to the system as each sub-map leaves it, released when the last one has. Once every sub-map of
// a large page of a region has come in, the page is turned into one large page: the slots are
// read at random, and the address translations of 4 KiB pages would cost as much as the reads.
// Sub-maps growing side by side share the regions' counts under a lock; the page advices, which
// take long, go outside it.
class CarteReferencee::Etages {
 public:
  Etages() = default;
  Etages(const Etages&) = delete;
  Etages& operator=(const Etages&) = delete;
  ~Etages() {
    for (Etage& e : etages_) liberer(e);
  }

  // Sub-map i's slots at capacity c, all 0.
  std::uint64_t* prendre(std::size_t i, std::size_t c) {
    const std::lock_guard<std::mutex> verrou(mutex_);
    Etage& e = etage(c);
    if (e.debut == nullptr) {
      // One large page more, so that the region can start on one.
      e.reservee = SOUS_CARTES * c * sizeof(std::uint64_t) + GRANDE_PAGE;
      void* p = ::mmap(nullptr, e.reservee, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) core_types::abandon("mémoire refusée pour la carte des k-mers");
      e.zone = static_cast<std::uint8_t*>(p);
      const auto adresse = reinterpret_cast<std::uintptr_t>(p);
      e.debut = e.zone + ((GRANDE_PAGE - adresse % GRANDE_PAGE) % GRANDE_PAGE);
      const std::size_t par_page = std::max<std::size_t>(1, GRANDE_PAGE / (c * sizeof(std::uint64_t)));
      e.venues.assign((SOUS_CARTES + par_page - 1) / par_page, 0);
      e.parties.assign(e.venues.size(), 0);
    }
    ++e.presentes;
    return reinterpret_cast<std::uint64_t*>(e.debut) + i * c;
  }
  // Sub-map i's slots at capacity c are filled.
  void rempli(std::size_t i, std::size_t c) {
    const std::size_t octets = c * sizeof(std::uint64_t);
    // Small regions stay in the address caches anyway.
    if (octets < SEUIL) return;
    std::uint8_t* debut = nullptr;
    std::size_t longueur = 0;
    {
      const std::lock_guard<std::mutex> verrou(mutex_);
      Etage& e = etage(c);
      if (octets >= GRANDE_PAGE) {
        debut = e.debut + i * octets;
        longueur = octets - octets % GRANDE_PAGE;
      } else {
        const std::size_t par_page = GRANDE_PAGE / octets, page = i / par_page;
        if (++e.venues[page] == par_page && e.parties[page] == 0) {
          debut = e.debut + page * GRANDE_PAGE;
          longueur = GRANDE_PAGE;
        }
      }
    }
    // A failure (no large page free) leaves the small pages, which work as well. The region stays
    // while sub-map i is in it.
    if (longueur > 0) ::madvise(debut, longueur, MADV_COLLAPSE);
  }
  // Sub-map i leaves capacity c.
  void rendre(std::size_t i, std::size_t c) {
    const std::lock_guard<std::mutex> verrou(mutex_);
    Etage& e = etage(c);
    const std::size_t octets = c * sizeof(std::uint64_t);
    if (octets >= SEUIL && octets < GRANDE_PAGE) ++e.parties[i / (GRANDE_PAGE / octets)];
    if (--e.presentes == 0) {
      liberer(e);
      return;
    }
    // Whole system pages only (the smallest capacities share theirs).
    core_types::memoire::rendre_au_systeme(e.debut + i * octets, e.debut + (i + 1) * octets);
  }

 private:
  static constexpr std::size_t SEUIL = std::size_t{64} << 10;
  struct Etage {
    std::uint8_t* zone = nullptr;   // as reserved
    std::uint8_t* debut = nullptr;  // on a large page
    std::size_t reservee = 0, presentes = 0;
    std::vector<std::uint16_t> venues, parties;  // per large page, the sub-maps come and gone
  };
  Etage& etage(std::size_t c) {
    const auto n = static_cast<std::size_t>(std::countr_zero(c));
    if (etages_.size() <= n) etages_.resize(n + 1);
    return etages_[n];
  }
  static void liberer(Etage& e) {
    if (e.zone != nullptr) ::munmap(e.zone, e.reservee);
    e = Etage{};
  }
  std::vector<Etage> etages_;
  std::mutex mutex_;
};

CarteReferencee::~CarteReferencee() = default;
CarteReferencee::CarteReferencee(CarteReferencee&&) noexcept = default;
CarteReferencee& CarteReferencee::operator=(CarteReferencee&&) noexcept = default;

CarteReferencee::CarteReferencee(std::size_t k, unsigned bits_etroits)
    : k_(k),
      n_(core_types::rtseq::mots_utiles(k)),
      bits_max_(bits_etroits + 1),
      sous_(SOUS_CARTES),
      etages_(std::make_unique<Etages>()) {
  if (k < 1 || k > core_types::MAX_K) core_types::abandon(fmt::format("taille de clé hors limites : {}", k));
  if (bits_etroits < 1 || bits_etroits > BITS_ETROITS)
    core_types::abandon("assertion failed: largeur des positions de la carte des k-mers");
  // Four bits short of the limit at first: each widening rewrites every slot, so the first ones
  // come while the map is small. References of at least 10 bits leave a mark of at most 44 bits,
  // all taken from the hash.
  bits_ = std::min(bits_max_, bits_max_ > 14 ? bits_max_ - 4 : 10u);
  bits_marque_ = 64 - 2 * bits_;
  masque_ = (std::uint64_t{1} << bits_) - 1;
  masque_marque_ = (std::uint64_t{1} << bits_marque_) - 1;
}

CarteReferencee::Placement CarteReferencee::journaliser(TextePacke ancien, TextePacke nouveau) {
  if (ancien.len < k_ || nouveau.len < k_) core_types::abandon("assertion failed: fenetre dans le texte");
  if (dernier_ && dernier_->taille_ancien == ancien.len && dernier_->taille_nouveau == nouveau.len &&
      inverse_au_journal(ancien, dernier_->ancien) && inverse_au_journal(nouveau, dernier_->nouveau)) {
    // Window j of a reverse complement is the reverse complement of the window that ends j
    // bases before the end of the logged text.
    const Placement p{dernier_->ancien + ancien.len - k_, dernier_->nouveau + nouveau.len - k_, true};
    dernier_.reset();
    return p;
  }
  const std::uint64_t a = journaliser(ancien);
  const std::uint64_t n = journaliser(nouveau);
  dernier_ = Dernier{a, ancien.len, n, nouveau.len};
  return Placement{a, n, false};
}

bool CarteReferencee::reserver_journal(std::uint64_t bases) {
  const std::uint64_t fin = bases_ + bases;
  if (!large_ && fin > (masque_ >> 1) + 1) return false;
  // The last word written and the one after it.
  journal_.reserve(static_cast<std::size_t>(((fin / 32 + 1) >> BITS_BLOC) + 1));
  return true;
}

std::uint64_t CarteReferencee::bases_du_journal(std::uint64_t position, std::size_t n) const {
  // The second word is at most the first of the repeated ones past the end of a block.
  const std::uint64_t mot = position / 32;
  const std::uint64_t* w = &journal_[mot >> BITS_BLOC][mot & (MOTS_BLOC - 1)];
  const unsigned d = static_cast<unsigned>(2 * (position % 32));
  return ((lire_mot(&w[0]) >> d) | ((lire_mot(&w[1]) << 1) << (63 - d))) & core_types::rtseq::masque_dernier(n);
}

bool CarteReferencee::inverse_au_journal(TextePacke texte, std::uint64_t debut) const {
  const std::uint64_t n = texte.len;
  // 32 bases at a time: bases d.. of the text against the logged ones that end n - d bases after
  // `debut`, read backwards and complemented.
  for (std::uint64_t d = 0; d < n; d += 32) {
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(32, n - d));
    const std::uint64_t journal = bases_du_journal(debut + n - d - m, m);
    const std::uint64_t inverse =
        (core_types::rtseq::paires_a_rebours(~journal) >> (2 * (32 - m))) & core_types::rtseq::masque_dernier(m);
    if ((texte.mots[d / 32] & core_types::rtseq::masque_dernier(m)) != inverse) return false;
  }
  return true;
}

std::uint64_t CarteReferencee::journaliser(TextePacke texte) {
  const std::uint64_t debut = bases_;
  // A reference is a position and a bit.
  if (bases_ + texte.len >= (std::uint64_t{1} << (8 * OCTETS_REF - 1)))
    core_types::abandon("assertion failed: journal de la carte des k-mers plein");
  // Every position of the log must fit the slots.
  while (!large_ && bases_ + texte.len > (masque_ >> 1) + 1) {
    if (bits_ < bits_max_)
      retrecir_marques();
    else
      elargir();
  }
  // A word of the text at a time, shifted into the one or two log words it lands in.
  for (std::size_t d = 0; d < texte.len; d += 32) {
    const std::size_t m = std::min<std::size_t>(32, texte.len - d);
    const std::uint64_t w = texte.mots[d / 32] & core_types::rtseq::masque_dernier(m);
    const std::uint64_t mot = bases_ / 32;
    const unsigned b = static_cast<unsigned>(2 * (bases_ % 32));
    ajouter_au_journal(mot, w << b);
    if (b != 0 && 2 * m > 64 - b) ajouter_au_journal(mot + 1, w >> (64 - b));
    bases_ += m;
  }
  return debut;
}

namespace {
constexpr std::size_t PETITE_PAGE = 4096;
// A block and the page of the words that repeat the next one's.
constexpr std::size_t OCTETS_BLOC = GRANDE_PAGE + PETITE_PAGE;
}  // namespace

CarteReferencee::Bloc CarteReferencee::nouveau_bloc() {
  static_assert(MOTS_BLOC * sizeof(std::uint64_t) == GRANDE_PAGE);
  static_assert(MOTS_REPETES * sizeof(std::uint64_t) <= PETITE_PAGE);
  // A large page more than the block, so that it can start on one; the rest goes back at once.
  void* p = ::mmap(nullptr, OCTETS_BLOC + GRANDE_PAGE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) core_types::abandon("mémoire refusée pour la carte des k-mers");
  auto* zone = static_cast<std::uint8_t*>(p);
  const std::size_t avant = (GRANDE_PAGE - reinterpret_cast<std::uintptr_t>(p) % GRANDE_PAGE) % GRANDE_PAGE;
  if (avant > 0) ::munmap(zone, avant);
  ::munmap(zone + avant + OCTETS_BLOC, GRANDE_PAGE - avant);
  // The log fills its blocks in order, so the large page is soon used whole. Refused, the block
  // stays on small pages, which work as well.
  ::madvise(zone + avant, GRANDE_PAGE, MADV_HUGEPAGE);
  return Bloc(reinterpret_cast<std::uint64_t*>(zone + avant));
}

void CarteReferencee::RendreBloc::operator()(std::uint64_t* bloc) const { ::munmap(bloc, OCTETS_BLOC); }

void CarteReferencee::ajouter_au_journal(std::uint64_t mot, std::uint64_t bits) {
  const std::uint64_t bloc = mot >> BITS_BLOC, place = mot & (MOTS_BLOC - 1);
  while (journal_.size() <= bloc) journal_.push_back(nouveau_bloc());
  const auto ajouter = [bits](std::uint64_t* w) { __atomic_store_n(w, lire_mot(w) | bits, __ATOMIC_RELAXED); };
  ajouter(&journal_[bloc][place]);
  if (bloc > 0 && place < MOTS_REPETES) ajouter(&journal_[bloc - 1][MOTS_BLOC + place]);
}

CleKmer CarteReferencee::fenetre(std::uint64_t renvoi) const {
  const std::uint64_t position = renvoi >> 1;
  // A window of n words starting inside a word reads n + 1 words: at most the repeated ones past
  // the end of its block.
  const std::uint64_t mot = position / 32;
  const std::uint64_t* w = &journal_[mot >> BITS_BLOC][mot & (MOTS_BLOC - 1)];
  return selon_mots(n_, [&](auto N) {
    const CleKmer c = fenetre_du_journal_n<N>(w, position % 32, k_);
    return (renvoi & 1) != 0 ? complement_n<N>(c, k_) : c;
  });
}

std::uint64_t CarteReferencee::hacher(const CleKmer& cle) const { return hacher_mots(cle, n_); }

void CarteReferencee::occuper(SousCarte& s, std::size_t i, std::uint64_t marque, std::uint64_t cle_ref,
                              std::uint64_t valeur_ref) const {
  if (!large_) {
    s.cases[i] = marque | (cle_ref << bits_marque_) | (valeur_ref << (bits_marque_ + bits_));
    return;
  }
  poser_ref(s, i, 0, cle_ref);
  poser_ref(s, i, 1, valeur_ref);
  s.occupee[i] = static_cast<std::uint8_t>(marque);
}

void CarteReferencee::deplacer(SousCarte& s, std::size_t i, std::size_t j) const {
  if (!large_) {
    s.cases[i] = s.cases[j];
    return;
  }
  std::memcpy(&s.refs[2 * OCTETS_REF * i], &s.refs[2 * OCTETS_REF * j], 2 * OCTETS_REF);
  s.occupee[i] = s.occupee[j];
}

void CarteReferencee::liberer(SousCarte& s, std::size_t i) const {
  if (!large_)
    s.cases[i] = 0;
  else
    s.occupee[i] = 0;
}

std::pair<std::size_t, bool> CarteReferencee::chercher(const SousCarte& s, const CleKmer& cle, std::uint64_t h) const {
  const std::size_t masque = s.capacite - 1;
  const std::uint64_t voulue = marque_voulue(h);
  std::size_t i = static_cast<std::size_t>(h) & masque;
  if (!large_) {
    // The mark and the key's reference come from one word.
    const std::uint64_t* cases = s.cases;
    while (const std::uint64_t c = cases[i]) {
      if ((c & masque_marque_) == voulue && fenetre((c >> bits_marque_) & masque_) == cle) return {i, true};
      i = (i + 1) & masque;
    }
    return {i, false};
  }
  while (const std::uint8_t m = s.occupee[i]) {
    if (m == voulue && fenetre(ref(s, i, 0)) == cle) return {i, true};
    i = (i + 1) & masque;
  }
  return {i, false};
}

CarteReferencee::Orientee CarteReferencee::orienter(const CleKmer& x) const {
  return selon_mots(n_, [&](auto N) {
    Orientee o{x, complement_n<N>(x, k_)};
    // The smaller as an integer, top word first.
    for (std::size_t j = N; j-- > 0;) {
      if (o.inverse.mots[j] != x.mots[j]) {
        o.renversee = o.inverse.mots[j] < x.mots[j];
        return o;
      }
    }
    o.palindrome = true;
    return o;
  });
}

std::uint64_t CarteReferencee::hachage(const CleKmer& cle) const { return hacher(orienter(cle).canonique()); }

std::optional<std::uint64_t> CarteReferencee::valeur_dans(const SousCarte& s, const Orientee& o, std::uint64_t h) const {
  if (s.len > 0) {
    const auto [i, trouve] = chercher(s, o.canonique(), h);
    if (trouve) return o.renversee ? ref(s, i, 1) ^ 1 : ref(s, i, 1);
  }
  if (const std::uint64_t* v = s.apart.trouver(o.x, hache_apart(h, o.renversee))) return *v;
  return std::nullopt;
}

std::optional<std::uint64_t> CarteReferencee::valeur_hachee(const CleKmer& cle, std::uint64_t h) const {
  return valeur_dans(sous_[h >> 56], orienter(cle), h);
}

void CarteReferencee::insert_hache(const Orientee& o, std::uint64_t h, std::uint64_t cle_ref,
                                   std::uint64_t valeur_ref) {
  if (inserer_dans(sous_[h >> 56], o, h, cle_ref, valeur_ref)) ++len_;
}

std::size_t CarteReferencee::len_apart() const {
  std::size_t n = 0;
  for (const SousCarte& s : sous_) n += s.apart.len();
  return n;
}

void CarteReferencee::precharger(const CleKmer& brute) const {
  precharger_hache(hacher(CleKmer::depuis_mots(brute.mots, k_)));
}

std::optional<std::uint64_t> CarteReferencee::valeur_de(const CleKmer& brute) const {
  const Orientee o = orienter(CleKmer::depuis_mots(brute.mots, k_));
  const std::uint64_t h = hacher(o.canonique());
  return valeur_dans(sous_[h >> 56], o, h);
}

namespace {
// A sub-map's new slots at least this large are mapped before its rehash fills them.
constexpr std::size_t SEUIL_PREPARATION = std::size_t{64} << 10;
}  // namespace

void CarteReferencee::agrandir(SousCarte& s) {
  const std::size_t cap = s.capacite == 0 ? 16 : 2 * s.capacite;
  SousCarte t;
  t.capacite = cap;
  if (large_) {
    t.refs.assign(cap * 2 * OCTETS_REF, 0);
    t.occupee.assign(cap, 0);
  } else {
    t.cases = etages_->prendre(static_cast<std::size_t>(&s - sous_.data()), cap);
    // Fresh pages, and the rehash below writes keys into every one of them (7/16 of the slots,
    // spread by the hash): mapped in one call, not one fault per page in the loop.
    if (cap * sizeof(std::uint64_t) >= SEUIL_PREPARATION)
      core_types::memoire::preparer_en_parallele(t.cases, t.cases + cap);
  }
  const std::size_t masque = cap - 1;
  // The keys' windows are read from the log at random: each starts loading some slots ahead.
  constexpr std::size_t AVANCE = 32;
  const auto precharger_fenetre = [&](std::size_t i) {
    if (i >= s.capacite || !marque(s, i)) return;
    const std::uint64_t mot = (ref(s, i, 0) >> 1) / 32;
    const std::uint64_t* w = &journal_[mot >> BITS_BLOC][mot & (MOTS_BLOC - 1)];
    __builtin_prefetch(w);
    __builtin_prefetch(w + n_);
  };
  for (std::size_t i = 0; i < AVANCE; ++i) precharger_fenetre(i);
  for (std::size_t i = 0; i < s.capacite; ++i) {
    precharger_fenetre(i + AVANCE);
    if (!marque(s, i)) continue;
    // Keys are distinct, so the first free slot of the run is the key's place.
    const std::uint64_t h = hacher(fenetre(ref(s, i, 0)));
    std::size_t j = static_cast<std::size_t>(h) & masque;
    while (marque(t, j)) j = (j + 1) & masque;
    occuper(t, j, marque_voulue(h), ref(s, i, 0), ref(s, i, 1));
  }
  t.len = s.len;
  if (!large_) {
    const std::size_t i = static_cast<std::size_t>(&s - sous_.data());
    if (s.cases != nullptr) etages_->rendre(i, s.capacite);
    etages_->rempli(i, cap);
  }
  t.cles = s.cles;
  t.apart = std::move(s.apart);
  s = std::move(t);
}

void CarteReferencee::retrecir_marques() {
  const unsigned bits = bits_ + 1, bits_marque = bits_marque_ - 2;
  const std::uint64_t masque = (std::uint64_t{1} << bits) - 1, masque_marque = (std::uint64_t{1} << bits_marque) - 1;
  // The mark's hash bits are the low ones of the present mark. Each slot is rewritten alone, the
  // sub-maps side by side on the pool: no lookup reads the map meanwhile (a lot's lookups go beside
  // its decisions only when the log has room for them without this).
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, SOUS_CARTES, 8), [&](const auto& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      SousCarte& s = sous_[q];
      for (std::size_t i = 0; i < s.capacite; ++i) {
        std::uint64_t& c = s.cases[i];
        if (c == 0) continue;
        const std::uint64_t cle = ref_de(c, 0), valeur = ref_de(c, 1);
        const std::uint64_t m = ((masque_marque >> 1) + 1) | (c & (masque_marque >> 1));
        c = m | (cle << bits_marque) | (valeur << (bits_marque + bits));
      }
    }
  });
  bits_ = bits;
  bits_marque_ = bits_marque;
  masque_ = masque;
  masque_marque_ = masque_marque;
}

void CarteReferencee::elargir() {
  for (SousCarte& s : sous_) {
    std::vector<std::uint8_t> refs(s.capacite * 2 * OCTETS_REF, 0), occupee(s.capacite, 0);
    for (std::size_t i = 0; i < s.capacite; ++i) {
      if (!marque(s, i)) continue;
      const std::uint64_t c = ref(s, i, 0), v = ref(s, i, 1);
      std::memcpy(&refs[2 * OCTETS_REF * i], &c, OCTETS_REF);
      std::memcpy(&refs[2 * OCTETS_REF * i + OCTETS_REF], &v, OCTETS_REF);
      // The wide form's marks hold more bits of the hash.
      occupee[i] = carte_kmers::marque_de(hacher(fenetre(c)));
    }
    s.refs = std::move(refs);
    s.occupee = std::move(occupee);
    if (s.cases != nullptr) etages_->rendre(static_cast<std::size_t>(&s - sous_.data()), s.capacite);
    s.cases = nullptr;
  }
  large_ = true;
}

void CarteReferencee::entrer(SousCarte& s, const CleKmer& canonique, std::uint64_t h, std::uint64_t cle_ref,
                             std::uint64_t valeur_ref) {
  if (carte_kmers::doit_grandir(s.len, s.capacite)) agrandir(s);
  const auto [i, trouve] = chercher(s, canonique, h);
  (void)trouve;
  occuper(s, i, marque_voulue(h), cle_ref, valeur_ref);
  ++s.len;
}

// A window and its reverse complement share a slot while each one's value is the reverse
// complement of the other's (a glue, then its conjugate): the slot holds the smaller window and
// its value. A window alone, or whose value does not mirror its reverse complement's, is held
// apart with its reverse complement, if present. A window that is its own reverse complement
// always has a slot of its own.
bool CarteReferencee::inserer_dans(SousCarte& s, const Orientee& o, std::uint64_t h, std::uint64_t cle_ref,
                                   std::uint64_t valeur_ref) {
  const std::uint64_t h_x = hache_apart(h, o.renversee), h_inverse = hache_apart(h, !o.renversee);
  if (s.len > 0) {
    const auto [i, trouve] = chercher(s, o.canonique(), h);
    if (trouve) {
      if (o.palindrome) {
        poser_ref(s, i, 1, valeur_ref);
        return false;
      }
      const std::uint64_t v_inverse = o.renversee ? ref(s, i, 1) : ref(s, i, 1) ^ 1;
      if (coherentes(valeur_ref, v_inverse)) {
        poser_ref(s, i, 1, o.renversee ? valeur_ref ^ 1 : valeur_ref);
        return false;
      }
      vider_case(s, i);
      s.apart.poser(o.x, h_x, valeur_ref);
      s.apart.poser(o.inverse, h_inverse, v_inverse);
      return false;
    }
  }
  if (o.palindrome) {
    entrer(s, o.x, h, cle_ref, valeur_ref);
    ++s.cles;
    return true;
  }
  if (const std::uint64_t* v = s.apart.trouver(o.inverse, h_inverse); v != nullptr && coherentes(valeur_ref, *v)) {
    const bool nouvelle = !s.apart.retirer(o.x, h_x);
    s.apart.retirer(o.inverse, h_inverse);
    if (o.renversee)
      entrer(s, o.inverse, h, cle_ref ^ 1, valeur_ref ^ 1);
    else
      entrer(s, o.x, h, cle_ref, valeur_ref);
    if (nouvelle) ++s.cles;
    return nouvelle;
  }
  const bool nouvelle = s.apart.poser(o.x, h_x, valeur_ref);
  if (nouvelle) ++s.cles;
  return nouvelle;
}

void CarteReferencee::insert(const CleKmer& brute, std::uint64_t cle_ref, std::uint64_t valeur_ref) {
  const Orientee o = orienter(CleKmer::depuis_mots(brute.mots, k_));
  const std::uint64_t h = hacher(o.canonique());
  if (inserer_dans(sous_[h >> 56], o, h, cle_ref, valeur_ref)) ++len_;
}

bool CarteReferencee::retirer(const CleKmer& brute) {
  const Orientee o = orienter(CleKmer::depuis_mots(brute.mots, k_));
  const std::uint64_t h = hacher(o.canonique());
  if (!retirer_de(sous_[h >> 56], o, h)) return false;
  --len_;
  return true;
}

void CarteReferencee::appliquer(std::vector<std::vector<Changement>>& par_sous_carte) {
  if (par_sous_carte.size() != SOUS_CARTES) core_types::abandon("assertion failed: listes de la carte des k-mers");
  // Each sub-map is one task's alone; its changes come in their order.
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, SOUS_CARTES, 8), [&](const auto& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      SousCarte& s = sous_[i];
      const std::vector<Changement>& liste = par_sous_carte[i];
      // The slots are read at random: each change starts loading its slot some changes ahead.
      constexpr std::size_t AVANCE = 8;
      for (std::size_t n = 0; n < std::min(AVANCE, liste.size()); ++n) precharger_hache(liste[n].h);
      for (std::size_t n = 0; n < liste.size(); ++n) {
        if (n + AVANCE < liste.size()) precharger_hache(liste[n + AVANCE].h);
        const Changement& c = liste[n];
        const Orientee o = orienter(c.cle);
        if (c.retrait)
          retirer_de(s, o, c.h);
        else
          inserer_dans(s, o, c.h, c.cle_ref, c.valeur_ref);
      }
      par_sous_carte[i].clear();
    }
  });
  len_ = 0;
  for (const SousCarte& s : sous_) len_ += s.cles;
}

bool CarteReferencee::retirer_de(SousCarte& s, const Orientee& o, std::uint64_t h) {
  if (s.len > 0) {
    const auto [i, trouve] = chercher(s, o.canonique(), h);
    if (trouve) {
      // The reverse complement stays, apart.
      const std::uint64_t v_inverse = o.renversee ? ref(s, i, 1) : ref(s, i, 1) ^ 1;
      vider_case(s, i);
      if (!o.palindrome) s.apart.poser(o.inverse, hache_apart(h, !o.renversee), v_inverse);
      --s.cles;
      return true;
    }
  }
  if (!s.apart.retirer(o.x, hache_apart(h, o.renversee))) return false;
  --s.cles;
  return true;
}

void CarteReferencee::vider_case(SousCarte& s, std::size_t i) {
  const std::size_t masque = s.capacite - 1;
  for (std::size_t j = (i + 1) & masque; marque(s, j); j = (j + 1) & masque) {
    const std::size_t maison = static_cast<std::size_t>(hacher(fenetre(ref(s, j, 0)))) & masque;
    const bool reste = reste_en_place(i, j, maison);
    if (reste) continue;
    deplacer(s, i, j);
    i = j;
  }
  liberer(s, i);
  --s.len;
}

void CarteReferencee::separer(SousCarte& s, std::uint64_t c, std::uint64_t valeur, std::uint64_t valeur_inverse) {
  const CleKmer x = fenetre(c), inverse = fenetre(c ^ 1);
  const std::uint64_t h = hacher(x);
  const auto [i, trouve] = chercher(s, x, h);
  if (!trouve) core_types::abandon("assertion failed: paire de la carte des k-mers");
  vider_case(s, i);
  s.apart.poser(x, hache_apart(h, false), valeur);
  s.apart.poser(inverse, hache_apart(h, true), valeur_inverse);
}

// ---- UniformPositionAligner ----

std::uint64_t UniformPositionAligner::get_position(std::uint64_t n_from, std::uint64_t n_to, std::uint64_t i) {
  if (2 * i + 1 < n_from) return n_to - 1 - get_position(n_from, n_to, n_from - 1 - i);
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n_to) * (2 * i + 1)) / (2 * n_from));
}

// ---- KmerMap ----

KmerMap::KmerMap(std::size_t k, unsigned bits_etroits) : carte_(k, bits_etroits) {}

CleKmer KmerMap::substitute(const CleKmer& cle) const {
  const auto v = carte_.valeur_de(cle);
  if (!v) return CleKmer::depuis_mots(cle.mots, k());
  return carte_.fenetre(racine(*v));
}

std::uint64_t KmerMap::racine(std::uint64_t valeur_ref) const {
  while (const auto v = carte_.valeur_de(carte_.fenetre(valeur_ref))) valeur_ref = *v;
  return valeur_ref;
}

CleKmer KmerMap::kmer_at(std::string_view texte, std::size_t position) const {
  if (position + k() > texte.size()) core_types::abandon("assertion failed: fenetre dans le texte");
  return core_types::RtSeq::from_acgt(texte.substr(position, k())).cle();
}

void KmerMap::remap_kmers(std::string_view ancien, std::string_view nouveau) {
  emballer(ancien, ancien_);
  emballer(nouveau, nouveau_);
  remap_packes(ancien.size(), nouveau.size());
}

void KmerMap::remap_kmers(const core_types::Sequence& ancien, const core_types::Sequence& nouveau) {
  emballer(ancien, ancien_);
  emballer(nouveau, nouveau_);
  remap_packes(ancien.len(), nouveau.len());
}

void KmerMap::remap_packes(std::size_t taille_ancien, std::size_t taille_nouveau) {
  const std::size_t k = this->k();
  if (taille_ancien < k) return;
  const std::uint64_t n_ancien = taille_ancien - k + 1;
  if (taille_nouveau < k) return;  // nothing to map onto
  const std::uint64_t n_nouveau = taille_nouveau - k + 1;
  const std::uint64_t* ancien = ancien_.data();
  const std::uint64_t* nouveau = nouveau_.data();
  const std::size_t mots = core_types::rtseq::mots_utiles(k);
  // Each old window and the new window aligned with it are keyed and hashed once, a few windows
  // ahead, when their slots start loading; a key is read from the packed words at its position.
  constexpr std::uint64_t AVANCE = 8;
  constexpr std::size_t ANNEAU = 16;  // more than AVANCE + 1 windows held at once
  struct Fenetre {
    CarteReferencee::Orientee cle;
    std::uint64_t h = 0;
  };
  std::array<Fenetre, ANNEAU> anciennes, nouvelles;
  std::array<std::uint64_t, ANNEAU> positions{};
  std::uint64_t suivante = 0;
  const auto preparer = [&](std::uint64_t j) {
    Fenetre& a = anciennes[j % ANNEAU];
    a.cle = carte_.orienter(fenetre_du_texte(ancien, j, k, mots));
    a.h = carte_.hachage(a.cle);
    carte_.precharger_hache(a.h);
    const std::uint64_t p = UniformPositionAligner::get_position(n_ancien, n_nouveau, j);
    positions[j % ANNEAU] = p;
    if (p + k > taille_nouveau) return;  // stops the run below
    Fenetre& w = nouvelles[j % ANNEAU];
    w.cle = carte_.orienter(fenetre_du_texte(nouveau, p, k, mots));
    w.h = carte_.hachage(w.cle);
    carte_.precharger_hache(w.h);
  };
  std::optional<CarteReferencee::Placement> place;
  for (std::uint64_t j = 0; j < n_ancien; ++j) {
    for (; suivante < n_ancien && suivante <= j + AVANCE; ++suivante) preparer(suivante);
    const Fenetre& o = anciennes[j % ANNEAU];
    if (carte_.valeur_hachee(o.cle, o.h)) continue;
    std::uint64_t p = positions[j % ANNEAU];
    const Fenetre* w = &nouvelles[j % ANNEAU];
    Fenetre centrale;
    if (n_nouveau % 2 == 0 && 2 * j + 1 == n_ancien && k > 1) {
      // The two central windows are equally near: the letters they share choose, so that the
      // conjugate glue makes the mirrored choice. They read smaller than their reverse
      // complement when the first base that differs is smaller.
      const std::size_t debut = n_nouveau / 2;
      bool plus_petites = false;
      for (std::size_t i = 0; i + 1 < k; ++i) {
        const unsigned x = base_du_texte(nouveau, debut + i), y = 3 - base_du_texte(nouveau, debut + k - 2 - i);
        if (x != y) {
          plus_petites = x < y;
          break;
        }
      }
      if (plus_petites) {
        p = n_nouveau - 1 - p;
        if (p + k <= taille_nouveau) {
          centrale.cle = carte_.orienter(fenetre_du_texte(nouveau, p, k, mots));
          centrale.h = carte_.hachage(centrale.cle);
          w = &centrale;
        }
      }
    }
    if (p + k > taille_nouveau) core_types::abandon("assertion failed: fenetre dans le texte");
    if (w->cle.x == o.cle.x) continue;
    if (const auto v = carte_.valeur_hachee(w->cle, w->h)) {
      if (carte_.fenetre(racine(*v)) != o.cle.x) continue;
      carte_.retirer(w->cle.x);  // o -> w would close a cycle
    }
    // Both texts enter the log with the first pair they give.
    if (!place) place = carte_.journaliser(TextePacke{ancien, taille_ancien}, TextePacke{nouveau, taille_nouveau});
    carte_.insert_hache(o.cle, o.h, place->cle(j), place->valeur(p));
    normalisee_ = false;
  }
}

// ---- KmerMap, a lot of glues at once ----

// Named rather than anonymous: KmerMap::EtatLot holds them.
namespace lots {
// A window of a lot: the old window, the new one it goes to, and what the map held for each
// before the lot.
struct FenetreLot {
  CleKmer o, w;
  std::uint64_t ho = 0, hw = 0;
  std::uint64_t p = 0;         // the new window's position
  std::uint64_t valeur_w = 0;  // w's value reference, when the map held w
  std::uint8_t etat = 0;
};
constexpr std::uint8_t O_TENUE = 1, W_SONDEE = 2, W_TENUE = 4, W_HORS_TEXTE = 8;

// The keys the lot has changed so far, with their state: a small open-addressing table, emptied
// for each lot. The keys stay in the lot's windows.
class Retouches {
 public:
  struct Entree {
    std::uint64_t h = 0;
    const CleKmer* cle = nullptr;
    std::uint64_t valeur = 0;
    bool presente = false;
  };
  // Room for n keys, all of them gone.
  void vider(std::size_t n) {
    filtre_.fill(0);
    entrees_.clear();
    const std::size_t cap = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
    if (cap > places_.size())
      places_.assign(cap, 0);
    else
      std::fill(places_.begin(), places_.end(), 0);
    masque_ = places_.size() - 1;
  }
  const Entree* trouver(const CleKmer& cle, std::uint64_t h) const {
    if ((filtre_[(h >> 32) % BITS_FILTRE / 64] >> (h >> 32) % 64 & 1) == 0) return nullptr;
    for (std::size_t i = (h >> 8) & masque_;; i = (i + 1) & masque_) {
      if (places_[i] == 0) return nullptr;
      const Entree& e = entrees_[places_[i] - 1];
      if (e.h == h && *e.cle == cle) return &e;
    }
  }
  void poser(const CleKmer& cle, std::uint64_t h, bool presente, std::uint64_t valeur) {
    filtre_[(h >> 32) % BITS_FILTRE / 64] |= std::uint64_t{1} << (h >> 32) % 64;
    for (std::size_t i = (h >> 8) & masque_;; i = (i + 1) & masque_) {
      if (places_[i] == 0) {
        entrees_.push_back(Entree{h, &cle, valeur, presente});
        places_[i] = static_cast<std::uint32_t>(entrees_.size());
        return;
      }
      Entree& e = entrees_[places_[i] - 1];
      if (e.h == h && *e.cle == cle) {
        e.presente = presente;
        e.valeur = valeur;
        return;
      }
    }
  }

 private:
  // Most keys looked up are not there: a bit per hash, 32 KiB that stay in the first cache, spares
  // the table. The table holds 4-byte places (an entry's number, 0 when free) and the entries
  // follow in the order they came, so that both stay in the core's caches.
  static constexpr std::size_t BITS_FILTRE = std::size_t{1} << 18;
  std::array<std::uint64_t, BITS_FILTRE / 64> filtre_{};
  std::vector<std::uint32_t> places_;
  std::vector<Entree> entrees_;
  std::size_t masque_ = 0;
};
}  // namespace lots
using lots::FenetreLot;
using lots::Retouches;
using lots::O_TENUE, lots::W_SONDEE, lots::W_TENUE, lots::W_HORS_TEXTE;

struct KmerMap::EtatLot {
  struct Glue {
    std::vector<std::uint64_t> ancien, nouveau;  // packed as remap_packes reads them
    std::size_t taille_ancien = 0, taille_nouveau = 0;
    std::size_t premiere = 0, fenetres = 0;  // the glue's windows in `fenetres`
  };
  std::vector<Glue> glues;
  std::size_t nombre = 0;  // the lot's glues, the first of `glues`
  std::uint64_t bases = 0;  // the bases of the lot's texts: the most its decisions log
  std::vector<FenetreLot> fenetres;
  Retouches retouches;
  std::vector<std::vector<CarteReferencee::Changement>> changements =
      std::vector<std::vector<CarteReferencee::Changement>>(CarteReferencee::SOUS_CARTES);
};

// Three states in turn: the lot being prepared, the one being decided, and the one before it,
// whose changes the decided lot's lookups predate (its `retouches` point into its windows).
struct KmerMap::Lots {
  std::array<EtatLot, 3> etats;
  std::size_t suivant = 0;
  EtatLot* en_attente = nullptr;  // prepared, not yet decided
  // The lot whose changes were made after en_attente's lookups, when there is one.
  const EtatLot* avant = nullptr;
  EtatLot& prendre() {
    EtatLot& e = etats[suivant];
    suivant = (suivant + 1) % etats.size();
    return e;
  }
};

KmerMap::~KmerMap() = default;
KmerMap::KmerMap(KmerMap&&) noexcept = default;
KmerMap& KmerMap::operator=(KmerMap&&) noexcept = default;

void KmerMap::preparer_lot(EtatLot& e, const Lot& lot) {
  const std::size_t k = this->k();
  const std::size_t mots = core_types::rtseq::mots_utiles(k);
  if (e.glues.size() < lot.size()) e.glues.resize(lot.size());
  e.nombre = lot.size();
  e.bases = 0;
  std::size_t total = 0;
  for (std::size_t g = 0; g < lot.size(); ++g) {
    EtatLot::Glue& glue = e.glues[g];
    glue.taille_ancien = lot[g].first.len();
    glue.taille_nouveau = lot[g].second.len();
    glue.premiere = total;
    glue.fenetres = glue.taille_ancien >= k && glue.taille_nouveau >= k ? glue.taille_ancien - k + 1 : 0;
    total += glue.fenetres;
    e.bases += glue.taille_ancien + glue.taille_nouveau;
  }
  e.fenetres.resize(total);

  // The windows' keys, hashes and lookups, glue by glue side by side; the map does not change.
  core_types::parallel_for(0, lot.size(), [&](std::size_t g) {
    EtatLot::Glue& glue = e.glues[g];
    if (glue.fenetres == 0) return;
    emballer(lot[g].first, glue.ancien);
    emballer(lot[g].second, glue.nouveau);
    const std::uint64_t* ancien = glue.ancien.data();
    const std::uint64_t* nouveau = glue.nouveau.data();
    const std::uint64_t n_ancien = glue.fenetres, n_nouveau = glue.taille_nouveau - k + 1;
    FenetreLot* f = &e.fenetres[glue.premiere];
    // As in remap_packes, each window's slots start loading a few windows ahead.
    constexpr std::uint64_t AVANCE = 8;
    // Each key turned once, for its hash and its lookup: the windows between the two in turn.
    constexpr std::uint64_t TOURNEES = 16;
    static_assert(TOURNEES > AVANCE && std::has_single_bit(TOURNEES));
    std::array<CarteReferencee::Orientee, TOURNEES> to, tw;
    const auto preparer = [&](std::uint64_t j) {
      FenetreLot& x = f[j];
      x.etat = 0;
      x.o = fenetre_du_texte(ancien, j, k, mots);
      const CarteReferencee::Orientee& oo = to[j % TOURNEES] = carte_.orienter(x.o);
      x.ho = carte_.hachage(oo);
      carte_.precharger_hache(x.ho);
      std::uint64_t p = UniformPositionAligner::get_position(n_ancien, n_nouveau, j);
      if (n_nouveau % 2 == 0 && 2 * j + 1 == n_ancien && k > 1) {
        // The central windows' choice of remap_packes.
        const std::size_t debut = n_nouveau / 2;
        bool plus_petites = false;
        for (std::size_t i = 0; i + 1 < k; ++i) {
          const unsigned a = base_du_texte(nouveau, debut + i), b = 3 - base_du_texte(nouveau, debut + k - 2 - i);
          if (a != b) {
            plus_petites = a < b;
            break;
          }
        }
        if (plus_petites) p = n_nouveau - 1 - p;
      }
      x.p = p;
      if (p + k > glue.taille_nouveau) {
        x.etat |= W_HORS_TEXTE;
        return;
      }
      x.w = fenetre_du_texte(nouveau, p, k, mots);
      const CarteReferencee::Orientee& ow = tw[j % TOURNEES] = carte_.orienter(x.w);
      x.hw = carte_.hachage(ow);
      carte_.precharger_hache(x.hw);
    };
    for (std::uint64_t j = 0; j < std::min(n_ancien, AVANCE); ++j) preparer(j);
    for (std::uint64_t j = 0; j < n_ancien; ++j) {
      if (j + AVANCE < n_ancien) preparer(j + AVANCE);
      FenetreLot& x = f[j];
      if (carte_.valeur_hachee(to[j % TOURNEES], x.ho)) {
        x.etat |= O_TENUE;
        continue;
      }
      if ((x.etat & W_HORS_TEXTE) != 0 || x.w == x.o) continue;
      x.etat |= W_SONDEE;
      if (const auto v = carte_.valeur_hachee(tw[j % TOURNEES], x.hw)) {
        x.etat |= W_TENUE;
        x.valeur_w = *v;
      }
    }
  });
}

void KmerMap::decider_lot(EtatLot& e, const EtatLot* avant) {
  const std::size_t total = e.fenetres.size();
  // The decisions, in the order of the serial remaps: a key's state is the lot's last change of
  // it, else the last change of `avant` (made after the lookups), else what the lookups found.
  e.retouches.vider(2 * total);
  const auto valeur_de = [&](const CleKmer& cle, std::uint64_t h) -> std::optional<std::uint64_t> {
    if (const Retouches::Entree* r = e.retouches.trouver(cle, h)) {
      if (!r->presente) return std::nullopt;
      return r->valeur;
    }
    return carte_.valeur_hachee(cle, h);
  };
  const auto racine_du_lot = [&](std::uint64_t v) {
    for (;;) {
      const CleKmer c = carte_.fenetre(v);
      const auto suivante = valeur_de(c, carte_.hachage(c));
      if (!suivante) return v;
      v = *suivante;
    }
  };
  const auto retouchee = [&](const CleKmer& cle, std::uint64_t h) {
    const Retouches::Entree* r = e.retouches.trouver(cle, h);
    return r != nullptr || avant == nullptr ? r : avant->retouches.trouver(cle, h);
  };
  for (std::size_t g = 0; g < e.nombre; ++g) {
    const EtatLot::Glue& glue = e.glues[g];
    std::optional<CarteReferencee::Placement> place;
    for (std::size_t j = 0; j < glue.fenetres; ++j) {
      const FenetreLot& x = e.fenetres[glue.premiere + j];
      const Retouches::Entree* ro = retouchee(x.o, x.ho);
      if (ro != nullptr ? ro->presente : (x.etat & O_TENUE) != 0) continue;
      if ((x.etat & W_HORS_TEXTE) != 0) core_types::abandon("assertion failed: fenetre dans le texte");
      if (x.w == x.o) continue;
      std::optional<std::uint64_t> vw;
      if (const Retouches::Entree* rw = retouchee(x.w, x.hw)) {
        if (rw->presente) vw = rw->valeur;
      } else if ((x.etat & W_SONDEE) != 0) {
        if ((x.etat & W_TENUE) != 0) vw = x.valeur_w;
      } else {
        vw = valeur_de(x.w, x.hw);  // o has left the map within the lot: w was not looked up
      }
      if (vw) {
        if (carte_.fenetre(racine_du_lot(*vw)) != x.o) continue;
        // o -> w would close a cycle
        e.retouches.poser(x.w, x.hw, false, 0);
        e.changements[x.hw >> 56].push_back({x.w, x.hw, 0, 0, true});
      }
      if (!place)
        place = carte_.journaliser(TextePacke{glue.ancien.data(), glue.taille_ancien},
                                   TextePacke{glue.nouveau.data(), glue.taille_nouveau});
      const std::uint64_t cle_ref = place->cle(j), valeur_ref = place->valeur(x.p);
      e.retouches.poser(x.o, x.ho, true, valeur_ref);
      e.changements[x.ho >> 56].push_back({x.o, x.ho, cle_ref, valeur_ref, false});
      normalisee_ = false;
    }
  }
}

void KmerMap::remap_lot(const Lot& lot) {
  terminer_lots();
  if (!lots_) lots_ = std::make_unique<Lots>();
  EtatLot& e = lots_->prendre();
  preparer_lot(e, lot);
  decider_lot(e, nullptr);
  // The changes, sub-map by sub-map side by side.
  carte_.appliquer(e.changements);
}

void KmerMap::enchainer_lot(const Lot& lot) {
  if (!lots_) lots_ = std::make_unique<Lots>();
  Lots& l = *lots_;
  EtatLot& e = l.prendre();
  EtatLot* const d = l.en_attente;
  if (d == nullptr) {
    preparer_lot(e, lot);
  } else if (carte_.reserver_journal(d->bases)) {
    // The decisions only append to the log (its list of blocks has room) and read the map, which
    // the lookups only read: both go side by side.
    tbb::task_group taches;
    taches.run([&] { preparer_lot(e, lot); });
    // The lookups read the map and the lot: they end before an error of the decisions leaves, and
    // their own error (a wait rethrows it) is raised rather than ending the program in a destructor.
    std::exception_ptr erreur;
    try {
      decider_lot(*d, l.avant);
    } catch (...) {
      erreur = std::current_exception();
    }
    taches.wait();
    if (erreur) std::rethrow_exception(erreur);
  } else {
    // The decisions rewrite the slots to widen them: the lookups come after.
    decider_lot(*d, l.avant);
    preparer_lot(e, lot);
  }
  if (d != nullptr) carte_.appliquer(d->changements);
  l.avant = d;
  l.en_attente = &e;
}

void KmerMap::terminer_lots() {
  if (!lots_ || lots_->en_attente == nullptr) return;
  Lots& l = *lots_;
  decider_lot(*l.en_attente, l.avant);
  carte_.appliquer(l.en_attente->changements);
  l.en_attente = nullptr;
  l.avant = nullptr;
}

void KmerMap::normalize() {
  if (normalisee_) return;
  // In place: a value already set to its root leaves the root of every chain through it unchanged.
  carte_.remplacer_valeurs([&](std::uint64_t v) { return racine(v); });
  normalisee_ = true;
}

std::vector<std::pair<CleKmer, CleKmer>> KmerMap::iter() const {
  std::vector<std::pair<CleKmer, CleKmer>> r;
  r.reserve(carte_.len());
  carte_.pour_chaque([&](const CleKmer& c, const CleKmer& v) { r.emplace_back(c, v); });
  return r;
}

void KmerMap::bin_write(std::ostream& sortie) const {
  const std::size_t n = core_types::rtseq::mots_utiles(k());
  std::string octets;
  octets.reserve(9 + carte_.len() * 16 * n);
  const auto mot = [&](std::uint64_t x) {
    for (int b = 0; b < 8; ++b) octets.push_back(static_cast<char>((x >> (8 * b)) & 0xff));
  };
  octets.push_back(static_cast<char>(k() > 255 ? 255 : k()));
  mot(carte_.len());
  carte_.pour_chaque([&](const CleKmer& c, const CleKmer& v) {
    for (std::size_t j = 0; j < n; ++j) mot(c.mots[j]);
    for (std::size_t j = 0; j < n; ++j) mot(v.mots[j]);
  });
  sortie.write(octets.data(), static_cast<std::streamsize>(octets.size()));
}

// ---- KmerMapper ----

struct KmerMapper::Arene {
  explicit Arene(int fils) : arene(fils) {}
  tbb::task_arena arene;
};

KmerMapper::KmerMapper(const Graphe& g, std::size_t k) : g_(&g), carte_(k) {
  const auto fils = std::min<std::size_t>(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()),
                                          tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  if (fils >= 3) arene_ = std::make_unique<Arene>(static_cast<int>(fils - 1));
}

KmerMapper::~KmerMapper() { attendre(); }

void KmerMapper::confier_lot() const {
  if (lot_.empty()) return;
  if (arene_) {
    fil_.confier([this, lot = std::move(lot_)] { arene_->arene.execute([&] { carte_.enchainer_lot(lot); }); });
    lot_en_attente_ = true;
  } else {
    fil_.confier([this, lot = std::move(lot_)] {
      for (const auto& [x, y] : lot) carte_.remap_kmers(x, y);
    });
  }
  // The moved-from list has no room left: taken at once rather than grown glue by glue.
  lot_.clear();
  lot_.reserve(LOT);
}

void KmerMapper::attendre() const {
  confier_lot();
  // The last lot handed over is left pending by its task. Written only then: once the glues are
  // done, reads of the map from many threads only read the flag.
  if (lot_en_attente_) {
    fil_.confier([this] { arene_->arene.execute([&] { carte_.terminer_lots(); }); });
    lot_en_attente_ = false;
  }
  fil_.attendre();
}

std::string KmerMapper::debug() const {
  return fmt::format("KmerMapper {{ ksize: {}, size: {} }}", carte().k(), carte().len());
}

void KmerMapper::handle_glue(core_graph::EdgeId, core_graph::EdgeId collee, core_graph::EdgeId gardee) {
  lot_.emplace_back(g_->edge_data(collee).sequence, g_->edge_data(gardee).sequence);
  if (lot_.size() >= LOT) confier_lot();
}

}  // namespace orvan::graphasm::paired_info
