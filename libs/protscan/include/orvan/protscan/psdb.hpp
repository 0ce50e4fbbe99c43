// The protein database file (".psdb"): two headers, the sequences with their titles, then an
// index of where each sequence lies. Numbers are little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvan/protscan/hash.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

inline constexpr std::uint64_t kPsdbMagic = 0x24af8a415ee186dULL;
inline constexpr std::uint32_t kPsdbVersion = 3;

struct ReferenceHeader {
  std::uint64_t magic = kPsdbMagic;
  std::uint32_t build = 0;
  std::uint32_t db_version = kPsdbVersion;
  std::uint64_t sequence_count = 0;
  std::uint64_t letter_count = 0;
  std::uint64_t seq_info_offset = 0;

  static bool is_valid_psdb(const ReferenceHeader& h);
  void write(OutputFile& out) const;
  static ReferenceHeader read(InputFile& in);
};

struct ReferenceHeader2 {
  std::uint64_t body_size = 48;
  murmur3_protscan::Hash128 content_hash{0, 0};
  std::array<std::uint64_t, 4> reserved{};  // kept as read; always written as 0

  void write(OutputFile& out) const;
  static ReferenceHeader2 read(InputFile& in);
};

struct SeqInfo {
  std::uint64_t entry_offset = 0;
  std::uint32_t length = 0;

  void write(OutputFile& out) const;
  static SeqInfo read(InputFile& in);
};

// Letter codes as stored: the protein code in the low bits, 0x80 where the letter is masked.
using Letters = std::vector<std::int8_t>;
using SequenceRecord = std::pair<Letters, std::string>;

struct Block {
  std::vector<Letters> sequences;
  std::vector<std::string> titles;
  std::uint64_t total_letters = 0;

  void push(Letters letters, std::string title);
  // The (letters, title) pairs in order, as many as the shorter list holds.
  std::vector<std::pair<const Letters*, const std::string*>> iter() const;
};

// Writes the database; titles holding a 0x00 byte and sequences of 2^32 letters or more are
// refused with Format, before anything is written.
ReferenceHeader make_db(const std::string& path, const std::vector<SequenceRecord>& records, std::uint32_t build);
// The same into `out`, a plain file open for writing at its start (a temporary claimed exclusively,
// written through the descriptor that claimed it); closed at the end.
ReferenceHeader make_db(OutputFile out, const std::vector<SequenceRecord>& records, std::uint32_t build);

std::pair<ReferenceHeader, std::vector<SequenceRecord>> read_all_sequences(const std::string& path);

}  // namespace orvan::protscan
