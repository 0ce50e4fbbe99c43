/*
 * Lays the built-in configuration set out on disk, copies its debruijn part for a later use, and
 * rewrites single values in a configuration file. copier_configs has to run before
 * copier_debruijn, which reads the folder the first one wrote. Both empty their target first, so
 * nothing of an earlier run survives in it. The copies report failures by exceptions, while
 * substituer returns an error text, or nothing on success.
 */
#include "orvan/graphasm/driver/configs.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <system_error>

#include "config_textes.hpp"
#include "noms_a_soi.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::graphasm::driver::configs {

namespace fs = std::filesystem;

namespace {

// Removes the folder with its content. The status is taken without following links, so even a
// dangling link is seen, and remove_all then deletes the link itself and not what it points to. A
// status that cannot be read counts as absent.
void vider(const fs::path& dossier) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dossier, ec))) fs::remove_all(dossier);
}

}  // namespace

std::size_t nombre_textes() { return textes().size(); }

// The folders and files of the set are the run's own names in the output folder: each folder made
// as a real folder (a link there replaced, never followed), each file made new.
void copier_configs(const fs::path& dossier) {
  vider(dossier);
  if (dossier.has_parent_path()) fs::create_directories(dossier.parent_path());
  noms::dossier_a_soi(dossier);
  for (const auto& [relatif, texte] : textes()) {
    const fs::path rel(relatif);
    fs::path niveau = dossier;
    // niveau grows by one component per turn, so each intermediate folder is made before the one
    // inside it: "debruijn/config.info" gives the single step dossier/debruijn.
    for (const auto& piece : rel.parent_path()) noms::dossier_a_soi(niveau /= piece);
    noms::ecrire_neuf(dossier / rel, texte);
  }
}

// Copies the entries flat, by file name. The target is emptied before the source is read, so the
// source must not lie inside dest.
void copier_debruijn(const fs::path& configs, const fs::path& dest) {
  vider(dest);
  if (dest.has_parent_path()) fs::create_directories(dest.parent_path());
  noms::dossier_a_soi(dest);
  std::vector<fs::path> entrees;
  for (const auto& e : fs::directory_iterator(configs / "debruijn")) entrees.push_back(e.path());
  // Directory iteration has no defined order; sorting by name makes the order of the writes the
  // same on every run.
  std::sort(entrees.begin(), entrees.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  for (const auto& e : entrees) noms::ecrire_neuf(dest / e.filename(), base::read_file(e));
}

// Replaces the whole line of each key by its indentation, the key, one space and the value, so the
// old spacing and any comment at the end of that line are lost.
std::optional<std::string> substituer(const fs::path& fichier,
                                      const std::vector<std::pair<std::string, std::string>>& paires) {
  std::string texte;
  try {
    texte = base::read_file(fichier);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  std::vector<std::string> lignes;
  for (std::size_t i = 0; i < texte.size();) {
    std::size_t j = texte.find('\n', i);
    j = j == std::string::npos ? texte.size() : j + 1;
    // Each line keeps its own line feed, so joining them again restores untouched lines byte for
    // byte, including a last line without one.
    lignes.push_back(texte.substr(i, j - i));
    i = j;
  }
  struct Position {
    std::size_t ligne;
    std::string retrait;
  };
  std::map<std::string, Position> variables;
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    const std::string& l = lignes[i];
    std::string_view utile = base::utf8::trim(std::string_view(l).substr(0, l.find(';')));
    std::string net(utile);
    // Strips the quotes of a line that ends in one, so a key that was itself quoted is found by
    // its bare name.
    if (!net.empty() && net.back() == '"') {
      net.pop_back();
      net = std::string(base::utf8::trim(net));
      if (const auto q = net.find('"'); q != std::string::npos) net.erase(q, 1);
    }
    const auto mots = base::utf8::split_whitespace(net);
    if (mots.empty()) continue;
    const std::string_view premier = mots.front();
    std::size_t pos = 0;
    const auto cp = base::utf8::next_code_point(premier, pos);
    // An ASCII letter, '_' or a non-ASCII letter (any code point from U+00C0) starts a key.
    const bool lettre = cp && (*cp == U'_' || (*cp < 0x80 ? std::isalpha(static_cast<int>(*cp)) != 0 : *cp >= 0xC0));
    if (!lettre) continue;
    const std::string_view retrait = std::string_view(l).substr(0, l.size() - base::utf8::trim_start(l).size());
    // A key met again overwrites the earlier position: the last line wins. The key is copied
    // because premier points into net, which dies with this turn.
    variables[std::string(premier)] = {i, std::string(retrait)};
  }
  for (const auto& [cle, valeur] : paires) {
    const auto it = variables.find(cle);
    // Returns before anything is written, so one unknown key leaves the file as it was, even if
    // earlier pairs matched.
    if (it == variables.end()) return "Couldn't find " + cle + " in " + fichier.string();
    lignes[it->second.ligne] = it->second.retrait + cle + " " + valeur + "\n";
  }
  std::string sortie;
  for (const auto& l : lignes) sortie += l;
  try {
    base::write_file_atomic(fichier, sortie);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace orvan::graphasm::driver::configs
