// The nucleotide search command: DNA queries against DNA subjects from FASTA files.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/protscan/config.hpp"

namespace orvan::protscan {

struct DnaRecord {
  std::string title;
  std::vector<std::int8_t> sequence;
};

// Base codes of FASTA bytes: A 0, C 1, G 2, T/U 3, anything else 4 (case ignored).
std::vector<std::int8_t> fasta_bytes_to_dna(std::string_view bytes);
// The records of a FASTA file, titles kept whole; IoError::Io when unreadable or not UTF-8.
std::vector<DnaRecord> read_dna_fasta(const std::string& path);

struct LsearchnCounts {
  std::uint64_t queries_with_hits = 0, lines = 0;
  bool operator==(const LsearchnCounts&) const = default;
};
// Aligns this node's queries against every subject and writes one line per kept hit; throws IoError.
LsearchnCounts run_lsearchn_command(const LsearchnArgs& args);

}  // namespace orvan::protscan
