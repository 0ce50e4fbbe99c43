// The read set as the stages see it: sequences 0 .. len-1 (the reads of all libraries, possibly
// followed by further sequences such as the previous K's contigs), read range by range. The reads
// are loaded once into `Lectures`, packed 2 bits a base with the few non-ACGT positions kept
// aside, and handed out again as upper-case text by readers over disjoint ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/lectures_binaires.hpp"

namespace orvan::graphasm::core_types {

// Sequences kept as given (a test's or a caller's own list).
using Stock = std::vector<std::string>;

// The packed store of a read set.
struct Paquet {
  std::vector<std::uint64_t> mots;         // bases of all reads one after another, 2 bits each
  std::vector<std::uint64_t> debuts{0};    // start of each read, then the total
  std::vector<std::uint64_t> positions_n;  // ascending global positions whose byte was not ACGT

  std::size_t len() const { return debuts.size() - 1; }
  unsigned code_a(std::uint64_t p) const { return static_cast<unsigned>((mots[p / 32] >> (2 * (p % 32))) & 3); }
  // The letters of positions debut .. fin-1 (N where the read had something else than ACGT).
  void ecrire_dans(std::uint64_t debut, std::uint64_t fin, std::string& tampon) const;
};

class Lecteur;
class LecteurPaires;

class Source {
 public:
  Source() : stock_(std::make_shared<Stock>()) {}
  explicit Source(Stock sequences)
      : stock_(std::make_shared<const Stock>(std::move(sequences))), stockees_(stock_->size()), fin_(stockees_) {}
  Source(std::shared_ptr<const Paquet> paquet, std::shared_ptr<const Stock> extras)
      : paquet_(std::move(paquet)),
        extras_(std::move(extras)),
        stockees_(paquet_->len()),
        fin_(stockees_ + (extras_ ? extras_->size() : 0)) {}
  // Over the finished binary files of a read set on disk (`stockees` reads in all).
  Source(std::shared_ptr<const std::vector<lectures_binaires::Fichier>> disque, std::size_t stockees,
         std::shared_ptr<const Stock> extras)
      : disque_(std::move(disque)),
        extras_(std::move(extras)),
        stockees_(stockees),
        fin_(stockees_ + (extras_ ? extras_->size() : 0)) {}

  std::size_t len() const { return fin_; }
  bool is_empty() const { return fin_ == 0; }
  // The same sequences, the first min(len, n) only.
  Source prefixe(std::size_t n) const {
    Source s = *this;
    s.fin_ = std::min(fin_, n);
    return s;
  }
  // [i*t, min((i+1)*t, len)) for every i, in order.
  std::vector<std::pair<std::size_t, std::size_t>> tranches(std::size_t t) const;
  Lecteur lecteur(std::size_t debut, std::size_t fin) const;
  // A view of the whole source.
  Source vue() const { return *this; }
  // Pairs (debut + j, n1 + debut + j), the second mate reverse-complemented when asked.
  LecteurPaires paires(std::size_t debut, std::size_t fin, std::size_t n1, bool inverser) const;

 private:
  friend class Lecteur;
  // Sequence i into the buffer (i < fin_), for the stores read in place.
  void lire(std::size_t i, std::string& tampon) const;

  std::shared_ptr<const Stock> stock_;
  std::shared_ptr<const Paquet> paquet_;
  std::shared_ptr<const std::vector<lectures_binaires::Fichier>> disque_;
  std::shared_ptr<const Stock> extras_;
  std::size_t stockees_ = 0;  // sequences in the store; the extras follow
  std::size_t fin_ = 0;
};

class Lecteur {
 public:
  Lecteur(Source source, std::size_t debut, std::size_t fin) : source_(std::move(source)), suivant_(debut), fin_(fin) {}
  // The index of the next sequence, its bases copied into `tampon`; absent at the end of the range.
  // Read errors of the binary files are thrown.
  std::optional<std::size_t> lire(std::string& tampon);
  // The same, but a read of the binary files comes as its packed words (`mots`, `n` bases;
  // `emballee` set, `tampon` untouched) instead of being decoded to text; any other sequence
  // comes as text (`emballee` cleared).
  std::optional<std::size_t> lire_emballee(std::string& tampon, std::vector<std::uint64_t>& mots, std::uint64_t& n,
                                           bool& emballee);
  // The sequence texts of the range, one by one.
  std::vector<std::string> chaines();

 private:
  Source source_;
  std::size_t suivant_, fin_;
  // On disk: the reader of the file portion that holds the next reads, up to fin_portion_.
  std::optional<lectures_binaires::Lecteur> binaire_;
  std::size_t fin_portion_ = 0;
  // The binary reader of read i (opened on the file portion that holds it), or null outside the
  // binary files.
  lectures_binaires::Lecteur* binaire_de(std::size_t i);
};

class LecteurPaires {
 public:
  LecteurPaires(Lecteur r1, Lecteur r2, bool inverser) : r1_(std::move(r1)), r2_(std::move(r2)), inverser_(inverser) {}
  // Both mates from one pair file.
  LecteurPaires(Lecteur r1, Lecteur r2, lectures_binaires::Lecteur paire, bool inverser)
      : r1_(std::move(r1)), r2_(std::move(r2)), paire_(std::move(paire)), inverser_(inverser) {}
  std::optional<std::pair<std::string, std::string>> next();
  // The same pair without copies: false at the end; otherwise premiere() and seconde() hold it
  // until the next call.
  bool suivante();
  const std::string& premiere() const { return t1_; }
  const std::string& seconde() const { return t2_; }

 private:
  Lecteur r1_, r2_;
  std::optional<lectures_binaires::Lecteur> paire_;
  std::string t1_, t2_;
  bool inverser_;
};

// The read set in memory. Loading pushes reads one by one; later stages only read it through
// sources, which share the packed store.
class Lectures {
 public:
  Lectures() : p_(std::make_shared<Paquet>()) {}
  static Lectures avec_capacite(std::size_t lectures, std::uint64_t nucleotides);
  // A read set kept in binary files under `dossier` (created with its parents); writers and
  // readers use buffers of `tampon` bytes. The folder and the files' names are the run's own: a
  // folder already there is taken, and what an earlier run left at a file's name goes before the
  // file is made (a link at the folder's name is replaced by a folder, a folder at a file's name
  // refused).
  static Lectures sur_disque(const std::filesystem::path& dossier, std::size_t tampon);

  // Appends one read. In memory A/C/G/T in either case are packed and anything else is kept as
  // N; on disk only upper-case A, C, G, T are accepted (an error is thrown otherwise).
  void pousser(std::string_view octets);
  void pousser_verifie(std::string_view octets);
  // On disk, one binary file per input file: opened here, finished by fin_fichier.
  void debut_fichier();
  void fin_fichier();
  // On disk, for files loaded side by side: a writer for the file that comes `rang` places after
  // those held (named as debut_fichier would name it then), and ajouter_fichier, which takes the
  // finished writers back in that order. No file may be open.
  std::unique_ptr<lectures_binaires::Ecrivain> ecrivain_suivant(std::size_t rang) const;
  void ajouter_fichier(lectures_binaires::Ecrivain&& w);
  // On disk, the first two files of equal counts become the two sides of one pair file.
  void sceller_paires();
  // Keeps the first n reads (n >= len changes nothing); on disk n must fall between files.
  void tronquer(std::size_t n);

  bool est_sur_disque() const { return depot_ != nullptr; }
  std::size_t len() const;
  bool is_empty() const { return len() == 0; }
  std::uint64_t nucleotides() const;
  std::uint64_t octets() const;
  unsigned code_a(std::uint64_t p) const { return p_->code_a(p); }
  void ecrire_dans(std::uint64_t debut, std::uint64_t fin, std::string& tampon) const {
    p_->ecrire_dans(debut, fin, tampon);
  }
  const Paquet& paquet() const { return *p_; }

  Source source() const { return avec(nullptr); }
  Source avec_extras(Stock extras) const { return avec(std::make_shared<const Stock>(std::move(extras))); }
  const std::vector<lectures_binaires::Fichier>& fichiers() const;

 private:
  struct Depot;
  Source avec(std::shared_ptr<const Stock> extras) const;
  std::shared_ptr<Paquet> p_;
  std::shared_ptr<Depot> depot_;
};

// Reverse complement of A/C/G/T text (other bytes become N).
std::string complement_inverse(const std::string& s);
// The same, in place (no allocation).
void complement_inverse_en_place(std::string& s);

}  // namespace orvan::graphasm::core_types
