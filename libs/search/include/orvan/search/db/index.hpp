// The index file of a database volume (".nin" nucleotide, ".pin" protein): titles, counts
// and the offset arrays into the header, sequence and ambiguity data. Versions 4 and 5 are
// read; the writer produces version 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db {

struct NinIndex {
  std::uint32_t version = 0;
  std::uint32_t volume_number = 0;  // 0 for version 4
  std::string title;
  std::string lmdb_file;  // empty for version 4
  std::string date;
  std::uint32_t num_seqs = 0;
  std::uint64_t total_length = 0;
  std::uint32_t max_seq_len = 0;
  std::vector<std::uint32_t> header_offsets;  // num_seqs + 1 entries
  std::vector<std::uint32_t> seq_offsets;     // num_seqs + 1 entries
  std::vector<std::uint32_t> amb_offsets;     // num_seqs + 1 entries; empty for protein
  bool is_protein = false;                    // the type the caller asked for

  // Parses a whole index file held in memory, expecting the given sequence type.
  static DbResult<NinIndex> parse_bytes(bool is_protein, std::span<const std::uint8_t> data);
};

// Read and parse a whole index file, expecting nucleotide and protein respectively.
DbResult<NinIndex> parse_nin(const std::filesystem::path& path);
DbResult<NinIndex> parse_pin(const std::filesystem::path& path);

// A value read by a cursor helper and the position just after it.
template <class T>
struct Cursor {
  T value;
  std::size_t pos;
};

DbResult<Cursor<std::uint32_t>> read_u32be(std::span<const std::uint8_t> data, std::size_t pos);
DbResult<Cursor<std::uint64_t>> read_u64le(std::span<const std::uint8_t> data, std::size_t pos);
// A 4-byte big-endian length followed by that many bytes, decoded as UTF-8 (lossy).
DbResult<Cursor<std::string>> read_str(std::span<const std::uint8_t> data, std::size_t pos);
// `count` big-endian 32-bit words; the caller has checked that they are all there.
Cursor<std::vector<std::uint32_t>> read_offset_array(std::span<const std::uint8_t> data, std::size_t pos,
                                                     std::size_t count);

}  // namespace orvan::search::db
