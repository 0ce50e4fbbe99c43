// BED and GTF features of the subseq command, the region rule of a sequence, and the pieces
// written for the features of one record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fastx.hpp"
#include "../io.hpp"

namespace orvan::molbench {

struct BedFeature {
  std::string chromosome;
  std::optional<std::string> name, strand;
  std::int64_t start = 0, end = 0;  // 1-based, inclusive
};

struct GtfFeature {
  std::string chromosome, feature, strand;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::int64_t start = 0, end = 0;
};

using BedGroups = std::vector<std::pair<std::string, std::vector<BedFeature>>>;
using GtfGroups = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<GtfFeature>>>>>;

// An optionally signed decimal integer; throws base::Error naming the text.
std::int64_t parse_integer(const std::string& text);
std::vector<BedFeature> read_bed_filtered(const std::string& path, const std::vector<std::string>& chrs);
std::vector<GtfFeature> read_gtf_filtered(const std::string& path, const std::vector<std::string>& chrs,
                                          const std::vector<std::string>& features,
                                          const std::vector<std::string>& tags);
// Bases start..end (1-based, negative from the end) of a sequence and the same stretch of a
// non-empty quality.
std::pair<std::string, std::optional<std::string>> subseq_pair(std::string_view seq,
                                                               const std::optional<std::string>& qual,
                                                               std::int64_t start, std::int64_t end);
std::string flank_info(std::int64_t up, std::int64_t down, bool only_flank);
// Reverse complement under an alphabet name ("DNA", "RNA", "DNAredundant", "RNAredundant").
std::string revcom(std::string_view alphabet, std::string_view seq);
// FASTQ layout when forced or when the record has a non-empty quality; FASTA otherwise.
void write_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width, bool force_fastq);

struct FlankOpts {
  bool only_flank = false;
  std::int64_t up = 0, down = 0;
};

void subseq_by_bed(OutputWriter& out, const FastxRecord& r, std::string_view alphabet, std::uint64_t width,
                   const BedGroups& groups, const FlankOpts& f, bool fastq);
void subseq_by_gtf(OutputWriter& out, const FastxRecord& r, std::string_view alphabet, std::uint64_t width,
                   const GtfGroups& groups, const std::vector<std::string>& features, const FlankOpts& f,
                   const std::string& tag, bool fastq);

}  // namespace orvan::molbench
