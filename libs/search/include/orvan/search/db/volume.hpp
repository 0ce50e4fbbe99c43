// Open database volumes and multi-volume databases. A database name is either an alias file
// listing volumes or one volume of three files; every volume is read whole into memory and
// its sequences are numbered end to end into global ordinal ids (OIDs). The open database is
// immutable and may be read from any number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db {

// One open volume; it owns all its data.
struct SeqDbVol {
  std::string title;
  std::string date;
  std::uint32_t version = 0;
  std::uint32_t num_seqs = 0;
  std::uint64_t total_length = 0;
  std::uint32_t max_seq_len = 0;
  bool is_protein = false;
  std::vector<std::uint32_t> header_offsets;  // num_seqs + 1 offsets into header_data
  std::vector<std::uint32_t> seq_offsets;     // num_seqs + 1 offsets into seq_data
  std::vector<std::uint32_t> amb_offsets;     // num_seqs + 1; empty for protein
  std::vector<std::uint8_t> seq_data;         // the whole sequence file
  std::vector<std::uint8_t> header_data;      // the whole header file; empty when unreadable

  SeqDbVol() = default;
  SeqDbVol(SeqDbVol&&) noexcept = default;
  SeqDbVol& operator=(SeqDbVol&&) noexcept = default;
  // Volumes hold whole files: copies are never wanted.
  SeqDbVol(const SeqDbVol&) = delete;
  SeqDbVol& operator=(const SeqDbVol&) = delete;

  bool has_headers() const { return !header_data.empty(); }

  // Builds a volume from a whole index file and takes the sequence bytes; the header data
  // stays empty. On a parse error the sequence bytes are released.
  static DbResult<SeqDbVol> parse_index(bool is_protein, std::span<const std::uint8_t> index_bytes,
                                        std::vector<std::uint8_t> seq_data);

  // Opens the three files of the volume at `base` ("<base>.pin/.psq/.phr" for protein,
  // "<base>.nin/.nsq/.nhr" for nucleotide). A missing header file is not an error. Each file
  // is checked against its SHA-256 record ("<file>.sha256") when it has one, and the files
  // against each other (offsets, sizes, counts, ambiguity tables): a damaged volume is
  // refused with a Format error naming the file at fault.
  static DbResult<SeqDbVol> open(const std::filesystem::path& base, bool is_protein);
};

// One open database.
struct MultiVolDb {
  std::vector<SeqDbVol> volumes;
  std::vector<std::uint32_t> oid_offsets;  // first global OID of each volume, then the end
  std::string title;
  std::uint64_t total_length = 0;
  std::uint32_t total_seqs = 0;
  bool is_protein = false;

  MultiVolDb() = default;
  MultiVolDb(MultiVolDb&&) noexcept = default;
  MultiVolDb& operator=(MultiVolDb&&) noexcept = default;
  MultiVolDb(const MultiVolDb&) = delete;
  MultiVolDb& operator=(const MultiVolDb&) = delete;

  std::size_t num_volumes() const { return volumes.size(); }

  // Opens the database `name` (a path without extension): the alias file "<name>.pal" or
  // "<name>.nal" when one exists, otherwise the single volume at `name`.
  static DbResult<MultiVolDb> open(std::string_view name, bool is_protein);
  // A one-volume database around `vol`.
  static MultiVolDb from_single(SeqDbVol vol);

  // The volume holding global `oid` and the local OID within it; nothing when no volume does.
  std::optional<std::pair<std::size_t, std::uint32_t>> locate(std::uint32_t oid) const;
};

// `base` followed by "." and `ext`, appended to the whole base ("db.00" + "nin" gives
// "db.00.nin"). `ext` is given without the dot.
std::filesystem::path db_file(const std::filesystem::path& base, std::string_view ext);

}  // namespace orvan::search::db
