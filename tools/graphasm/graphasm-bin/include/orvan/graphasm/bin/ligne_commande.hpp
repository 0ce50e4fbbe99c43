// The assembler's command line: the settings it gathers, the checks it makes by hand (with the
// exit status each failure carries), the help and version texts, and the choice of K values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan::graphasm::bin {

struct CovCutoff {
  enum class Kind { Off, Auto, Value };
  Kind kind = Kind::Off;
  double value = 0.0;
  friend bool operator==(const CovCutoff&, const CovCutoff&) = default;
};

struct RunSettings {
  std::string sortie;
  std::vector<std::string> lectures;
  std::vector<std::string> corriges;
  std::vector<std::uint64_t> k;
  std::optional<std::uint64_t> memoire_gib;  // absent: from the machine
  std::uint64_t flux = 16;                   // mapping streams of the pair counting
  bool isolate = false;
  CovCutoff cov_cutoff;
};

// The process ends here: `code` with these texts on the standard streams.
struct FinImmediate {
  int code = 0;
  std::string sortie_standard;
  std::string sortie_erreur;
};

std::string texte_aide();
std::string ligne_version();

// `args` are the user's arguments (without the program path). The output folder is not created
// here: callers create it before the option values are read, as the run set-up requires, by
// calling `verifier_debut` first.
std::optional<FinImmediate> verifier_debut(const std::vector<std::string>& args);
std::variant<RunSettings, FinImmediate> lire_options(const std::vector<std::string>& args);

// The K values of a run from the -k list and the longest read length L.
std::vector<std::uint64_t> selectionner_k(std::vector<std::uint64_t> demandes, std::uint64_t L);
// "[21, 33, 55]".
std::string liste_k(const std::vector<std::uint64_t>& ks);

}  // namespace orvan::graphasm::bin
