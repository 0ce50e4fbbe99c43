#include <array>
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

// A FASTQ file (reads) begins with '@', which no FASTA does: its quality lines would be taken for
// protein letters, or, holding none, its reads for contigs screened with success.
bool looks_like_fastq(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n\f\v");
  return first != std::string_view::npos && s[first] == '@';
}

// A FASTA file begins with a '>' header. Text without one (a list, a table, a note) is not judged
// by its letters: it would be called protein.
bool begins_with_header(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n\f\v");
  return first != std::string_view::npos && s[first] == '>';
}

// Letters that name an amino acid and no nucleotide or ambiguity code. Proteins are full of
// them (about a third of the residues); contigs, even with long N runs, hold none.
constexpr std::string_view kAminoAcidOnly = "EFILPQOJZefilpqojz";

// Per byte: 1 for a residue letter that names an amino acid only, 0 for any other residue
// letter, 2 for a byte that is not a residue (blanks inside sequence lines).
constexpr std::array<std::uint8_t, 256> kResidueKind = [] {
  std::array<std::uint8_t, 256> t{};
  for (const char c : kAminoAcidOnly) t[static_cast<unsigned char>(c)] = 1;
  for (const char c : std::string_view(" \t\r\f")) t[static_cast<unsigned char>(c)] = 2;
  return t;
}();

// Protein input would be searched as bases and silently give an empty table. A genome is
// read here byte by byte through one table.
bool looks_like_protein(std::string_view fasta) {
  std::uint64_t residues = 0, amino = 0;
  bool line_start = true, header = false;
  for (const char c : fasta) {
    // An LF, a CR LF or a lone CR (old Mac files) ends a line.
    if (c == '\n' || c == '\r') {
      line_start = true;
      continue;
    }
    if (line_start) header = c == '>';
    line_start = false;
    if (header) continue;
    const std::uint8_t kind = kResidueKind[static_cast<unsigned char>(c)];
    amino += kind & 1u;
    residues += (kind >> 1) ^ 1u;  // a blank is no residue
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
  if (looks_like_fastq(content)) {
    throw base::Error("Le fichier " + shown +
                      " est un FASTQ (des lectures de séquençage) : contigscreen crible les contigs d'un assemblage "
                      "en FASTA");
  }
  // Not FASTA at all: the search refuses it, saying what it found instead of a header.
  if (!begins_with_header(content)) return std::nullopt;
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
