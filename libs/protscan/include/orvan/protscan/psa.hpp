// The binary alignment archive: two headers, one record per query with its alignments, then the
// subject names and lengths. Little-endian throughout. The second header is written with zero
// counts first and rewritten by finish_psa, so an archive is complete only once that returns.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/protscan/hsp.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

inline constexpr std::uint64_t kPsaMagic = 0x3c0e53476d3ee36bULL;
inline constexpr std::uint64_t kPsaBuildNumber = 178;
inline constexpr std::uint64_t kPsaAlignmentsOffset = 2448;  // right after the two headers

struct DaaHeader1 {
  std::uint64_t magic_number = kPsaMagic, version = 1;
  void write(OutputFile& out) const;
};

struct DaaHeader2 {
  std::uint64_t build_number = kPsaBuildNumber, db_sequence_count = 0, db_sequences_used = 0, db_letter_count = 0,
                flags = 0, query_record_count = 0;
  std::int32_t mode = 0, gap_open = 0, gap_extend = 0, reward = 0, penalty = 0, reserved_1 = 0, reserved_2 = 0,
               reserved_3 = 0;
  double k = 0, lambda = 0, evalue = 0, reserved_4 = 0;
  std::array<char, 16> score_matrix{};  // at most 15 bytes of the name, zero-padded
  std::array<std::uint64_t, 256> block_sizes{};
  std::array<std::uint8_t, 256> block_types{};

  static DaaHeader2 with_alignment_params(std::uint64_t db_sequence_count, std::uint64_t db_letter_count,
                                          std::int32_t gap_open, std::int32_t gap_extend, std::int32_t reward,
                                          std::int32_t penalty, double k, double lambda, double evalue,
                                          std::string_view matrix, std::int32_t mode);
  void write(OutputFile& out) const;
  bool operator==(const DaaHeader2&) const = default;
};

namespace psa {
// Writes both headers, the second one with zero counts.
void init_psa(OutputFile& out);
// Appends a query record's head (size 0 for now); returns its start offset in the buffer.
std::size_t write_query_record(std::vector<std::uint8_t>& buf, std::string_view title,
                               std::span<const std::int8_t> residues, std::uint8_t flag);
void write_hsp_record(std::vector<std::uint8_t>& buf, const Hsp& hsp, std::uint32_t subject, std::int32_t frame);
// Fills in the record size at `start`; returns start + 4.
std::size_t finish_query_record(std::vector<std::uint8_t>& buf, std::size_t start);
std::uint8_t get_segment_flag(const Hsp& hsp, std::int32_t frame, bool high_bit);
std::vector<std::uint8_t> pack_aa_sequence(std::span<const std::int8_t> residues);
// Size class 0, 1 or 2: 1, 2 or 4 little-endian bytes.
void write_packed_u32(std::vector<std::uint8_t>& buf, std::uint32_t value, std::uint8_t size_class);
// End marker, subject names and lengths, then the second header rewritten with the counts and
// block sizes. Fails (NotSupported) on a compressed output, which cannot seek back.
void finish_psa(OutputFile& out, DaaHeader2& header, std::span<const std::string> subject_names,
                std::span<const std::int32_t> subject_lengths, std::uint64_t query_records);
}  // namespace psa

// An archive read back whole.
struct PsaAlignment {
  std::uint32_t subject = 0;
  std::uint8_t flag = 0;
  std::uint32_t score = 0, query_begin = 0, subject_begin = 0;
  std::string transcript;  // 'M', 'X', 'I', 'D'
  bool operator==(const PsaAlignment&) const = default;
};
struct PsaQuery {
  std::string name;
  std::uint8_t flag = 0;
  std::vector<std::int8_t> residues;  // the 5-bit codes
  std::vector<PsaAlignment> alignments;
  bool operator==(const PsaQuery&) const = default;
};
struct PsaArchive {
  DaaHeader2 header;
  std::vector<PsaQuery> queries;
  std::vector<std::string> subject_names;
  std::vector<std::int32_t> subject_lengths;
};
// Throws IoError::Format for a file that is not a complete archive.
PsaArchive read_psa(const std::string& path);

}  // namespace orvan::protscan
