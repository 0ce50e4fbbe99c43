// The stages of a run and the two files that describe them in the output folder
// (run_graphasm.sh, run_graphasm.yaml), and the leftovers named by an earlier run's description.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::graphasm::driver {

struct Action {
  enum class Genre : std::uint8_t { Rien, Coeur, Copie, Cassure } genre = Genre::Rien;
  std::vector<std::pair<std::string, std::string>> copies;  // Copie: (source, target)
  std::string scaffolds, misc;                              // Cassure
  // Coeur: the file started for the program the command names, when it differs (the
  // descriptor path of a program handed over opened); empty otherwise.
  std::string lance;
};

struct Commande {
  std::string stage;
  std::string path;
  std::vector<std::string> args;
  std::string short_name;
  std::string config_dir;
  std::vector<std::string> del_after;
  Action action;

  // A stage that runs nothing.
  static Commande vide(std::string stage, std::string short_name);
  // Path and arguments joined with single spaces, unquoted.
  std::string texte() const;
  // Path and arguments in list notation.
  std::string repr_liste() const;
};

// Both throw (std::exception) when the file cannot be written.
void ecrire_sh(const std::vector<Commande>& etapes, const std::filesystem::path& chemin);
void ecrire_yaml(const std::vector<Commande>& etapes, const std::filesystem::path& chemin);
void yaml_liste(std::string_view cle, const std::vector<std::string>& elements, std::string& texte);
std::string yaml_scalaire(std::string_view s);
// The del_after items of an earlier description; empty when it cannot be read.
std::vector<std::string> del_after_precedents(const std::filesystem::path& chemin);
// Whether a del_after item is deleted: only when it names something inside the output folder,
// since the lists come back from a description file of an earlier run, which anyone may have
// edited.
bool supprime_dans_la_sortie(const std::string& entree);

// Breaks the scaffolds at runs of three "N" or more into misc/broken_scaffolds.fasta.
// Throws (std::exception) on an input/output failure.
void etape_cassure(const std::filesystem::path& scaffolds, const std::filesystem::path& misc);

}  // namespace orvan::graphasm::driver
