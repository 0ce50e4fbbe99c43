/*
 * Writes and reads files of reads packed at two bits a base. The .seq file has a 24-byte header,
 * then records made of a length, the packed words and 12 zero bytes; the .off file holds the
 * position of every hundredth entry, so a reader can start near any read. `Ecrivain` fills both
 * and `finir` turns it into a `Fichier`, from which readers are opened. In a pair file one entry
 * is two records in a row, and a reader's side says which of them it returns.
 */
#include "orvan/graphasm/core_types/lectures_binaires.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_types::lectures_binaires {

namespace {
// Smallest buffer for the .seq writer, and the buffer size for the .off file.
constexpr std::size_t TAMPON_MIN = 8192;
// The writer, the reader's jump and `portions` all rely on this step; files written with another
// value would be read from wrong places.
constexpr std::uint64_t PAS_INDEX = 100;

// The four letters of each byte of four two-bit codes, the lowest code first.
constexpr std::array<std::array<char, 4>, 256> LETTRES_DE_L_OCTET = [] {
  std::array<std::array<char, 4>, 256> t{};
  // Byte 27 holds the codes 3, 2, 1, 0 from its low end, so its entry is "TGCA".
  for (unsigned o = 0; o < 256; ++o)
    for (unsigned j = 0; j < 4; ++j) t[o][j] = "ACGT"[(o >> (2 * j)) & 3];
  return t;
}();
}  // namespace

// Runs when the last owner of the shared object goes, and deletes both files if they were fully
// created here.
Fichiers::~Fichiers() {
  if (!temporaire) return;
  supprimer_silencieux(seq);
  supprimer_silencieux(off);
}

namespace {
// An extension already in `base` is replaced, so two bases that differ only after their last dot
// would get the same names.
std::filesystem::path nom_seq(const std::filesystem::path& base) {
  return std::filesystem::path(base).replace_extension("seq");
}
std::filesystem::path nom_off(const std::filesystem::path& base) {
  return std::filesystem::path(base).replace_extension("off");
}
}  // namespace

void liberer_noms(const std::filesystem::path& base) {
  liberer_nom(nom_seq(base));
  liberer_nom(nom_off(base));
}

Ecrivain::Ecrivain(const std::filesystem::path& base, std::size_t tampon) {
  auto f = std::make_shared<Fichiers>();
  f->seq = nom_seq(base);
  f->off = nom_off(base);
  seq_ = std::make_unique<EcrivainFichier>(f->seq, std::max(tampon, TAMPON_MIN), EcrivainFichier::Mode::creer_nouveau);
  try {
    off_ = std::make_unique<EcrivainFichier>(f->off, TAMPON_MIN, EcrivainFichier::Mode::creer_nouveau);
  } catch (...) {
    // `temporaire` is still false, so the destructor would leave the .seq file behind; it is
    // closed and removed here.
    seq_.reset();
    supprimer_silencieux(f->seq);
    throw;
  }
  // Set only once both files are open, so a failed creation never deletes a file that was already
  // there.
  f->temporaire = true;
  fichiers_ = std::move(f);
  // Holds the place of the header, whose values are known only in `finir`.
  const char zeros[24] = {};
  seq_->ecrire(zeros, sizeof zeros);
}

// Must come before the entry is written, while `position_` is still its start.
void Ecrivain::debut() { off_->ecrire_u64(position_); }

// Writes one record but leaves `count` to the callers, since a pair is two records and one entry.
void Ecrivain::record(std::string_view octets) {
  // The whole read is checked before anything is written.
  bool acgt = true;
  for (char c : octets) acgt &= is_acgt(c);
  if (!acgt) throw base::Error("le flux binaire n'accepte que les bases A, C, G et T");
  const std::uint64_t n = octets.size();
  seq_->ecrire_u64(n);
  const char* p = octets.data();
  std::size_t d = 0;
  // Each group of eight letters gives 16 bits, so four groups fill a word with the first letter in
  // the lowest bits.
  for (; d + 32 <= n; d += 32)
    seq_->ecrire_u64(huit_codes(p + d) | huit_codes(p + d + 8) << 16 | huit_codes(p + d + 16) << 32 |
                     huit_codes(p + d + 24) << 48);
  if (d < n) {
    // The last, partial word keeps zeros above its final base.
    std::uint64_t mot = 0;
    for (std::size_t j = 0; d + j < n; ++j) mot |= std::uint64_t{dignucl_total(p[d + j])} << (2 * j);
    seq_->ecrire_u64(mot);
  }
  seq_->ecrire_u64(0);
  seq_->ecrire_u32(0);
  // 8 bytes of length and 12 of trailer make the 20: a read of 40 bases takes two words, so 36
  // bytes.
  position_ += 20 + 8 * ((n + 31) / 32);
  stat_.total_nt += n;
  stat_.longueur_max = std::max(stat_.longueur_max, n);
}

// Takes a record already in its stored form, length and trailer included. Only the size is
// compared with `n`, and reads of 1 to 32 bases all take 28 bytes, so the caller must pass the
// length that the record itself holds.
void Ecrivain::record_brut(std::string_view octets, std::uint64_t n) {
  if (octets.size() != 20 + 8 * ((n + 31) / 32)) throw base::Error("enregistrement binaire de taille incoherente");
  seq_->ecrire(octets.data(), octets.size());
  position_ += octets.size();
  stat_.total_nt += n;
  stat_.longueur_max = std::max(stat_.longueur_max, n);
}

void Ecrivain::paire_brute(std::string_view r1, std::uint64_t n1, std::string_view r2, std::uint64_t n2) {
  if (stat_.count % PAS_INDEX == 0) debut();
  record_brut(r1, n1);
  record_brut(r2, n2);
  ++stat_.count;
}

void Ecrivain::pousser(std::string_view lecture) {
  if (stat_.count % PAS_INDEX == 0) debut();
  record(lecture);
  ++stat_.count;
}

void Ecrivain::paire(std::string_view r1, std::string_view r2) {
  if (stat_.count % PAS_INDEX == 0) debut();
  record(r1);
  record(r2);
  ++stat_.count;
}

// Closes the index, goes back to fill in the header, then closes the reads. The header is the
// count, the longest read and the total bases, each in eight bytes with the lowest first. For a
// pair file the count is in pairs.
Fichier Ecrivain::finir() && {
  off_->fermer();
  char entete[24];
  const std::uint64_t champs[3] = {stat_.count, stat_.longueur_max, stat_.total_nt};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 8; ++b) entete[8 * i + b] = static_cast<char>(champs[i] >> (8 * b));
  seq_->ecrire_a(0, entete, sizeof entete);
  const std::size_t tampon = seq_->capacite();
  seq_->fermer();
  return Fichier(std::move(fichiers_), stat_, tampon, Cote::Simple);  // the writer holds nothing after
}

Lecteur Fichier::lecteur(std::size_t debut, std::size_t fin) const { return Lecteur(*this, debut, fin, cote_); }

// Any side but `Simple` would do: it makes the skipping before `debut` count two records an entry.
Lecteur Fichier::lecteur_paire(std::size_t debut, std::size_t fin) const {
  return Lecteur(*this, debut, fin, Cote::Gauche);
}

// Compares the shared objects, not their names: both sides must come from the same `apparier`.
bool Fichier::peut_apparier(const Fichier& autre, std::size_t n1) const {
  return stat_.count == n1 && cote_ == Cote::Gauche && autre.cote_ == Cote::Droite && fichiers_ == autre.fichiers_;
}

// Jumps to the indexed entry at or before `debut`, then skips the rest one by one. For debut =
// 250, it reads the index at byte 16, lands on entry 200 and skips 50.
Lecteur::Lecteur(const Fichier& f, std::size_t debut, std::size_t fin, Cote cote)
    : position_(debut), fin_(fin), cote_(cote) {
  if (!(debut <= fin && fin <= f.stat().count)) abandon("assertion failed: debut <= fin && fin <= self.stat.count");
  flux_ = std::make_unique<LecteurFichier>(f.fichiers()->seq, f.tampon());
  // An empty range may start at the very end, where the index can lack an entry: 200 reads have
  // entries for 0 and 100 only.
  if (debut == fin) return;
  const std::size_t bloc = debut / PAS_INDEX;
  {
    LecteurFichier off(f.fichiers()->off, TAMPON_MIN);
    off.positionner(8 * bloc);
    flux_->positionner(off.lire_u64());
  }
  position_ = bloc * PAS_INDEX;
  while (position_ < debut) {
    sauter_enregistrement();
    ++position_;
  }
}

void Lecteur::record(std::string& tampon) {
  const std::uint64_t n = flux_->lire_u64();
  // Tested before `resize`, so a damaged length raises an error instead of asking for a huge
  // buffer.
  if (n > 4294967295ULL) throw base::Error("longueur binaire hors de la plage d'une sequence");
  // A whole word's 32 letters are written four at a time, from each of its bytes.
  tampon.resize(n);
  char* sortie = tampon.data();
  for (std::uint64_t reste = n; reste > 0;) {
    const std::uint64_t mot = flux_->lire_u64();
    const std::uint64_t m = std::min<std::uint64_t>(32, reste);
    if (m == 32) {
      for (unsigned b = 0; b < 8; ++b)
        std::memcpy(sortie + 4 * b, LETTRES_DE_L_OCTET[(mot >> (8 * b)) & 255].data(), 4);
    } else {
      for (std::uint64_t j = 0; j < m; ++j) sortie[j] = "ACGT"[(mot >> (2 * j)) & 3];
    }
    sortie += m;
    reste -= m;
  }
  flux_->sauter(12);
}

// Gives back the record as stored, in the form `record_brut` expects: for 40 bases, 8 bytes of
// length and 28 that follow.
bool Lecteur::lire_brut(std::string& octets, std::uint64_t& n) {
  if (cote_ != Cote::Simple) abandon("assertion failed: raw records come from a single file");
  if (position_ == fin_) return false;
  n = flux_->lire_u64();
  if (n > 4294967295ULL) throw base::Error("longueur binaire hors de la plage d'une sequence");
  const std::size_t reste = 8 * ((n + 31) / 32) + 12;
  octets.resize(8 + reste);
  // The length has already been taken from the stream, so its bytes are rebuilt, lowest first.
  for (int b = 0; b < 8; ++b) octets[b] = static_cast<char>(n >> (8 * b));
  flux_->lire_exact(octets.data() + 8, reste);
  ++position_;
  return true;
}

void Lecteur::record_mots(std::vector<std::uint64_t>& mots, std::uint64_t& n) {
  n = flux_->lire_u64();
  if (n > 4294967295ULL) throw base::Error("longueur binaire hors de la plage d'une sequence");
  mots.resize((n + 31) / 32);
  // The stored words match the memory layout of a little-endian machine and can be read in one go;
  // elsewhere each one is converted.
  if constexpr (std::endian::native == std::endian::little) {
    flux_->lire_exact(mots.data(), 8 * mots.size());
  } else {
    for (auto& m : mots) m = flux_->lire_u64();
  }
  flux_->sauter(12);
}

bool Lecteur::lire_mots(std::vector<std::uint64_t>& mots, std::uint64_t& n) {
  if (position_ == fin_) return false;
  switch (cote_) {
    case Cote::Simple:
      record_mots(mots, n);
      break;
    case Cote::Gauche:
      record_mots(mots, n);
      skip();
      break;
    case Cote::Droite:
      skip();
      record_mots(mots, n);
      break;
  }
  ++position_;
  return true;
}

// Needs only the length to step over a record, without reading its bases.
void Lecteur::skip() {
  const std::uint64_t n = flux_->lire_u64();
  flux_->sauter(8 * ((n + 31) / 32) + 12);
}

void Lecteur::sauter_enregistrement() {
  skip();
  if (cote_ != Cote::Simple) skip();
}

// For a pair file both records are consumed whichever side is wanted, so the stream always stops
// at the start of the next pair.
bool Lecteur::lire(std::string& tampon) {
  if (position_ == fin_) return false;
  switch (cote_) {
    case Cote::Simple:
      record(tampon);
      break;
    case Cote::Gauche:
      record(tampon);
      skip();
      break;
    case Cote::Droite:
      skip();
      record(tampon);
      break;
  }
  ++position_;
  return true;
}

bool Lecteur::lire_paire(std::string& r1, std::string& r2) {
  if (cote_ == Cote::Simple) abandon("assertion `left != right` failed: pair reader on a single file");
  if (position_ == fin_) return false;
  record(r1);
  record(r2);
  ++position_;
  return true;
}

// Mates alternate in the result, first a then b. Both inputs must be single files, as `lire_brut`
// demands, and `b` must have at least as many reads as `a`; reads beyond that would be left out.
Fichier apparier(const Fichier& a, const Fichier& b, const std::filesystem::path& base) {
  const std::size_t n = a.stat().count;
  Ecrivain w(base, a.tampon());
  Lecteur ra = a.lecteur(0, n), rb = b.lecteur(0, n);
  // The records are copied as stored: decoding them to text and packing them again gives the
  // same bytes at many times the cost.
  std::string sa, sb;
  std::uint64_t na = 0, nb = 0;
  while (ra.lire_brut(sa, na)) {
    if (!rb.lire_brut(sb, nb)) abandon("assertion failed: rb.lire(&mut sb)?");
    w.paire_brute(sa, na, sb, nb);
  }
  return std::move(w).finir();
}

// Splits n reads into p ranges, a p of 0 counting as 1, cut at multiples of 100 so that each
// reader starts on an index entry. For n = 250 and p = 2 there are three blocks: the first range
// takes two, (0,200), and the second one, (200,250). With more ranges than blocks, the last ones
// are empty.
std::vector<std::pair<std::size_t, std::size_t>> portions(std::size_t n, std::size_t p) {
  const std::size_t q = std::max<std::size_t>(p, 1);
  const std::size_t c = (n + PAS_INDEX - 1) / PAS_INDEX;
  const std::size_t b = c / q, r = c % q;
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < q; ++i) {
    const std::size_t s = i * b + std::min(i, r);
    const std::size_t e = s + b + (i < r ? 1 : 0);
    out.emplace_back(std::min(n, PAS_INDEX * s), std::min(n, PAS_INDEX * e));
  }
  return out;
}

}  // namespace orvan::graphasm::core_types::lectures_binaires
