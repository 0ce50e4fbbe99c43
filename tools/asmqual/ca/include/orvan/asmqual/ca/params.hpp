// The contig analyzer's parameters and the output buffers of one assembly's analysis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan::asmqual::ca {

struct CaParams {
  std::int64_t extensive_mis_size = 1000;
  std::int64_t scaffold_gap_max_size = 10000;
  std::int64_t fragmented_max_indent = 200;
  std::int64_t scaffold_gap_min_ns = 10;
  std::int64_t min_alignment = 65;
  std::int64_t local_mis_size = 200;
  double ambiguity_score = 0.99;
  std::int64_t short_indel_threshold = 5;
  double min_identity = 95.0;
  std::int64_t unaligned_part_size = 500;
  double unaligned_mis_threshold = 0.5;
  std::uint8_t ambiguity_usage = 1;  // 0 none, 1 one, 2 all
  bool fragmented_ref = false;
  bool combined_ref = false;
  bool large_genome = false;
  bool strict_na = false;
  // Contigs shorter than this are left out of the alignment and the analysis, as out of every
  // other statistic of the run (0: none left out).
  std::uint64_t min_contig = 0;
};

// In-memory buffers, written to their files by the caller once the analysis is done (so a
// failed analysis leaves no half-written report).
struct CaOutput {
  std::string stdout_f;
  std::optional<std::string> misassembly_f;
  std::optional<std::string> misassembly_gff_f;
  std::optional<std::string> coords_filtered_f;
  std::optional<std::string> used_snps_f;
  std::optional<std::string> contigview_out_f;

  // Every buffer present, with the GFF3 and contig browser headers in place.
  static CaOutput prepared();
};

inline constexpr const char* kContigviewHeader = "S1\tE1\tS2\tE2\tReference\tContig\tIDY\tAmbiguous\tBest_group\n";

}  // namespace orvan::asmqual::ca
