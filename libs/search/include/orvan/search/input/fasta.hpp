// Query input: every record of a FASTA or FASTQ file, in file order, held in memory for the
// whole search. Compressed files are read transparently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/db/result.hpp"

namespace orvan::search::input {

// One query record.
struct Sequence {
  std::string id;                 // first white-space-separated word of the header
  std::string description;        // the whole header, trimmed; starts with the identifier
  std::vector<std::uint8_t> seq;  // the residues as written, line ends removed
};

// The error of query input: the reader's message.
struct InputError {
  std::string message;
  // "Erreur de parsing FASTA/FASTQ : <message>".
  std::string display() const;
};

// The whole content of a file ("-": standard input), decompressed. Throws on read errors.
std::string read_text(const std::filesystem::path& path);

// Reads every record of a FASTA or FASTQ file. Nothing is returned on error, not even the
// records read before it.
db::Result<std::vector<Sequence>, InputError> read_fasta(const std::filesystem::path& path);

// The same over the whole text of such a file, already in memory.
db::Result<std::vector<Sequence>, InputError> read_fasta_text(std::string_view text);

}  // namespace orvan::search::input
