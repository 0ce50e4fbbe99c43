// The driver's command line: the option set of the assembler's public driver script, with that
// script's parser rules (unique prefixes of long names, name=value words, values glued to
// one-letter options, "--" ending the options) and its error wording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvan::graphasm::driver {

enum class TypeLectures : std::uint8_t { Gauche, Droite, Seule };

// Coverage cutoff: absent, "off", "auto" or a positive value.
struct CovCutoff {
  enum class Mode : std::uint8_t { Off, Auto, Valeur } mode = Mode::Off;
  double valeur = 0.0;
  bool operator==(const CovCutoff&) const = default;
};

// -k: "auto" or the K values in command-line order.
struct KmersAuto {
  bool operator==(const KmersAuto&) const = default;
};
using Kmers = std::variant<KmersAuto, std::vector<std::uint32_t>>;

struct Options {
  std::optional<std::int64_t> threads;
  std::optional<std::int64_t> memoire;
  std::optional<CovCutoff> cov_cutoff;
  std::vector<std::pair<TypeLectures, std::vector<std::string>>> lectures;
  std::vector<std::string> non_portees;
  std::optional<std::string> sortie;
  std::optional<Kmers> kmers;
  bool isolate = false;
  bool only_assembler = false;
  bool only_error_correction = false;
  std::optional<bool> careful;
  std::optional<bool> mismatch_correction;
};

struct Analyse {
  enum class Genre : std::uint8_t { Options, Aide, Version, Erreur } genre = Genre::Options;
  Options options;
  std::string message;  // for Erreur
};

// "--continue" or "--restart-from" when the command line asks to resume a run.
std::optional<std::string> option_de_reprise(const std::vector<std::string>& args);

// The -o value found by a quick scan, or an error message.
struct SortieMini {
  std::optional<std::string> valeur;
  std::optional<std::string> erreur;
};
SortieMini sortie_mini_analyseur(const std::vector<std::string>& args);

// The full parse. Never prints, never exits.
Analyse analyser(const std::vector<std::string>& args);

// Number of rows of the option table (all names the public script knows).
std::size_t taille_table_options();

}  // namespace orvan::graphasm::driver
