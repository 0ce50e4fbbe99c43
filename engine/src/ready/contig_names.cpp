/*
 * Renames the contigs of a FASTA text to short numbered names and keeps a tab-separated table that
 * maps each one back to its input name. The writer and the reader share one header line and one
 * path helper, so a table is accepted only in the exact form the writer gives it. The table must
 * be written before a reader can translate names; until then the reader returns an empty map.
 */
#include "ready/contig_names.hpp"

#include <string_view>
#include <system_error>

#include "inputs/sequence_reader.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "runner/display_path.hpp"

namespace orvan::engine {
namespace {

constexpr std::string_view kTableHeader = "annotation_name\tinput_name";

}  // namespace

std::filesystem::path contig_name_table(const std::filesystem::path& annotation_folder) {
  return annotation_folder / "contig_names.tsv";
}

void write_annotation_contigs(const std::filesystem::path& contigs, const std::filesystem::path& renamed,
                              const std::filesystem::path& table) {
  const std::string text = base::read_file(contigs);
  std::string fasta, names(kTableHeader);
  names += '\n';
  fasta.reserve(text.size());
  std::uint64_t count = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line[0] == '>') {
      std::string_view id = first_word(line.substr(1));
      std::string name = "contig_" + std::to_string(++count);
      fasta += '>';
      fasta += name;
      fasta += '\n';
      names += name;
      names += '\t';
      names += id;
      names += '\n';
      continue;
    }
    // Sequence before the first header would belong to no contig; blank lines there are let
    // through.
    if (count == 0 && !line.empty()) {
      throw base::Error("Contigs filtrés sans en-tête FASTA : " + display_path(contigs));
    }
    // Every copied line gets its newline back, so a last line without one gains it.
    fasta += line;
    fasta += '\n';
  }
  base::write_file_atomic(renamed, fasta);
  base::write_file_atomic(table, names);
}

std::map<std::string, std::string> read_contig_names(const std::filesystem::path& table) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  if (!std::filesystem::exists(table, ec)) return names;
  const std::string text = base::read_file(table);
  const std::string invalid = "Table des noms de contigs invalide : " + display_path(table);
  std::string_view rest(text);
  bool header = true;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (header) {
      if (line != kTableHeader) throw base::Error(invalid);
      header = false;
      continue;
    }
    size_t tab = line.find('\t');
    // The first tab splits the line and both sides must be non-empty: "contig_1\tabc" passes,
    // "contig_1\t" does not.
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) throw base::Error(invalid);
    if (!names.emplace(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))).second) {
      throw base::Error(invalid);
    }
  }
  // Still waiting for the header means the file exists but is empty, which is refused, unlike an
  // absent table.
  if (header) throw base::Error(invalid);
  return names;
}

}  // namespace orvan::engine
