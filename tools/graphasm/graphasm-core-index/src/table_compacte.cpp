/*
 * Carves one anonymous mapping into equal pieces, each handed out by advancing its own byte count,
 * and keeps a map of packed keys to packed values in open-addressed sub-maps with linear probing.
 * The top byte of a key's hash picks the sub-map; the hash rotated by that byte gives the starting
 * slot. Insertion makes room before it probes, so a free slot remains to end each search, and
 * removal shifts entries back rather than leave markers.
 */
#include "orvan/graphasm/core_index/table_compacte.hpp"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>

#include "orvan/graphasm/core_types/memoire.hpp"

namespace orvan::graphasm::core_index {

namespace {
constexpr std::size_t GRANDE_PAGE = std::size_t{2} << 20;
}  // namespace

Tranche::Tranche(std::size_t pieces, std::size_t octets_par_piece) {
  par_piece_ = (octets_par_piece + 63) / 64 * 64;
  if (pieces == 0 || par_piece_ == 0) return;
  // Bounding the product here keeps the rounding and the extra large page below from wrapping
  // around.
  if (par_piece_ > (SIZE_MAX / 2 - 2 * GRANDE_PAGE) / pieces) core_types::abandon("tranche trop grande");
  // For instance, 3 pieces of 100 bytes take 128 each, 384 in all, rounded up to 2 MB, with 4 MB
  // reserved.
  taille_ = (pieces * par_piece_ + GRANDE_PAGE - 1) / GRANDE_PAGE * GRANDE_PAGE;
  // A large page more than asked, so that the region can start on one.
  reservee_ = taille_ + GRANDE_PAGE;
  void* p = ::mmap(nullptr, reservee_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    // Refused, the tables take their arrays from the heap as they would without a region.
    taille_ = reservee_ = 0;
    return;
  }
  zone_ = static_cast<std::uint8_t*>(p);
  debut_ = zone_ + (GRANDE_PAGE - reinterpret_cast<std::uintptr_t>(p) % GRANDE_PAGE) % GRANDE_PAGE;
  // Refused, the region stays on small pages, which work as well, only slower.
  ::madvise(debut_, taille_, MADV_HUGEPAGE);
  // Filled only once the mapping exists: without one it stays empty, so prendre returns null and
  // rendre does nothing.
  pris_.assign(pieces, 0);
}

Tranche::~Tranche() {
  if (zone_ != nullptr) ::munmap(zone_, reservee_);
}

// Pieces start on multiples of 64 bytes and counts grow by such multiples, so each pointer
// returned is 64-byte aligned. Null means the request does not fit.
void* Tranche::prendre(std::size_t i, std::size_t octets) noexcept {
  if (i >= pris_.size() || octets == 0 || octets > par_piece_) return nullptr;
  const std::size_t arrondi = (octets + 63) / 64 * 64;
  if (par_piece_ - pris_[i] < arrondi) return nullptr;
  void* p = debut_ + i * par_piece_ + pris_[i];
  pris_[i] += arrondi;
  return p;
}

// The counts in pris_ are left alone, so prendre does not hand out the same bytes again.
void Tranche::rendre(std::size_t de, std::size_t a) {
  a = std::min(a, pris_.size());
  if (de >= a) return;
  core_types::memoire::rendre_au_systeme(debut_ + de * par_piece_, debut_ + a * par_piece_);
}

std::size_t mots_verifies(std::size_t k) {
  const std::size_t mots = core_types::rtseq::mots_utiles(k);
  if (k == 0 || mots > 4) core_types::abandon(fmt::format("taille de clé hors limites : {}", k));
  return mots;
}

CarteCompacte::CarteCompacte(std::size_t k) : k_(k), mots_(mots_verifies(k)) {}

std::size_t CarteCompacte::case_de_cle(const std::uint64_t* w, std::size_t cap) const {
  // Keys of one sub-map share the hash's top byte; the rotation moves it to the low end.
  const std::uint64_t h = hacher(w, mots_);
  return case_de((h << 8) | (h >> 56), cap);
}

// Needs a nonzero capacity and a free slot, or the loop would not end. When the key is absent, the
// slot returned is where insert puts it.
std::pair<std::size_t, bool> CarteCompacte::chercher(const SousCarte& sc, const std::uint64_t* w) const {
  std::size_t s = case_de_cle(w, sc.capacite);
  for (;;) {
    if (!((sc.occupees[s / 64] >> (s % 64)) & 1)) return {s, false};
    if (egaux(w, &sc.entrees[2 * s * mots_], mots_)) return {s, true};
    if (++s == sc.capacite) s = 0;
  }
}

// Starting slots depend on the capacity, so each entry is placed afresh; keys are already distinct
// and need no comparison.
void CarteCompacte::agrandir(SousCarte& sc, std::size_t cap) {
  SousCarte n;
  n.entrees.assign(cap * 2 * mots_, 0);
  n.occupees.assign((cap + 63) / 64, 0);
  n.capacite = cap;
  n.longueur = sc.longueur;
  for (std::size_t s = 0; s < sc.capacite; ++s) {
    if (!((sc.occupees[s / 64] >> (s % 64)) & 1)) continue;
    std::size_t t = case_de_cle(&sc.entrees[2 * s * mots_], cap);
    while ((n.occupees[t / 64] >> (t % 64)) & 1) {
      if (++t == cap) t = 0;
    }
    std::copy(&sc.entrees[2 * s * mots_], &sc.entrees[2 * s * mots_] + 2 * mots_, &n.entrees[2 * t * mots_]);
    n.occupees[t / 64] |= std::uint64_t{1} << (t % 64);
  }
  sc = std::move(n);
}

void CarteCompacte::insert(const CleKmer& cle, const CleKmer& valeur) {
  SousCarte& sc = sous_cartes_[hacher(cle.mots.data(), mots_) >> 56];
  if (sc.capacite == 0) {
    // Load stays within 7/8: at 32 slots the 29th key forces growth to 40, as 224 < 232.
    agrandir(sc, 32);
  } else if (7 * sc.capacite < 8 * (sc.longueur + 1)) {
    agrandir(sc, sc.capacite + sc.capacite / 4);
  }
  auto [s, trouve] = chercher(sc, cle.mots.data());
  std::copy(cle.mots.begin(), cle.mots.begin() + mots_, &sc.entrees[2 * s * mots_]);
  std::copy(valeur.mots.begin(), valeur.mots.begin() + mots_, &sc.entrees[(2 * s + 1) * mots_]);
  if (!trouve) {
    sc.occupees[s / 64] |= std::uint64_t{1} << (s % 64);
    ++sc.longueur;
    ++longueur_;
  }
}

std::optional<CleKmer> CarteCompacte::get(const CleKmer& cle) const {
  const SousCarte& sc = sous_cartes_[hacher(cle.mots.data(), mots_) >> 56];
  if (sc.longueur == 0) return std::nullopt;
  auto [s, trouve] = chercher(sc, cle.mots.data());
  if (!trouve) return std::nullopt;
  return reconstruire(&sc.entrees[(2 * s + 1) * mots_]);
}

void CarteCompacte::remove(const CleKmer& cle) {
  SousCarte& sc = sous_cartes_[hacher(cle.mots.data(), mots_) >> 56];
  if (sc.longueur == 0) return;
  auto [trou, trouve] = chercher(sc, cle.mots.data());
  if (!trouve) return;
  const std::size_t cap = sc.capacite;
  auto occupee = [&](std::size_t s) { return (sc.occupees[s / 64] >> (s % 64)) & 1; };
  std::size_t j = trou + 1 == cap ? 0 : trou + 1;
  while (occupee(j)) {
    // With 8 slots, a hole at 6 and an entry at 0, a home of 7 stays but a home of 6 moves: the
    // hole would cut its search short.
    const std::size_t home = case_de_cle(&sc.entrees[2 * j * mots_], cap);
    // Move the entry back when its home is not in the cyclic interval (trou, j].
    const bool dans = trou < j ? (home > trou && home <= j) : (home > trou || home <= j);
    if (!dans) {
      std::copy(&sc.entrees[2 * j * mots_], &sc.entrees[2 * j * mots_] + 2 * mots_, &sc.entrees[2 * trou * mots_]);
      trou = j;
    }
    j = j + 1 == cap ? 0 : j + 1;
  }
  sc.occupees[trou / 64] &= ~(std::uint64_t{1} << (trou % 64));
  --sc.longueur;
  --longueur_;
}

}  // namespace orvan::graphasm::core_index
