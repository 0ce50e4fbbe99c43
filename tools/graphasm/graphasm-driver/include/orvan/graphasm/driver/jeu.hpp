// The run's read dataset: one library of the files given with -1, -2 and -s, their checks,
// their read lengths and the input_dataset.yaml text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/graphasm/driver/options.hpp"

namespace orvan::graphasm::driver {

class Journal;

// "left reads", "right reads" or "single reads".
std::string_view libelle(TypeLectures t);

struct Bibliotheque {
  std::vector<std::pair<TypeLectures, std::vector<std::string>>> entrees;
  std::string type;                        // "single" or "paired-end"
  std::optional<std::string> orientation;  // "fr" for a pair

  // Nothing when `lectures` is empty; every path made absolute against `dossier`.
  static std::optional<Bibliotheque> depuis(
      const std::vector<std::pair<TypeLectures, std::vector<std::string>>>& lectures, const std::string& dossier);
  std::vector<std::string> de_type(TypeLectures t) const;
  std::vector<std::string> fichiers() const;
};

namespace jeu {

// "fastq", "fasta", "bam", "sra" or nothing, from the name.
std::optional<std::string> type_de_fichier(std::string_view nom);
// (stem, extension with its dot); the extension of ".fastq" alone is empty.
std::pair<std::string, std::string> decouper_ext(std::string_view chemin);
// Up to `n` read lengths in file order, or an error text in which "{FILE}" stands for the path.
std::variant<std::vector<std::uint64_t>, std::string> longueurs(const std::string& chemin, std::string_view type,
                                                                std::size_t n);
// The longest read among the first 10000 of the file (100 for ".sra"); ends the run on a bad file.
std::uint64_t longueur_max(const std::string& chemin, Journal& journal);
// Checks every file of the dataset; ends the run at the first failure.
void verifier(const Bibliotheque& b, Journal& journal);
std::string yaml_du_jeu(const Bibliotheque& b);
std::string yaml_dq(std::string_view texte);
void afficher_lectures(const Bibliotheque& b, Journal& journal);

}  // namespace jeu
}  // namespace orvan::graphasm::driver
