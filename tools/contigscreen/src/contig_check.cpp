#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/contigscreen/runner.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::contigscreen::runner {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Letters that name an amino acid and no nucleotide or ambiguity code. Proteins are full of
// them (about a third of the residues); contigs, even with long N runs, hold none.
bool amino_acid_only(char c) {
  switch (c) {
    case 'E':
    case 'F':
    case 'I':
    case 'L':
    case 'P':
    case 'Q':
    case 'O':
    case 'J':
    case 'Z':
    case 'e':
    case 'f':
    case 'i':
    case 'l':
    case 'p':
    case 'q':
    case 'o':
    case 'j':
    case 'z':
      return true;
    default:
      return false;
  }
}

// Protein input would be searched as bases and silently give an empty table.
bool looks_like_protein(std::string_view fasta) {
  std::uint64_t residues = 0, amino = 0;
  std::size_t pos = 0;
  while (pos < fasta.size()) {
    const std::size_t nl = fasta.find('\n', pos);
    const std::string_view line = fasta.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? fasta.size() : nl + 1;
    if (line.empty() || line.front() == '>') continue;
    for (const char c : line) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') continue;
      ++residues;
      amino += amino_acid_only(c);
    }
  }
  return residues != 0 && amino * 10 >= residues;
}

}  // namespace

std::optional<std::vector<search::input::Sequence>> check_contigs(const std::filesystem::path& input) {
  const std::string shown = base::utf8::decode_lossy(input.string());
  const std::string empty = "Le FASTA " + shown + " ne contient aucune séquence";
  std::string content;
  try {
    content = search::input::read_text(input);
  } catch (const std::exception&) {
    return std::nullopt;  // the search reports the unreadable file itself
  }
  if (blank(content)) throw base::Error(empty);
  if (looks_like_protein(content)) {
    throw base::Error("Le FASTA " + shown +
                      " contient des séquences protéiques : contigscreen crible des contigs nucléotidiques");
  }
  // The records come from the text already read: a genome is not read from disk twice here.
  auto records = search::input::read_fasta_text(content);
  content = std::string();
  if (!records.ok()) return std::nullopt;  // malformed: the search reports it
  if (records->empty()) throw base::Error(empty);
  std::unordered_set<std::string_view> names;
  for (const search::input::Sequence& s : *records) {
    if (!names.insert(s.id).second) throw base::Error("Nom de séquence en double dans " + shown + " : " + s.id);
  }
  names.clear();
  return std::move(records).value();
}

}  // namespace orvan::contigscreen::runner
