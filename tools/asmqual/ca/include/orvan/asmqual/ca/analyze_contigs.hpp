// One assembly's contigs judged from their alignments: unaligned, aligned whole, ambiguous,
// partially unaligned or misassembled; the per-contig report, the browser table, the filtered
// coordinates, the unaligned parts, and the assembly's counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/asmqual/ca/breakpoints.hpp"
#include "orvan/asmqual/ca/mapping.hpp"
#include "orvan/asmqual/ca/misassemblies.hpp"
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

struct AnalyzeResult {
  std::optional<std::int64_t> unaligned_mis_contigs = 0;
  std::vector<Misassembly> misassembly_events;
  IndelsInfo indels;
  std::vector<std::int64_t> aligned_lengths;
  // The length of the contig each aligned block belongs to, at the same positions: lets a caller
  // leave out the blocks of contigs it does not count.
  std::vector<std::int64_t> aligned_block_contig_lengths;
  std::vector<std::int64_t> contig_mis_counts;
  std::vector<std::int64_t> contig_aligned_lengths;
  std::map<std::string, std::int64_t> misassembled_contigs;
  GenomeEvents genome_events;
  InterspeciesCounts interspecies_counts;
  RefAligns ref_aligns;
  std::int64_t misassembled_length = 0;
  std::int64_t mis_overlap = 0;
  std::int64_t fully_unaligned = 0;
  std::int64_t partially_unaligned = 0;
  std::int64_t partially_unaligned_length = 0;
  std::int64_t fully_unaligned_length = 0;
  std::int64_t aligned_bases = 0;
  std::int64_t ambiguous_contigs = 0;
  std::int64_t ambiguous_extra_bases = 0;
  std::int64_t ambiguous_length = 0;
};

using CoordsTable = std::unordered_map<std::string, std::vector<Mapping>>;

// Throws FastaError (its text) when the contigs cannot be read.
AnalyzeResult analyze_contigs(CaOutput& out, const std::filesystem::path& contigs_fpath, std::string& unaligned_names,
                              std::string& unaligned_info, const CoordsTable& coords, RefFeatures& ref_features,
                              const RefLengths& ref_lengths, const ChromosomeTable& chromosomes,
                              const CaParams& params);

bool check_partially_unaligned(std::string_view seq, const std::vector<Mapping>& aligns, std::int64_t contig_length,
                               const CaParams& params);
void save_unaligned_info(const std::vector<Mapping>& aligns, std::string_view name, std::int64_t contig_length,
                         std::int64_t unaligned_length, std::string& out);

struct AssemblyAnalysis {
  AnalyzeResult result;
  std::vector<std::int64_t> indel_lengths;
  std::int64_t mismatches = 0;
  std::int64_t inserted_bases = 0;
  std::int64_t deleted_bases = 0;
  std::int64_t covered_bases = 0;
};

AssemblyAnalysis analyze_assembly(CaOutput& out, const std::filesystem::path& contigs_fpath,
                                  std::string& unaligned_names, std::string& unaligned_info, const CoordsTable& coords,
                                  const RefLengths& ref_lengths,
                                  const std::unordered_map<std::string, std::vector<std::uint64_t>>& ref_n_positions,
                                  const ChromosomeTable& chromosomes, const CaParams& params);

}  // namespace orvan::asmqual::ca
