/*
 * Cuts assembled scaffolds at their gaps and writes the pieces to misc/broken_scaffolds.fasta in
 * the given folder. The text is parsed into records, each sequence is split at runs of three or
 * more upper-case N, and the numbered pieces are laid out as FASTA again. A run of the whole chain
 * replaces the output only when some gap was seen, so an earlier file otherwise stays as it was.
 */
#include "orvan/graphasm/output/breaking_scaffolds.hpp"

#include <fmt/format.h>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"

namespace orvan::graphasm::output {

namespace utf8 = base::utf8;

std::vector<EnregistrementFasta> lire_fasta(std::string_view texte) {
  std::vector<EnregistrementFasta> r;
  // False until the first header: r.back() needs a record, so sequence lines before it are
  // dropped.
  bool dans_enregistrement = false;
  while (!texte.empty()) {
    const auto fin = texte.find('\n');
    const std::string_view ligne = utf8::trim(texte.substr(0, fin));
    texte.remove_prefix(fin == std::string_view::npos ? texte.size() : fin + 1);
    if (ligne.empty()) continue;
    if (ligne.front() == '>') {
      r.push_back({std::string(ligne), {}});
      dans_enregistrement = true;
    } else if (dans_enregistrement) {
      r.back().sequence.append(ligne);
    }
  }
  return r;
}

std::string nom_decoupe(std::string_view nom, std::uint64_t numero) {
  const auto mots = utf8::split_whitespace(nom);
  std::string reste;
  // Starts at 1, as the number goes right after the first word. The format keeps its space even
  // when no word follows.
  for (std::size_t i = 1; i < mots.size(); ++i) {
    if (i > 1) reste += ' ';
    reste.append(mots[i]);
  }
  return fmt::format("{}_{} {}", mots.empty() ? std::string_view() : mots[0], numero, reste);
}

Decoupe decouper_scaffolds(const std::vector<EnregistrementFasta>& enregistrements) {
  Decoupe d;
  for (const auto& e : enregistrements) {
    const std::string_view s = e.sequence;
    // debut is where the piece being built starts, position where the search resumes. They part
    // after a short run, which stays inside the piece.
    std::size_t debut = 0, position = 0;
    std::uint64_t n = 1;
    for (;;) {
      const std::size_t a = s.find('N', position);
      if (a == std::string_view::npos) break;
      std::size_t b = a;
      while (b < s.size() && s[b] == 'N') ++b;
      position = b;
      if (b - a < 3) continue;
      d.trou_trouve = true;
      // The number advances only when a piece is stored, so a leading gap leaves neither an empty
      // piece nor a hole in the numbering.
      if (a > debut) d.morceaux.push_back({nom_decoupe(e.nom, n++), std::string(s.substr(debut, a - debut))});
      debut = b;
    }
    if (debut < s.size()) d.morceaux.push_back({nom_decoupe(e.nom, n), std::string(s.substr(debut))});
  }
  return d;
}

std::string ecrire_fasta(const std::vector<EnregistrementFasta>& morceaux) {
  EcrivainTexte w;
  for (const auto& m : morceaux) {
    w.ecrire(m.nom);
    w.ecrire('\n');
    w.ecrire_lignes(m.sequence);
  }
  return w.texte();
}

std::optional<std::uint64_t> ecrire_breaking_scaffolds(const std::filesystem::path& dossier) {
  const auto source = dossier / "scaffolds.fasta";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return std::nullopt;
  const auto misc = dossier / "misc";
  if (!std::filesystem::is_directory(misc, ec)) {
    std::filesystem::create_directories(misc, ec);
    if (ec) throw base::Error("création de " + misc.string() + " : " + ec.message());
  }
  const std::string texte = base::read_file(source);
  if (!utf8::is_valid(texte)) throw base::Error("lecture de " + source.string() + " : texte UTF-8 invalide");
  const Decoupe d = decouper_scaffolds(lire_fasta(texte));
  // Tested on the flag, not on the pieces: scaffolds made of N alone give an empty file and the
  // count 0, not nullopt.
  if (!d.trou_trouve) return std::nullopt;
  base::write_file_atomic(misc / "broken_scaffolds.fasta", ecrire_fasta(d.morceaux));
  return d.morceaux.size();
}

}  // namespace orvan::graphasm::output
