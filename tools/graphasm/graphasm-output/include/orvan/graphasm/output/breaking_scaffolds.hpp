// Scaffolds cut at their gaps: every stretch between runs of three or more "N" becomes a record
// of its own, read from the written scaffolds and written to "misc/broken_scaffolds.fasta".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::graphasm::output {

struct EnregistrementFasta {
  std::string nom;  // the whole header line, ">" included
  std::string sequence;
  friend bool operator==(const EnregistrementFasta&, const EnregistrementFasta&) = default;
};

// Records of a FASTA text: lines trimmed of white space, empty lines skipped, text before the
// first header dropped.
std::vector<EnregistrementFasta> lire_fasta(std::string_view texte);
// First word of the name, "_", the piece number, a space, then the other words joined by spaces.
std::string nom_decoupe(std::string_view nom, std::uint64_t numero);
struct Decoupe {
  std::vector<EnregistrementFasta> morceaux;
  bool trou_trouve = false;  // some record held a run of three "N" or more
};
Decoupe decouper_scaffolds(const std::vector<EnregistrementFasta>& enregistrements);
// Each name on its line, then the letters by 60.
std::string ecrire_fasta(const std::vector<EnregistrementFasta>& morceaux);

// The number of pieces written to "<folder>/misc/broken_scaffolds.fasta", or nothing when
// "<folder>/scaffolds.fasta" is missing or holds no gap (no file is written then). I/O errors
// and text that is not UTF-8 are thrown as base::Error.
std::optional<std::uint64_t> ecrire_breaking_scaffolds(const std::filesystem::path& dossier);

}  // namespace orvan::graphasm::output
