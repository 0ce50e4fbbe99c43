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
  // Sequence i into the buffer (i < fin_).
  void lire(std::size_t i, std::string& tampon) const;

  std::shared_ptr<const Stock> stock_;
  std::shared_ptr<const Paquet> paquet_;
  std::shared_ptr<const Stock> extras_;
  std::size_t stockees_ = 0;  // sequences in the store; the extras follow
  std::size_t fin_ = 0;
};

class Lecteur {
 public:
  Lecteur(Source source, std::size_t debut, std::size_t fin) : source_(std::move(source)), suivant_(debut), fin_(fin) {}
  // The index of the next sequence, its bases copied into `tampon`; absent at the end of the range.
  std::optional<std::size_t> lire(std::string& tampon);
  // The sequence texts of the range, one by one.
  std::vector<std::string> chaines();

 private:
  Source source_;
  std::size_t suivant_, fin_;
};

class LecteurPaires {
 public:
  LecteurPaires(Lecteur r1, Lecteur r2, bool inverser) : r1_(std::move(r1)), r2_(std::move(r2)), inverser_(inverser) {}
  std::optional<std::pair<std::string, std::string>> next();

 private:
  Lecteur r1_, r2_;
  std::string t1_, t2_;
  bool inverser_;
};

// The read set in memory. Loading pushes reads one by one; later stages only read it through
// sources, which share the packed store.
class Lectures {
 public:
  Lectures() : p_(std::make_shared<Paquet>()) {}
  static Lectures avec_capacite(std::size_t lectures, std::uint64_t nucleotides);

  // Appends one read: A/C/G/T in either case are packed, anything else is kept as N.
  void pousser(std::string_view octets);
  void pousser_verifie(std::string_view octets) { pousser(octets); }
  // Loading of one input file: nothing to open or finish in memory.
  void debut_fichier() {}
  void fin_fichier() {}
  void sceller_paires() {}
  // Keeps the first n reads (n >= len changes nothing).
  void tronquer(std::size_t n);

  std::size_t len() const { return p_->len(); }
  bool is_empty() const { return len() == 0; }
  std::uint64_t nucleotides() const { return p_->debuts.back(); }
  std::uint64_t octets() const { return 8 * (p_->mots.size() + p_->debuts.size() + p_->positions_n.size()); }
  unsigned code_a(std::uint64_t p) const { return p_->code_a(p); }
  void ecrire_dans(std::uint64_t debut, std::uint64_t fin, std::string& tampon) const {
    p_->ecrire_dans(debut, fin, tampon);
  }
  const Paquet& paquet() const { return *p_; }

  Source source() const { return Source(p_, nullptr); }
  Source avec_extras(Stock extras) const { return Source(p_, std::make_shared<const Stock>(std::move(extras))); }

 private:
  std::shared_ptr<Paquet> p_;
};

// Reverse complement of A/C/G/T text (other bytes become N).
std::string complement_inverse(const std::string& s);

}  // namespace orvan::graphasm::core_types
