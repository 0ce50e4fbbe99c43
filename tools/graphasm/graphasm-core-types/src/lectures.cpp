/*
 * Stores reads either in memory, packed at two bits a base with the positions of other letters
 * kept apart, or in binary files on disk; `depot_` decides which. On disk, reads enter one file at
 * a time through `debut_fichier`, `pousser_verifie` and `fin_fichier`, or through separate writers
 * added afterwards, and `sceller_paires` can then merge the first two files. `avec` gives a
 * `Source`, which numbers the stored reads first and the extras after them. Its readers walk a
 * range of those numbers, and pair readers walk two ranges that lie n1 apart.
 */
#include "orvan/graphasm/core_types/lectures.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_types {

namespace {
// A/C/G/T in either case; `dignucl_total` gives their codes and 3 for anything else.
bool est_acgt(char c) { return dignucl_total(c) != 3 || c == 'T' || c == 't'; }
}  // namespace

// Decodes the bases of [debut, fin), then writes 'N' over the recorded positions. `positions_n`
// must be sorted for the binary search; `pousser` keeps it so by only appending growing positions.
// The original letter is not kept, so any letter outside A, C, G and T comes back as 'N', and
// lower case comes back as upper case.
void Paquet::ecrire_dans(std::uint64_t debut, std::uint64_t fin, std::string& tampon) const {
  tampon.clear();
  tampon.reserve(fin - debut);
  for (std::uint64_t p = debut; p < fin; ++p) tampon.push_back("ACGT"[code_a(p)]);
  for (auto it = std::lower_bound(positions_n.begin(), positions_n.end(), debut); it != positions_n.end() && *it < fin;
       ++it)
    tampon[*it - debut] = 'N';
}

namespace lb = lectures_binaires;

// State of a set kept on disk: the finished files in read order, and the writer of the file being
// filled, null between files.
struct Lectures::Depot {
  std::filesystem::path dossier;
  std::vector<lb::Fichier> fichiers;
  std::unique_ptr<lb::Ecrivain> courant;
  std::size_t tampon = 0;

  // Adds one statistic over the finished files and the open writer, so totals are right even while
  // a file is being filled.
  std::uint64_t somme(std::uint64_t lb::Stat::*champ) const {
    std::uint64_t n = courant ? courant->stat().*champ : 0;
    for (const auto& f : fichiers) {
      // The two sides of a pair file share its statistics: its bases are counted once, with the
      // first mates, while each side holds its own reads.
      if (champ == &lb::Stat::total_nt && f.cote() == lb::Cote::Droite) continue;
      n += f.stat().*champ;
    }
    return n;
  }
};

// Creates only the parent directories here; the folder itself is left to `dossier_a_soi`. Setting
// `depot_` is what switches the other methods to their disk branch.
Lectures Lectures::sur_disque(const std::filesystem::path& dossier, std::size_t tampon) {
  std::error_code ec;
  if (dossier.has_parent_path()) std::filesystem::create_directories(dossier.parent_path(), ec);
  if (ec) throw base::Error("création de " + dossier.parent_path().string() + " : " + ec.message());
  dossier_a_soi(dossier);
  Lectures l;
  l.depot_ = std::make_shared<Depot>();
  l.depot_->dossier = dossier;
  l.depot_->tampon = tampon;
  return l;
}

// The two modes differ on other letters: in memory they are stored as N, on disk the writer throws
// before writing any of the read.
void Lectures::pousser_verifie(std::string_view octets) {
  if (!depot_) return pousser(octets);
  if (!depot_->courant) abandon("fichier ouvert");
  depot_->courant->pousser(octets);
}

void Lectures::debut_fichier() {
  if (!depot_) return;
  if (depot_->courant) abandon("assertion failed: d.courant.is_none()");
  // Files are numbered by how many are already finished, so the third is "single_2".
  const auto base = depot_->dossier / fmt::format("single_{}", depot_->fichiers.size());
  lb::liberer_noms(base);
  depot_->courant = std::make_unique<lb::Ecrivain>(base, depot_->tampon);
}

void Lectures::fin_fichier() {
  if (!depot_) return;
  if (!depot_->courant) abandon("fichier ouvert");
  std::unique_ptr<lb::Ecrivain> w = std::move(depot_->courant);
  depot_->fichiers.push_back(std::move(*w).finir());
}

// Lets several files be written at once, outside `courant`. `rang` counts from the files finished
// at the time of the call: with two finished, ranks 0 and 1 give "single_2" and "single_3". Ask
// for a whole batch before adding any of it, or the same ranks shift to other names.
std::unique_ptr<lb::Ecrivain> Lectures::ecrivain_suivant(std::size_t rang) const {
  if (!depot_) abandon("assertion failed: read set on disk");
  if (depot_->courant) abandon("assertion failed: d.courant.is_none()");
  const auto base = depot_->dossier / fmt::format("single_{}", depot_->fichiers.size() + rang);
  lb::liberer_noms(base);
  return std::make_unique<lb::Ecrivain>(base, depot_->tampon);
}

// The order of these calls fixes the numbering of the reads, whatever the names of the files.
void Lectures::ajouter_fichier(lb::Ecrivain&& w) {
  if (!depot_) abandon("assertion failed: read set on disk");
  if (depot_->courant) abandon("assertion failed: d.courant.is_none()");
  depot_->fichiers.push_back(std::move(w).finir());
}

// Merges the first two files into one where mates alternate, if both hold the same non-zero number
// of reads; otherwise nothing changes. Each side still reports its own count, so read numbers stay
// as they were: with 1000 pairs, 0 to 999 are first mates and 1000 to 1999 second mates.
void Lectures::sceller_paires() {
  if (!depot_) return;
  auto& f = depot_->fichiers;
  if (f.size() < 2 || f[0].stat().count == 0 || f[0].stat().count != f[1].stat().count) return;
  lb::liberer_noms(depot_->dossier / "paired");
  const lb::Fichier paire = lb::apparier(f[0], f[1], depot_->dossier / "paired");
  f[0] = paire.avec_cote(lb::Cote::Gauche);
  f[1] = paire.avec_cote(lb::Cote::Droite);
}

std::size_t Lectures::len() const { return depot_ ? depot_->somme(&lb::Stat::count) : p_->len(); }

// In memory the last boundary in `debuts` is the total number of bases.
std::uint64_t Lectures::nucleotides() const { return depot_ ? depot_->somme(&lb::Stat::total_nt) : p_->debuts.back(); }

std::uint64_t Lectures::octets() const {
  if (depot_) return 48 * depot_->fichiers.capacity();
  return 8 * (p_->mots.size() + p_->debuts.size() + p_->positions_n.size());
}

const std::vector<lb::Fichier>& Lectures::fichiers() const {
  // Static, so that the reference returned for a set in memory stays valid.
  static const std::vector<lb::Fichier> aucun;
  return depot_ ? depot_->fichiers : aucun;
}

// The file list is copied, and each entry shares ownership of its files, so they outlive a later
// `tronquer` for as long as the source does. Call it with no file open: `len()` also counts the
// open writer's reads, which the copied list does not hold.
Source Lectures::avec(std::shared_ptr<const Stock> extras) const {
  if (!depot_) return Source(p_, std::move(extras));
  return Source(std::make_shared<const std::vector<lb::Fichier>>(depot_->fichiers), len(), std::move(extras));
}

Lectures Lectures::avec_capacite(std::size_t lectures, std::uint64_t nucleotides) {
  Lectures l;
  // n reads have n + 1 boundaries, the first being 0.
  l.p_->debuts.reserve(lectures + 1);
  l.p_->mots.reserve((nucleotides + 31) / 32);
  return l;
}

// Base number pos sits in word pos / 32, at bit 2 * (pos % 32). After 30 bases, pushing "ACG" puts
// A and C at the top of word 0 and G in the two lowest bits of a new word 1. An empty read only
// repeats the last boundary.
void Lectures::pousser(std::string_view octets) {
  Paquet& p = *p_;
  const std::uint64_t dernier = p.debuts.back();
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const std::uint64_t pos = dernier + i;
    if (pos / 32 >= p.mots.size()) p.mots.push_back(0);
    // The OR needs these bits to be zero beforehand, which new words and the mask in `tronquer`
    // ensure.
    p.mots[pos / 32] |= std::uint64_t{dignucl_total(octets[i])} << (2 * (pos % 32));
    if (!est_acgt(octets[i])) p.positions_n.push_back(pos);
  }
  p.debuts.push_back(dernier + octets.size());
}

// Keeps the first n reads. On disk only whole files can go: with files of 100 and 50 reads, n =
// 100 drops the second, while n = 120 drops it too and then aborts, since 100 is not 120. In
// memory an n beyond the end changes nothing.
void Lectures::tronquer(std::size_t n) {
  if (depot_) {
    depot_->courant.reset();  // its files go with it
    auto& f = depot_->fichiers;
    const auto total = [&] {
      std::uint64_t t = 0;
      for (const auto& x : f) t += x.stat().count;
      return t;
    };
    while (!f.empty() && total() > n) f.pop_back();
    if (total() != n)
      abandon(
          fmt::format("assertion `left == right` failed: tronquage à une frontière de fichier\n  left: {}\n right: {}",
                      total(), n));
    return;
  }
  Paquet& p = *p_;
  if (n >= p.len()) return;
  const std::uint64_t fin = p.debuts[n];
  p.debuts.resize(n + 1);
  p.mots.resize((fin + 31) / 32);
  // Clears the codes past the end so that `pousser` can OR into them. With fin = 35, two words
  // remain and the mask 63 keeps three bases of the second. When fin is a multiple of 32 the mask
  // would be 0 and wipe a full word, hence the test.
  if (fin % 32 != 0) p.mots.back() &= (std::uint64_t{1} << (2 * (fin % 32))) - 1;
  p.positions_n.erase(std::lower_bound(p.positions_n.begin(), p.positions_n.end(), fin), p.positions_n.end());
}

// Cuts [0, fin_) into ranges of t, the last one shorter if needed: fin_ = 10 and t = 4 give (0,4),
// (4,8), (8,10). A zero t would never advance.
std::vector<std::pair<std::size_t, std::size_t>> Source::tranches(std::size_t t) const {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  if (t == 0) abandon("assertion failed: tranches of zero sequences");
  for (std::size_t d = 0; d < fin_; d += t) r.emplace_back(d, std::min(d + t, fin_));
  return r;
}

// Reads by number without any stream. Stored reads of a disk source are not served here;
// `Lecteur::binaire_de` must take them first.
void Source::lire(std::size_t i, std::string& tampon) const {
  if (i >= stockees_) {
    tampon.assign((*extras_)[i - stockees_]);
  } else if (paquet_) {
    paquet_->ecrire_dans(paquet_->debuts[i], paquet_->debuts[i + 1], tampon);
  } else {
    tampon.assign((*stock_)[i]);
  }
}

// Gives the stream that stands at read i, or null if i is not in a binary file. Calls must follow
// the order of the reads, since the stream is only changed at the end of its portion. With files
// of 100 and 50 reads and the range [90, 120), it opens 90 to 100 of the first file, then 0 to 20
// of the second.
lb::Lecteur* Lecteur::binaire_de(std::size_t i) {
  if (!source_.disque_ || i >= source_.stockees_) return nullptr;
  if (!binaire_ || i == fin_portion_) {
    std::size_t d = 0;
    bool trouve = false;
    for (const auto& f : *source_.disque_) {
      const std::size_t n = f.stat().count;
      // An empty file never matches, so it is passed over.
      if (i < d + n) {
        fin_portion_ = std::min(d + n, fin_);
        binaire_.emplace(f.lecteur(i - d, fin_portion_ - d));
        trouve = true;
        break;
      }
      d += n;
    }
    if (!trouve && !binaire_) abandon("portion binaire ouverte");
  }
  return &*binaire_;
}

std::optional<std::size_t> Lecteur::lire(std::string& tampon) {
  const std::size_t i = suivant_;
  if (i >= fin_) return std::nullopt;
  if (lb::Lecteur* b = binaire_de(i)) {
    if (!b->lire(tampon))
      abandon("assertion failed: self.binaire.as_mut().expect(\"portion binaire ouverte\").lire(tampon)?");
  } else {
    source_.lire(i, tampon);
  }
  suivant_ = i + 1;
  return i;
}

// Spares the decoding of reads from binary files: they arrive as packed words in `mots` with their
// length in `n`. The others arrive as text in `tampon`, with `mots` and `n` left untouched, so the
// caller must look at `emballee` first.
std::optional<std::size_t> Lecteur::lire_emballee(std::string& tampon, std::vector<std::uint64_t>& mots,
                                                  std::uint64_t& n, bool& emballee) {
  const std::size_t i = suivant_;
  if (i >= fin_) return std::nullopt;
  if (lb::Lecteur* b = binaire_de(i)) {
    if (!b->lire_mots(mots, n)) abandon("assertion failed: portion binaire ouverte");
    emballee = true;
  } else {
    source_.lire(i, tampon);
    emballee = false;
  }
  suivant_ = i + 1;
  return i;
}

std::vector<std::string> Lecteur::chaines() {
  std::vector<std::string> out;
  std::string s;
  try {
    while (lire(s)) out.push_back(s);
  } catch (const base::Error& e) {
    abandon("relecture du flux binaire impossible", e.what());
  }
  return out;
}

Lecteur Source::lecteur(std::size_t debut, std::size_t fin) const {
  if (!(debut <= fin && fin <= fin_)) abandon("assertion failed: debut <= fin && fin <= self.fin");
  return Lecteur(*this, debut, fin);
}

// Pair i is made of reads i and n1 + i. When the first two files are the two sides of one pair
// file with n1 pairs, a single stream gives both mates; otherwise two readers advance together.
LecteurPaires Source::paires(std::size_t debut, std::size_t fin, std::size_t n1, bool inverser) const {
  if (!(debut <= fin && n1 + fin <= fin_)) abandon("assertion failed: debut <= fin && n1 + fin <= self.fin");
  Lecteur r1(*this, debut, fin), r2(*this, debut + n1, fin + n1);
  if (disque_ && disque_->size() >= 2 && (*disque_)[0].peut_apparier((*disque_)[1], n1))
    return LecteurPaires(std::move(r1), std::move(r2), (*disque_)[0].lecteur_paire(debut, fin), inverser);
  return LecteurPaires(std::move(r1), std::move(r2), inverser);
}

// Copies the mates, because the next step overwrites `t1_` and `t2_`.
std::optional<std::pair<std::string, std::string>> LecteurPaires::next() {
  if (!suivante()) return std::nullopt;
  return std::pair{t1_, t2_};
}

bool LecteurPaires::suivante() {
  // Streams are read again and again after loading: a failure here is fatal.
  const auto relire = [](const char* quoi, auto&& lecture) {
    try {
      return lecture();
    } catch (const base::Error& e) {
      abandon(quoi, e.what());
    }
  };
  if (paire_) {
    if (!relire("relecture des paires binaires impossible", [&] { return paire_->lire_paire(t1_, t2_); })) return false;
    if (inverser_) complement_inverse_en_place(t2_);
    return true;
  }
  // Both sides are read before either result is tested, so a side that ends early is noticed.
  const bool a = relire("relecture R1 impossible", [&] { return r1_.lire(t1_).has_value(); });
  const bool b = relire("relecture R2 impossible", [&] { return r2_.lire(t2_).has_value(); });
  if (a != b) abandon("assertion `left == right` failed: mates of a pair");
  if (!a) return false;
  if (inverser_) complement_inverse_en_place(t2_);
  return true;
}

std::string complement_inverse(const std::string& s) {
  std::string r = s;
  complement_inverse_en_place(r);
  return r;
}

// Reverses as well as complements: "AACG" becomes "CGTT".
void complement_inverse_en_place(std::string& s) {
  // Only upper-case A C G T complement; any other byte becomes N.
  static constexpr base::nucleotide::ByteTable kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  base::nucleotide::reverse_complement_in_place(s, kTable);
}

}  // namespace orvan::graphasm::core_types
