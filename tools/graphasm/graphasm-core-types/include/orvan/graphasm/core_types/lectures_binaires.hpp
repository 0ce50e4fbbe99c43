// Binary read files of a read set kept on disk: `<base>.seq` (a 24-byte header, then records of
// a length, the bases packed 32 per word and a 12-byte zero trailer) and `<base>.off` (the byte
// position of every 100th entry). Both files are temporary: they go with their last holder.
// I/O failures are thrown as base::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/fichiers.hpp"

namespace orvan::graphasm::core_types::lectures_binaires {

struct Stat {
  std::uint64_t count = 0;
  std::uint64_t longueur_max = 0;
  std::uint64_t total_nt = 0;
};

// Which record of each entry a file delivers: a single file, or the first or second mates of a
// pair file.
enum class Cote : std::uint8_t { Simple = 0, Gauche = 1, Droite = 2 };

// The two disk files, removed when the last holder lets go of them.
struct Fichiers {
  std::filesystem::path seq, off;
  bool temporaire = false;
  ~Fichiers();
};

class Lecteur;

class Fichier {
 public:
  Fichier(std::shared_ptr<Fichiers> f, Stat stat, std::size_t tampon, Cote cote)
      : fichiers_(std::move(f)), stat_(stat), tampon_(tampon), cote_(cote) {}
  const Stat& stat() const { return stat_; }
  std::size_t tampon() const { return tampon_; }
  Cote cote() const { return cote_; }
  const std::shared_ptr<Fichiers>& fichiers() const { return fichiers_; }
  Fichier avec_cote(Cote c) const { return Fichier(fichiers_, stat_, tampon_, c); }

  Lecteur lecteur(std::size_t debut, std::size_t fin) const;
  // Both mates of each entry (on the first-mate file of a pair file).
  Lecteur lecteur_paire(std::size_t debut, std::size_t fin) const;
  // This file and `autre` are the two sides of one pair file of n1 entries.
  bool peut_apparier(const Fichier& autre, std::size_t n1) const;

 private:
  std::shared_ptr<Fichiers> fichiers_;
  Stat stat_;
  std::size_t tampon_;
  Cote cote_;
};

// Readies the two names of `base` in a folder of the run's own for a new Ecrivain: a file or a
// link an earlier run left at either is removed, a folder there refused (see liberer_nom).
void liberer_noms(const std::filesystem::path& base);

class Ecrivain {
 public:
  // Creates both files (neither may exist yet).
  Ecrivain(const std::filesystem::path& base, std::size_t tampon);
  Ecrivain(const Ecrivain&) = delete;
  Ecrivain& operator=(const Ecrivain&) = delete;

  // One single entry, one pair entry.
  void pousser(std::string_view lecture);
  void paire(std::string_view r1, std::string_view r2);
  // A pair entry from two records as another writer stored them (Lecteur::lire_brut), copied
  // without decoding: the bytes are those `paire` writes for their bases.
  void paire_brute(std::string_view r1, std::uint64_t n1, std::string_view r2, std::uint64_t n2);
  // Rewrites the header and hands the files over.
  Fichier finir() &&;
  const Stat& stat() const { return stat_; }

 private:
  void debut();
  void record(std::string_view octets);
  void record_brut(std::string_view octets, std::uint64_t n);
  std::unique_ptr<EcrivainFichier> seq_, off_;
  std::shared_ptr<Fichiers> fichiers_;
  std::uint64_t position_ = 24;
  Stat stat_;
};

class Lecteur {
 public:
  Lecteur(const Fichier& f, std::size_t debut, std::size_t fin, Cote cote);
  // The entry's record for the reader's side into the buffer; false at the end of the range.
  bool lire(std::string& tampon);
  // Both records of a pair entry.
  bool lire_paire(std::string& r1, std::string& r2);
  // The stored bytes of the next record of a single file (length, packed words, trailer) and its
  // length in bases; false at the end of the range.
  bool lire_brut(std::string& octets, std::uint64_t& n);
  // The entry's record for the reader's side as its packed words (base j in bits 2j, 2j+1 of word
  // j / 32, codes of dignucl_total; every base is A, C, G or T) and its length in bases.
  bool lire_mots(std::vector<std::uint64_t>& mots, std::uint64_t& n);
  std::size_t position() const { return position_; }
  std::size_t fin() const { return fin_; }

 private:
  void record(std::string& tampon);
  void record_mots(std::vector<std::uint64_t>& mots, std::uint64_t& n);
  void skip();
  void sauter_enregistrement();
  std::unique_ptr<LecteurFichier> flux_;
  std::size_t position_, fin_;
  Cote cote_;
};

// Merges two single files of equal counts into one pair file (entry i: a's read i, then b's).
Fichier apparier(const Fichier& a, const Fichier& b, const std::filesystem::path& base);
// Splits n entries into p parts that each start on an indexed entry.
std::vector<std::pair<std::size_t, std::size_t>> portions(std::size_t n, std::size_t p);

}  // namespace orvan::graphasm::core_types::lectures_binaires
