// One line of the search report that a screening run asks for, and the split of its
// subject identifier ("database~~~gene~~~accession~~~resistance").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::contigscreen {

// The separator inside a subject identifier.
inline constexpr std::string_view kIdSeparator = "~~~";

struct IdParts {
  std::string database;
  std::string gene;
  std::string accession;
  std::string resistance;
};

// Columns 1 to 15 of the report, in order; `stitle` holds column 15 and every one after it.
struct ContigscreenHit {
  std::string qseqid;
  std::uint64_t qstart = 0;
  std::uint64_t qend = 0;
  std::uint64_t qlen = 0;
  std::string sseqid;
  std::uint64_t sstart = 0;
  std::uint64_t send = 0;
  std::uint64_t slen = 0;
  std::string sstrand;
  double evalue = 1.0;
  std::uint64_t length = 0;
  double pident = 0.0;
  std::uint64_t gaps = 0;
  std::uint64_t gapopen = 0;
  std::string stitle;

  // With the separator: parts 1 to 4 (missing ones empty, extra ones ignored). Without it:
  // the run's database name `db` and the whole identifier as the gene.
  IdParts split_id(std::string_view db) const;

  // Percent of the subject covered: (length - gaps, 0 when gaps exceed length) * 100 / slen,
  // and 0 when slen is 0.
  double coverage() const;
};

}  // namespace orvan::contigscreen
