// The screening databases of a data folder: every sub-folder holding a FASTA file named
// "sequences" is one database, named after the folder. The set-up writes the search files
// beside each FASTA ("sequences.nin/.nhr/.nsq" or ".pin/.phr/.psq"); the listing shows
// each database's index type, sequence count and date.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/contigscreen/sink.hpp"

namespace orvan::contigscreen::database {

struct DatabaseInfo {
  std::string name;
  std::uint32_t sequences = 0;
  std::string dbtype;  // "nucl" or "prot"
  std::string date;
};

// The database names in the order the folder yields them. Throws base::Error (context
// "lecture du dossier de bases <datadir>" when the folder cannot be read).
std::vector<std::string> fasta_databases(const std::filesystem::path& datadir);

// Writes "DATABASE\tSEQUENCES\tDBTYPE\tDATE" and one line per database; nothing at all when
// any database cannot be listed or its volume is damaged (every volume is opened and checked).
void list(const std::filesystem::path& datadir, Sink& out);

// Builds the search files of every database, one after another with progress lines, then
// writes the listing. A protein FASTA is refused: screening searches nucleotide genes only.
void setup(const std::filesystem::path& datadir, Sink& out);

// "Dec 16, 2026 10:00 AM" lists as "2026-Dec-16"; a text of another shape is unchanged.
std::string list_date(std::string_view date);

// True when more than half of the residues (header lines skipped) are not A, C, G or T.
bool is_protein_fasta(std::string_view fasta);
// True when every residue letter is a nucleotide code (the four bases, U, N and the other ambiguity codes).
bool only_nucleotide_codes(std::string_view fasta);

}  // namespace orvan::contigscreen::database
