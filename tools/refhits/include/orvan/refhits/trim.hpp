// Quality trimming of query reads: the stretch of a read that is kept and its usable bases.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvan::refhits {

// A query read: base codes (0 A, 1 C, 2 G, 3 T, 4 N, 5 gap) and quality bytes as read.
struct Read {
  std::string header;
  std::vector<std::uint8_t> seq;
  std::vector<std::uint8_t> qual;
  std::uint32_t len = 0;
};

struct TrimOptions {
  std::int32_t min_len = 0;
  std::int32_t max_len = 2147483647;
  std::int32_t min_q = 0;
  std::int32_t hard_mask_q = 0;  // compared with the quality byte as read
  std::int32_t end_q = 0;
  bool qc_report = false;
};

struct Trimmed {
  std::uint32_t start = 0;
  std::uint32_t kept = 0;
  std::uint32_t end = 0;
  bool operator==(const Trimmed&) const = default;
};

// The kept stretch [start, end) and its usable bases; may mask poor bases to N. Throws on a
// quality byte below the phred offset inside the stretch.
Trimmed trim_read(Read& read, bool has_quality, int phred_offset, const TrimOptions& opts);

// Writes header, letters of [start, end) and, with qualities, "+" and the same qualities.
// The codes of the stretch are turned into letters in place. Throws on a write failure.
void write_fastq_record(std::FILE* out, Read& read, std::uint32_t start, std::uint32_t end, bool has_quality);

}  // namespace orvan::refhits
