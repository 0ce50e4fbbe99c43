// The database builder: a volume writer that collects sequences in memory and writes the
// index, sequence and header files when closed, and the FASTA entry points that feed it.
// Nothing reaches the disk before the close; the three files then replace any older ones
// together, so a failed build never leaves a mixed or half-written volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db {

enum class DbType : std::uint32_t { Nucleotide = 0, Protein = 1 };

// The date text the builder writes into every index.
inline constexpr std::string_view kBuilderDate = "Apr 15, 2026 12:00 PM";

class WriteDb {
 public:
  // A new, empty writer for one volume at `base` ("<base>.pin/.psq/.phr" or
  // "<base>.nin/.nsq/.nhr"); nothing is written before close().
  WriteDb(DbType type, std::filesystem::path base, std::string title);

  // With parse-seqids each sequence is identified by its FASTA identifier (a local string
  // Seq-id); without, by its ordinal number ("gnl|LS_ORD_ID|<oid>").
  void set_parse_seqids(bool on) { parse_seqids_ = on; }
  bool parse_seqids() const { return parse_seqids_; }

  // Adds a protein sequence whose residues are already NCBIstdaa. Protein writers only.
  DbResult<void> add_sequence(std::string_view id, std::string_view title, std::span<const std::uint8_t> residues);
  // Adds a nucleotide sequence given as letters (packed to NCBI2na; anything that is not
  // C, G, T or U is packed as A and recorded in the sequence's ambiguity table, IUPAC codes
  // with their own code and any other byte as N). Nucleotide writers only.
  DbResult<void> add_nucl_sequence(std::string_view id, std::string_view title, std::string_view bases);

  // Writes the three volume files, each with its SHA-256 record beside it ("<file>.sha256"), and
  // the record of the three ("<index>.set.sha256"); the writer is spent afterwards.
  DbResult<void> close() &&;

  std::uint32_t num_seqs() const { return num_seqs_; }
  DbType type() const { return type_; }

  // Every file close() writes for a volume at `base`: the three volume files, their records, then
  // the record of the set.
  static std::vector<std::filesystem::path> files(DbType type, const std::filesystem::path& base);

 private:
  DbResult<void> add_header(std::string_view id, std::string_view title, std::size_t seq_bytes);
  std::vector<std::uint8_t> index_bytes() const;

  std::filesystem::path base_;
  std::string title_;
  std::vector<std::uint8_t> seq_bytes_;
  std::vector<std::uint32_t> seq_offsets_;
  std::vector<std::uint32_t> amb_offsets_;
  std::vector<std::uint32_t> amb_words_;  // scratch for one sequence's ambiguity table
  std::vector<std::uint8_t> header_bytes_;
  std::vector<std::uint32_t> header_offsets_;
  std::uint64_t total_length_ = 0;
  std::uint32_t num_seqs_ = 0;
  std::uint32_t max_seq_len_ = 0;
  DbType type_;
  bool parse_seqids_ = false;
};

// `path` with "." and `ext` appended to its last component ("x.fa" gives "x.fa.nin").
std::filesystem::path append_ext(const std::filesystem::path& path, std::string_view ext);

// Build one protein (resp. nucleotide) volume at `base` from the FASTA file `fasta`;
// returns the number of sequences written.
DbResult<std::uint32_t> write_from_fasta(const std::filesystem::path& fasta, const std::filesystem::path& base,
                                         std::string_view title, bool parse_seqids);
DbResult<std::uint32_t> write_from_fasta_nucl(const std::filesystem::path& fasta, const std::filesystem::path& base,
                                              std::string_view title, bool parse_seqids);

}  // namespace orvan::search::db
